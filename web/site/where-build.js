// @ts-check
// Where the learner's code is, for an engine whose call stacks name no place
// in WebAssembly (WebKit, so Safari: "wasm-function[12]@[wasm code]", no
// offset). There a fault found in the C++ library or the console layer (a
// second delete, abort, a stack that ran out) could not say its line. So the
// edited program is given a global of its own, exported as `console_where`,
// and each line of the learner's functions begins by setting it to that
// line's place in the module as the linker made it, as does the return of
// each call the learner's code makes, and each return of a learner's
// function sets it to 0 (no place): at a fault, it holds the place of the
// line that ran last in the learner's code, if that code is still running,
// which the line table made before the change names (lines.js's lineAt).
//
// Only the learner's functions change, by two instructions a line and a
// call; no function's index moves, and the library runs as it was built.
// The line table is made from the module before the change and stays the
// program's: its places are those the global holds. Engines whose stacks
// give offsets get the module unchanged.
import {bodies, instructions, moduleShape, readULEB, rewrite, sections, sleb, uleb} from './wasm-code.js';

export const WHERE_GLOBAL = 'console_where';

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
 * The module with `console_where` set at each line of the learner's code
 * and after each of its calls; `table`, the module's line table (lines.js).
 * A function whose code this reader does not know is left as it was.
 * @param {Uint8Array} bytes
 * @param {{offsets: Uint32Array, files: Int32Array}} table
 * @returns {Uint8Array}
 */
export function withWhere(bytes, table) {
  const all = sections(bytes);
  const code = all.find((section) => section.id === 10);
  const globals = all.find((section) => section.id === 6);
  const exports = all.find((section) => section.id === 7);
  if (!code || !globals || !exports || table.offsets.length === 0) {
    return bytes;
  }
  const index = moduleShape(bytes, all).importedGlobals + readULEB(bytes, globals.start)[0];
  const setting = (/** @type {number} */ place) => [0x41, ...sleb(place), 0x24, ...uleb(index)];
  // The learner's rows: a line of theirs begins at each.
  const rows = [];
  for (let i = 0; i < table.offsets.length; ++i) {
    if (table.files[i] >= 0) {
      rows.push(table.offsets[i]);
    }
  }
  /** @type {import('./wasm-code.js').BodyEdit[]} */
  const edits = [];
  let row = 0;
  for (const body of bodies(bytes, code)) {
    while (row < rows.length && rows[row] < body.start) {
      row += 1;
    }
    if (row >= rows.length || rows[row] >= body.end) {
      continue; // not the learner's function
    }
    let found;
    try {
      found = instructions(bytes, body);
    } catch {
      continue;
    }
    const starts = new Set(found.map(([offset]) => offset));
    /** @type {Map<number, number[]>} */
    const inserts = new Map();
    // A function's first line is where its body begins (its locals), before
    // its first instruction.
    for (; row < rows.length && rows[row] < body.end; ++row) {
      const place = Math.max(rows[row], body.code);
      if (starts.has(place)) {
        inserts.set(place, setting(rows[row]));
      }
    }
    // After a call returns, the place is the call's again; as the function
    // returns, nowhere (its caller, if the learner's, sets its own).
    found.forEach(([offset, op], i) => {
      const next = found[i + 1];
      if ((op === 0x10 || op === 0x11) && next && !inserts.has(next[0])) {
        inserts.set(next[0], setting(offset));
      }
      if (op === 0x0f || i === found.length - 1) {
        inserts.set(offset, [...(inserts.get(offset) ?? []), ...setting(0)]);
      }
    });
    if (inserts.size > 0) {
      edits.push({body, inserts, extraLocals: 0});
    }
  }
  if (edits.length === 0) {
    return bytes;
  }
  const changed = rewrite(bytes, edits, (section) => section.name.startsWith('.debug'));
  return withGlobalExported(changed, WHERE_GLOBAL);
}

// The module with one more global, a mutable i32 that starts at 0, exported
// as `name`.
function withGlobalExported(bytes, name) {
  const all = sections(bytes);
  const index = moduleShape(bytes, all).importedGlobals;
  /** @type {Uint8Array[]} */
  const out = [bytes.subarray(0, 8)];
  for (const section of all) {
    if (section.id === 6 || section.id === 7) {
      const [count, at] = readULEB(bytes, section.start);
      const added =
        section.id === 6
          ? [0x7f, 1, 0x41, 0, 0x0b]
          : [...uleb(new TextEncoder().encode(name).length), ...new TextEncoder().encode(name), 3, ...uleb(index + readULEB(bytes, all.find((s) => s.id === 6)?.start ?? 0)[0])];
      const payload = [...uleb(count + 1), ...bytes.subarray(at, section.end), ...added];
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
