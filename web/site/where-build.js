// @ts-check
// Where the learner's code is, for an engine whose call stacks name no place
// in WebAssembly (WebKit, so Safari: "wasm-function[12]@[wasm code]", no
// offset). There a fault found in the C++ library or the console layer (a
// second delete, abort, a stack that ran out) could not say its line, nor
// Trace which lines wrote a piece of output.
//
// So the program keeps a stack of its own of where the learner's calls are
// (the places stack), in memory the page gives it before it starts
// (wasi-host.js), its top in a global of its own, exported as
// `console_places`. Each of the learner's functions, as it begins, pushes
// a frame of two words: its function index and a place; each of its lines
// begins by setting the place to that line's place in the module as the
// linker made it (in a global, written to the frame as the function calls:
// the innermost frame's place is the global's, which the exported function
// `console_place` gives); each call
// it makes of the library's code has a frame too while it runs; it pops
// its frame as it returns. At a write, an object
// made or a fault, the frames read innermost first are what an engine's
// call stack would have given: function index and place, which the line
// table made before the change names (lines.js's lineAt).
//
// Only the learner's functions change; no function's index moves, and the
// library runs as it was built. The line table is made from the module
// before the change and stays the program's. Engines whose stacks give
// offsets get the module unchanged.
import {bodies, instructions, moduleShape, readULEB, rewrite, sections, sleb, uleb} from './wasm-code.js';

export const PLACES_GLOBAL = 'console_places';
export const PLACE_GLOBAL = 'console_place';

// A frame of a function of the library's, called by the learner's code: its
// function index with this bit set.
export const LIBRARY = 0x80000000;

// The places stack's room: 64 pages, 4 MB, 524,288 frames, as many as calls
// of the smallest frame (16 bytes) fit in a console's 8 MB stack.
export const PLACES_PAGES = 64;

let placesInStacks = null;

// Whether this engine's call stacks give a WebAssembly frame's offset in
// its module: a module of one function that traps tells.
export function stacksGivePlaces() {
  if (placesInStacks === null) {
    // (module (func (export "f") unreachable))
    const bytes = Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 4, 1, 0x60, 0, 0, 3, 2, 1, 0, 7, 5, 1, 1, 0x66, 0, 0, 10, 5, 1, 3, 0, 0, 0x0b);
    try {
      const {exports} = new WebAssembly.Instance(new WebAssembly.Module(bytes));
      /** @type {() => void} */ (exports.f)();
      placesInStacks = false;
    } catch (error) {
      // As lines.js's whereInStack reads a frame.
      placesInStacks = /wasm-function\[\d+\]:0x[0-9a-f]+/i.test(String(/** @type {any} */ (error)?.stack ?? ''));
    }
  }
  return placesInStacks;
}

/**
 * The module with the places stack kept by the learner's functions;
 * `table`, the module's line table (lines.js). A function whose code this
 * reader does not know is left as it was.
 * @param {Uint8Array} bytes
 * @param {{offsets: Uint32Array, files: Int32Array}} table
 * @returns {Uint8Array}
 */
