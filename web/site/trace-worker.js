// @ts-check
// Trace's side of the program's Worker (program-worker.js), for a traced
// build: the stack of each of its first writes, taken at the write itself
// (wasi-host.js's onWrite), and its objects' events (trace-run.js),
// which go to the page before each output and at the end.
import {captureStack, compactStack, STACK_FRAMES} from './trace.js';
import {ObjectEvents, objectImports} from './trace-run.js';

/** @typedef {import('./messages.js').ProgramObjects} ProgramObjects */
/** @typedef {(limit?: number) => [number, number][] | null} PlaceFrames */

/**
 * What a traced run adds to the Worker's io: `writes`, how many writes to
 * give their stacks; `post`, what sends a message to the page.
 * @param {number} writes
 * @param {(message: ProgramObjects) => void} post
 */
export function tracedIo(writes, post) {
  const objects = new ObjectEvents();
  let left = writes;
  let linesWritten = 0; // the output's lines so far, for the events' places beside it
  const send = (always = false) => {
    const events = objects.take();
    if (events.length > 0 || always) {
      post({type: 'objects', events, dropped: objects.dropped});
    }
  };
  return {
    /** @param {() => WebAssembly.Memory} memory @param {PlaceFrames} places */
    consoleImports: (memory, places) =>
      objectImports(
        (event) => objects.record(event) && send(true),
        () => linesWritten,
        () => objects.count < objects.limit,
        places,
      ),
    // A write happened (every one, also those a run again does not show
    // twice): its stack (the engine's, or the places stack where the
    // build keeps one), while writes are left to trace.
    /** @param {Uint8Array} bytes @param {PlaceFrames} [places] */
    onWrite(bytes, places) {
      for (const byte of bytes) {
        linesWritten += byte === 10 ? 1 : 0;
      }
      if (left <= 0) {
        return undefined;
      }
      const kept = places?.(STACK_FRAMES);
      return kept ? kept.map(([index, offset]) => `${index}:${offset.toString(16)}`).join(' ') : compactStack(captureStack());
    },
    // A traced write goes to the page: the objects' events before it.
    /** @param {string | undefined} frames */
    writing(frames) {
      send();
      if (frames !== undefined) {
        --left;
      }
    },
    // The run starts over (without JSPI): what it records again is what it
    // recorded before, which the page has (only what is new is sent).
    startedAgain() {
      objects.restart();
      linesWritten = 0;
    },
    ended: () => send(true),
  };
}
