// @ts-check
// The asyncify pass's Worker, where the page has no JSPI: binaryen, loaded
// for one edited program's pass (asyncify.js) and ended with its Worker as
// soon as the pass is made (asyncify-pass.js). Binaryen holds about 100 MB
// while it works, which WebKit does not give back soon in a Worker that
// lives on, as the compiler's does.
//
// What the page and the Worker say to each other: messages.js (PageToPass,
// PassToPage).
import {unpackBytes} from './payload.js';
import {stacksGivePlaces, withPlaces} from './where-build.js';
import {asyncify} from './asyncify.js';
import {toolchain} from './toolchain.js';

/** @param {import('./messages.js').PassToPage} message @param {Transferable[]} transfer */
const post = (message, transfer = []) => self.postMessage(message, transfer);

/** @type {Promise<any> | null} binaryen, loading */
let loading = null;

// Binaryen from its text (gzip). Its text is run as a function's body:
// WebKit's Worker of a page from disk may not import a script, even from a
// blob of its own.
async function load(payload) {
  const text = new TextDecoder().decode(await unpackBytes(payload));
  const scope = /** @type {any} */ (self);
  new Function(text)();
  const binaryen = await scope.binaryenLoading;
  delete scope.binaryenLoading;
  return binaryen;
}

// A plain build able to wait in the middle of a call (the asyncify pass
// alone, not tidied as the lessons' own programs are: about a second where
// the tidying takes seven, and WebKit runs its loops within a tenth of the
// tidied code's time), so that a run without JSPI goes on at its waits
// instead of running again from its start: the sooner it is at hand, the
// less the run has to catch up on in it. Its code moves away from the
// offsets of the line table, so it keeps its places (where-build.js) in
// every engine: the places are the line table's offsets, whatever the pass
// does.
/** @param {import('./messages.js').PassAsyncify} request */
async function asyncified({wasm, lines}) {
  if (loading === null) {
    throw new Error('binaryen was not given');
  }
  const placed = stacksGivePlaces() ? withPlaces(wasm, lines) : wasm; // else the build has them already
  const binaryen = await loading;
  return asyncify(binaryen, placed, toolchain.SUSPENDING_IMPORTS, {optimize: false});
}

self.onmessage = async (/** @type {MessageEvent<import('./messages.js').PageToPass>} */ {data}) => {
  if (data.type === 'load') {
    loading = load(data.binaryen);
    loading.catch(() => {}); // said at the pass
  } else if (data.type === 'asyncify') {
    try {
      const made = await asyncified(data);
      post({type: 'asyncified', wasm: made}, [made.buffer]);
    } catch (error) {
      post({type: 'asyncified', wasm: null, message: String(error?.message ?? error)});
    }
  }
};