export function withPlaces(bytes, table) {
  const all = sections(bytes);
  const code = all.find((section) => section.id === 10);
  const globals = all.find((section) => section.id === 6);
  const exports = all.find((section) => section.id === 7);
  if (!code || !globals || !exports || table.offsets.length === 0) {
    return bytes;
  }
  const shape = moduleShape(bytes, all);
  const imported = shape.importedFunctions.length;
  const count = shape.importedGlobals + readULEB(bytes, globals.start)[0];
  const top = uleb(count); // the places stack's top
  const here = uleb(count + 1); // the innermost learner's function's place
  const STORE = [0x36, 0x02, 0x00]; // i32.store, aligned, no offset
  const atTop = (/** @type {number} */ back) => [0x23, ...top, 0x41, back, 0x6b]; // top - back
  const grow = [0x23, ...top, 0x41, 8, 0x6a, 0x24, ...top]; // a frame more
  // A learner's function, as it begins: its index, and no place yet. Its
  // place is kept in a global as its lines run (a store to memory at every
  // line costs a tight loop too much), and written to its frame only as it
  // calls (flush), where a frame below the innermost is read.
  const enter = (/** @type {number} */ fn) => [0x23, ...top, 0x41, ...sleb(fn), ...STORE, ...grow, 0x41, 0, 0x24, ...here];
  const setPlace = (/** @type {number} */ place) => [0x41, ...sleb(place), 0x24, ...here];
  const flush = [...atTop(4), 0x23, ...here, ...STORE];
  const reload = [...atTop(4), 0x28, 0x02, 0x00, 0x24, ...here]; // i32.load
  // A library function's frame: its index marked, and its place.
  const push = (/** @type {number} */ fn, /** @type {number} */ place) => [
    ...[0x23, ...top, 0x41, ...sleb(fn), ...STORE],
    ...[0x23, ...top, 0x41, ...sleb(place), 0x36, 0x02, 0x04],
    ...grow,
  ];
  const pop = [0x23, ...top, 0x41, 8, 0x6b, 0x24, ...top];
  // The learner's rows: a line of theirs begins at each.
  const rows = [];
  for (let i = 0; i < table.offsets.length; ++i) {
    if (table.files[i] >= 0) {
      rows.push(table.offsets[i]);
    }
  }
  // The learner's functions (a row of theirs in the body) with their rows
  // and instructions; every body, for where a library function's code is.
  const everyBody = bodies(bytes, code);
  /** @type {{body: import('./wasm-code.js').Body, rows: number[], found: [number, number, number][]}[]} */
  const learners = [];
  let row = 0;
  for (const body of everyBody) {
    const first = row;
    while (row < rows.length && rows[row] < body.end) {
      row += 1;
    }
    const own = rows.slice(first, row).filter((at) => at >= body.start);
    if (own.length === 0) {
      continue;
    }
    try {
      learners.push({body, rows: own, found: instructions(bytes, body)});
    } catch {
      // a function whose code this reader does not know is left as it was
    }
  }
  const learner = new Set(learners.map(({body}) => imported + body.index));
  /** @type {import('./wasm-code.js').BodyEdit[]} */
  const edits = [];
  for (const {body, rows: own, found} of learners) {
    const starts = new Set(found.map(([offset]) => offset));
    /** @type {Map<number, number[]>} */
    const inserts = new Map();
    const add = (/** @type {number} */ at, /** @type {number[]} */ code, first = false) =>
      inserts.set(at, first ? [...code, ...(inserts.get(at) ?? [])] : [...(inserts.get(at) ?? []), ...code]);
    add(body.code, enter(imported + body.index));
    // A function's first line is where its body begins (its locals), before
    // its first instruction.
    for (const at of own) {
      const place = Math.max(at, body.code);
      if (starts.has(place)) {
        add(place, setPlace(at));
      }
    }
    // A call of a function of the library or the console layer has a
    // frame of its own while it runs, as in an engine's call stack (its
    // index marked, and the start of its code: no line of the learner's),
    // so that a learner's function it calls back is not taken for the
    // caller's callee. As the function returns, its frame is gone.
    // Before every call, the place is written to the frame, where the
    // callee's frames are read past; after it, taken back from there (a
    // learner's function it called, or called back, has set its own).
    found.forEach(([offset, op, callee], i) => {
      const next = found[i + 1];
      if ((op === 0x10 || op === 0x11) && next) {
        const library = op === 0x10 && !learner.has(callee);
        const place = !library ? 0 : callee < imported ? 1 : everyBody[callee - imported].code;
        add(offset, library ? [...flush, ...push(callee | LIBRARY, place)] : flush); // as an i32: negative
        add(next[0], library ? [...pop, ...reload] : reload, true);
      }
      if (op === 0x0f || i === found.length - 1) {
        add(offset, pop);
      }
    });
    edits.push({body, inserts, extraLocals: 0});
  }
  if (edits.length === 0) {
    return bytes;
  }
  const changed = rewrite(bytes, edits, (section) => section.name.startsWith('.debug'));
  return withPlaceGlobals(changed);
}

// The module with the places stack's two globals, mutable i32s that start
// at 0: the top, exported as PLACES_GLOBAL; the innermost place, kept
// inside (an exported global that changes costs WebKit another step at
// every line), read by a function of one instruction exported as
// PLACE_GLOBAL.
function withPlaceGlobals(bytes) {
  const all = sections(bytes);
  const count = (/** @type {number} */ id) => readULEB(bytes, /** @type {import('./wasm-code.js').Section} */ (all.find((s) => s.id === id)).start)[0];
  const shape = moduleShape(bytes, all);
  const top = shape.importedGlobals + count(6);
  const getter = shape.importedFunctions.length + count(3);
  const name = (/** @type {string} */ text) => {
    const encoded = new TextEncoder().encode(text);
    return [...uleb(encoded.length), ...encoded];
  };
  const body = [0x00, 0x23, ...uleb(top + 1), 0x0b]; // no locals; global.get; end
  /** @type {Record<number, number[]>} */
  const added = {
    1: [0x60, 0x00, 0x01, 0x7f], // () -> i32
    3: uleb(count(1)),
    6: [0x7f, 1, 0x41, 0, 0x0b, 0x7f, 1, 0x41, 0, 0x0b],
    7: [...name(PLACES_GLOBAL), 3, ...uleb(top), ...name(PLACE_GLOBAL), 0, ...uleb(getter)],
    10: [...uleb(body.length), ...body],
  };
  const more = {1: 1, 3: 1, 6: 2, 7: 2, 10: 1};
  /** @type {Uint8Array[]} */
  const out = [bytes.subarray(0, 8)];
  for (const section of all) {
    if (section.id in added) {
      const [was, at] = readULEB(bytes, section.start);
      const payload = [...uleb(was + more[section.id]), ...bytes.subarray(at, section.end), ...added[section.id]];
      out.push(Uint8Array.of(section.id, ...uleb(payload.length)), Uint8Array.from(payload));
    } else {
      out.push(bytes.subarray(section.headerStart, section.end));
    }
  }
  const result = new Uint8Array(out.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of out) {
    result.set(part, offset);
    offset += part.length;
  }
  return result;
}
