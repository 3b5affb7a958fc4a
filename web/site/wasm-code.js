// @ts-check
// A small reader and rewriter of a WebAssembly module's code, for Step's
// build: it finds the sections, walks the instructions of the functions it
// is asked about, and inserts short sequences of instructions at given
// places, leaving every other byte of the module as the linker wrote it.
// Function indexes, types and data stay where they were: what is inserted
// only calls a function the module already imports.

/** A module's section: its id, its name (custom sections), and where its
 *  payload lies in the module's bytes.
 * @typedef {{id: number, name: string, start: number, end: number, headerStart: number}} Section */

/** @param {Uint8Array} bytes @param {number} at @returns {[number, number]} the value and the next offset */
export function readULEB(bytes, at) {
  let result = 0;
  let shift = 0;
  for (;;) {
    const byte = bytes[at++];
    if (byte === undefined) {
      throw new Error('unexpected end of module');
    }
    result += (byte & 0x7f) * 2 ** shift;
    shift += 7;
    if ((byte & 0x80) === 0) {
      return [result, at];
    }
  }
}

/** @param {Uint8Array} bytes @param {number} at @returns {[number, number]} */
export function readSLEB(bytes, at) {
  let result = 0;
  let shift = 0;
  let byte;
  do {
    byte = bytes[at++];
    if (byte === undefined) {
      throw new Error('unexpected end of module');
    }
    result += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  if (byte & 0x40) {
    result -= 2 ** shift;
  }
  return [result, at];
}

/** @param {number} value @returns {number[]} */
export function uleb(value) {
  const out = [];
  do {
    let byte = value % 128;
    value = Math.floor(value / 128);
    if (value !== 0) {
      byte |= 0x80;
    }
    out.push(byte);
  } while (value !== 0);
  return out;
}

/** @param {number} value @returns {number[]} */
export function sleb(value) {
  const out = [];
  for (;;) {
    const byte = value & 0x7f;
    value = Math.floor(value / 128);
    const done = (value === 0 && (byte & 0x40) === 0) || (value === -1 && (byte & 0x40) !== 0);
    out.push(done ? byte : byte | 0x80);
    if (done) {
      return out;
    }
  }
}

/** @param {Uint8Array} bytes @returns {Section[]} */
export function sections(bytes) {
  if (bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d) {
    throw new Error('not a WebAssembly module');
  }
  const found = [];
  let at = 8;
  while (at < bytes.length) {
    const headerStart = at;
    const id = bytes[at++];
    const [size, start] = readULEB(bytes, at);
    let name = '';
    if (id === 0) {
      const [length, nameStart] = readULEB(bytes, start);
      name = new TextDecoder().decode(bytes.subarray(nameStart, nameStart + length));
    }
    found.push({id, name, start, end: start + size, headerStart});
    at = start + size;
  }
  return found;
}

const NAME = new TextDecoder();

/** The module's imported functions ("module.name", in index order), how
 *  many globals it imports, its exported globals by name, and how many
 *  parameters each defined function takes.
 * @param {Uint8Array} bytes @param {Section[]} all */
export function moduleShape(bytes, all) {
  const section = (/** @type {number} */ id) => all.find((s) => s.id === id);
  /** @type {number[]} */
  const typeParams = [];
  const types = section(1);
  if (types) {
    let [count, at] = readULEB(bytes, types.start);
    for (let i = 0; i < count; i++) {
      if (bytes[at++] !== 0x60) {
        throw new Error('a type that is not a function type');
      }
      let params;
      [params, at] = readULEB(bytes, at);
      typeParams.push(params);
      at += params;
      let results;
      [results, at] = readULEB(bytes, at);
      at += results;
    }
  }
  /** @type {string[]} */
  const importedFunctions = [];
  let importedGlobals = 0;
  const imports = section(2);
  if (imports) {
    let [count, at] = readULEB(bytes, imports.start);
    for (let i = 0; i < count; i++) {
      let length;
      [length, at] = readULEB(bytes, at);
      const module = NAME.decode(bytes.subarray(at, at + length));
      at += length;
      [length, at] = readULEB(bytes, at);
      const name = NAME.decode(bytes.subarray(at, at + length));
      at += length;
      const kind = bytes[at++];
      if (kind === 0) {
        [, at] = readULEB(bytes, at);
        importedFunctions.push(`${module}.${name}`);
      } else if (kind === 1) {
        at += 1;
        const flags = bytes[at++];
        [, at] = readULEB(bytes, at);
        if (flags & 1) {
          [, at] = readULEB(bytes, at);
        }
      } else if (kind === 2) {
        const flags = bytes[at++];
        [, at] = readULEB(bytes, at);
        if (flags & 1) {
          [, at] = readULEB(bytes, at);
        }
      } else if (kind === 3) {
        at += 2;
        importedGlobals += 1;
      } else {
        throw new Error(`an import of kind ${kind}`);
      }
    }
  }
  /** @type {number[]} */
  const functionParams = [];
  const functions = section(3);
  if (functions) {
    let [count, at] = readULEB(bytes, functions.start);
    for (let i = 0; i < count; i++) {
      let type;
      [type, at] = readULEB(bytes, at);
      functionParams.push(typeParams[type]);
    }
  }
  /** @type {Map<string, number>} */
  const exportedGlobals = new Map();
  const exports = section(7);
  if (exports) {
    let [count, at] = readULEB(bytes, exports.start);
    for (let i = 0; i < count; i++) {
      let length;
      [length, at] = readULEB(bytes, at);
      const name = NAME.decode(bytes.subarray(at, at + length));
      at += length;
      const kind = bytes[at++];
      let index;
      [index, at] = readULEB(bytes, at);
      if (kind === 3) {
        exportedGlobals.set(name, index);
      }
    }
  }
  return {importedFunctions, importedGlobals, functionParams, exportedGlobals};
}

/** The functions' names from the "name" section, by function index.
 * @param {Uint8Array} bytes @param {Section[]} all @returns {Map<number, string>} */
export function functionNames(bytes, all) {
  const names = new Map();
  const section = all.find((s) => s.id === 0 && s.name === 'name');
  if (!section) {
    return names;
  }
  let [length, at] = readULEB(bytes, section.start);
  at += length;
  while (at < section.end) {
    const kind = bytes[at++];
    let size;
    [size, at] = readULEB(bytes, at);
    const end = at + size;
    if (kind === 1) {
      let count;
      [count, at] = readULEB(bytes, at);
      for (let i = 0; i < count; i++) {
        let index;
        [index, at] = readULEB(bytes, at);
        [length, at] = readULEB(bytes, at);
        names.set(index, NAME.decode(bytes.subarray(at, at + length)));
        at += length;
      }
    }
    at = end;
  }
  return names;
}

/** Each function body of the code section: where it starts (its size),
 *  where its locals' declarations and its instructions start, and its end,
 *  as offsets in the module.
 * @typedef {{index: number, start: number, locals: number, code: number, end: number}} Body */

/** @param {Uint8Array} bytes @param {Section} code @returns {Body[]} */
export function bodies(bytes, code) {
  const found = [];
  let [count, at] = readULEB(bytes, code.start);
  for (let i = 0; i < count; i++) {
    const start = at;
    let size;
    [size, at] = readULEB(bytes, at);
    const end = at + size;
    const locals = at;
    let groups;
    [groups, at] = readULEB(bytes, at);
    for (let g = 0; g < groups; g++) {
      [, at] = readULEB(bytes, at);
      at += 1;
    }
    found.push({index: i, start, locals, code: at, end});
    at = end;
  }
  return found;
}

/** How many locals a body declares (past its parameters).
 * @param {Uint8Array} bytes @param {Body} body */
export function localCount(bytes, body) {
  let [groups, at] = readULEB(bytes, body.locals);
  let total = 0;
  for (let g = 0; g < groups; g++) {
    let n;
    [n, at] = readULEB(bytes, at);
    total += n;
    at += 1;
  }
  return total;
}

const MEMARG = new Set();
for (let op = 0x28; op <= 0x3e; op++) {
  MEMARG.add(op);
}

/** The instructions of a body, each as [offset, opcode, immediate], where
 *  the immediate is the called function of a `call` and otherwise 0.
 *  Stops with an error at an instruction it does not know (then the caller
 *  leaves that function as it is).
 * @param {Uint8Array} bytes @param {Body} body @returns {[number, number, number][]} */
export function instructions(bytes, body) {
  const found = [];
  let at = body.code;
  while (at < body.end) {
    const offset = at;
    const op = bytes[at++];
    let immediate = 0;
    if (op === 0x02 || op === 0x03 || op === 0x04) {
      const type = bytes[at];
      if (type === 0x40 || (type >= 0x6f && type <= 0x7f)) {
        at += 1;
      } else {
        [, at] = readSLEB(bytes, at);
      }
    } else if (op === 0x0c || op === 0x0d || (op >= 0x20 && op <= 0x26) || op === 0xd2) {
      [, at] = readULEB(bytes, at);
    } else if (op === 0x0e) {
      let n;
      [n, at] = readULEB(bytes, at);
      for (let i = 0; i <= n; i++) {
        [, at] = readULEB(bytes, at);
      }
    } else if (op === 0x10 || op === 0x12) {
      [immediate, at] = readULEB(bytes, at);
    } else if (op === 0x11 || op === 0x13) {
      [, at] = readULEB(bytes, at);
      [, at] = readULEB(bytes, at);
    } else if (op === 0x1c) {
      let n;
      [n, at] = readULEB(bytes, at);
      at += n;
    } else if (MEMARG.has(op)) {
      let align;
      [align, at] = readULEB(bytes, at);
      if (align & 0x40) {
        [, at] = readULEB(bytes, at);
      }
      [, at] = readULEB(bytes, at);
    } else if (op === 0x3f || op === 0x40 || op === 0xd0) {
      at += 1;
    } else if (op === 0x41 || op === 0x42) {
      [, at] = readSLEB(bytes, at);
    } else if (op === 0x43) {
      at += 4;
    } else if (op === 0x44) {
      at += 8;
    } else if (op === 0xfc) {
      let sub;
      [sub, at] = readULEB(bytes, at);
      if (sub <= 7) {
        // saturating conversions: no immediate
      } else if (sub === 8 || sub === 12 || sub === 14) {
        [, at] = readULEB(bytes, at);
        [, at] = readULEB(bytes, at);
      } else if (sub === 10) {
        at += 2;
      } else if (sub === 11) {
        at += 1;
      } else if (sub === 9 || sub === 13 || (sub >= 15 && sub <= 17)) {
        [, at] = readULEB(bytes, at);
      } else {
        throw new Error(`an instruction 0xfc ${sub} at ${offset}`);
      }
    } else if (op <= 0x01 || op === 0x05 || op === 0x0b || op === 0x0f || op === 0x1a || op === 0x1b || (op >= 0x45 && op <= 0xc4) || op === 0xd1) {
      // no immediate
    } else {
      throw new Error(`an instruction 0x${op.toString(16)} at ${offset}`);
    }
    found.push([offset, op, immediate]);
  }
  if (at !== body.end) {
    throw new Error('a body that does not end where its size says');
  }
  return found;
}

/** What to insert in one body: at an offset of the module (an instruction's
 *  start), the bytes to put before that instruction; `extraLocals` i32
 *  locals appended to the body's declarations.
 * @typedef {{body: Body, inserts: Map<number, number[]>, extraLocals: number}} BodyEdit */

/** The module with the edits made: each edited body's size, its locals and
 *  its instructions rewritten, the code section's size with them, and the
 *  custom sections named in `drop` left out.
 * @param {Uint8Array} bytes @param {BodyEdit[]} edits @param {(section: Section) => boolean} drop
 * @returns {Uint8Array} */
export function rewrite(bytes, edits, drop) {
  const all = sections(bytes);
  const code = all.find((s) => s.id === 10);
  if (!code) {
    throw new Error('a module without code');
  }
  const byBody = new Map(edits.map((edit) => [edit.body.start, edit]));
  /** @type {Uint8Array[]} */
  const codeParts = [];
  let [count, at] = readULEB(bytes, code.start);
  codeParts.push(bytes.subarray(code.start, at));
  for (let i = 0; i < count; i++) {
    const start = at;
    let size;
    [size, at] = readULEB(bytes, at);
    const end = at + size;
    const edit = byBody.get(start);
    if (!edit) {
      codeParts.push(bytes.subarray(start, end));
    } else {
      /** @type {number[]} */
      const body = [];
      let [groups, cursor] = readULEB(bytes, edit.body.locals);
      const declarations = bytes.subarray(cursor, edit.body.code);
      body.push(...uleb(groups + (edit.extraLocals > 0 ? 1 : 0)), ...declarations);
      if (edit.extraLocals > 0) {
        body.push(...uleb(edit.extraLocals), 0x7f);
      }
      cursor = edit.body.code;
      const places = [...edit.inserts.keys()].sort((a, b) => a - b);
      /** @type {Uint8Array[]} */
      const pieces = [Uint8Array.from(body)];
      for (const place of places) {
        pieces.push(bytes.subarray(cursor, place), Uint8Array.from(/** @type {number[]} */ (edit.inserts.get(place))));
        cursor = place;
      }
      pieces.push(bytes.subarray(cursor, end));
      const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
      codeParts.push(Uint8Array.from(uleb(length)), ...pieces);
    }
    at = end;
  }
  const codeLength = codeParts.reduce((sum, part) => sum + part.length, 0);
  /** @type {Uint8Array[]} */
  const out = [bytes.subarray(0, 8)];
  for (const section of all) {
    if (section.id === 10) {
      out.push(Uint8Array.of(10, ...uleb(codeLength)), ...codeParts);
    } else if (!(section.id === 0 && drop(section))) {
      out.push(bytes.subarray(section.headerStart, section.end));
    }
  }
  const total = out.reduce((sum, part) => sum + part.length, 0);
  const result = new Uint8Array(total);
  let offset = 0;
  for (const part of out) {
    result.set(part, offset);
    offset += part.length;
  }
  return result;
}
