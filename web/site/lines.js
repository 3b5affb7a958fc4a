// @ts-check
// Which line of the learner's code a place in a program is: the line tables
// that an edited program is compiled with (DWARF 4's .debug_line, in the
// module's custom section), read into a table of the module's byte offsets,
// and the call stack of an error (each WebAssembly frame as
// "wasm-function[N]:0xOFFSET", as Chromium and Firefox write it) looked up
// in it. WebKit writes no offsets: there the program keeps the places of
// the learner's calls itself (where-build.js).

import {bodies, moduleShape, readSLEB, readULEB, sections as moduleSections} from './wasm-code.js';

function reader(bytes, at = 0) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const r = {
    at,
    u8: () => view.getUint8(r.at++),
    u16: () => ((r.at += 2), view.getUint16(r.at - 2, true)),
    u32: () => ((r.at += 4), view.getUint32(r.at - 4, true)),
    // LEB128, unsigned or signed.
    leb(signed) {
      let value = 0;
      let shift = 0;
      let byte;
      do {
        byte = r.u8();
        value += (byte & 0x7f) * 2 ** shift;
        shift += 7;
      } while (byte & 0x80);
      return signed && byte & 0x40 ? value - 2 ** shift : value;
    },
    uleb: () => r.leb(false),
    sleb: () => r.leb(true),
    string() {
      const end = bytes.indexOf(0, r.at);
      const text = new TextDecoder().decode(bytes.subarray(r.at, end));
      r.at = end + 1;
      return text;
    },
  };
  return r;
}

// The module's sections: where the code section's payload starts, and the
// payloads of .debug_line and of the name section.
function sections(bytes) {
  const r = reader(bytes, 8);
  let codeStart = -1;
  let debugLine = null;
  let names = null;
  while (r.at < bytes.length) {
    const id = r.u8();
    const size = r.uleb();
    const start = r.at;
    if (id === 10) {
      codeStart = start;
    } else if (id === 0) {
      const length = r.uleb();
      const name = new TextDecoder().decode(bytes.subarray(r.at, r.at + length));
      r.at += length;
      if (name === '.debug_line') {
        debugLine = bytes.subarray(r.at, start + size);
      } else if (name === 'name') {
        names = bytes.subarray(r.at, start + size);
      }
    }
    r.at = start + size;
  }
  return {codeStart, debugLine, names};
}

// A file of the learner's: not the C++ library's, nor the console layer's.
function learnersFile(path) {
  const name = path.replace(/^(\.\/)+/, '');
  return name.startsWith('/') || name.startsWith('console/') ? null : name;
}

// The line table of a module's bytes: {offsets, lines, columns, files,
// names}, sorted by offset; a row's file is an index into names, or -1 where
// no line of the learner's is (code of the library, a gap). Empty without
// line tables.
export function lineTable(bytes) {
  const {codeStart, debugLine} = sections(bytes);
  const rows = [];
  const names = [];
  const nameIndex = new Map();
  if (codeStart >= 0 && debugLine !== null) {
    const r = reader(debugLine);
    while (r.at + 4 <= debugLine.length) {
      const length = r.u32();
      const end = r.at + length;
      r.u16(); // version 4
      const headerLength = r.u32();
      const programStart = r.at + headerLength;
      const minimumLength = r.u8();
      r.u8(); // operations per instruction
      r.u8(); // default is_stmt
      const lineBase = (r.u8() << 24) >> 24;
      const lineRange = r.u8();
      const opcodeBase = r.u8();
      const opcodeLengths = [0];
      for (let i = 1; i < opcodeBase; ++i) {
        opcodeLengths.push(r.u8());
      }
      const directories = [''];
      for (let directory = r.string(); directory !== ''; directory = r.string()) {
        directories.push(directory);
      }
      const files = [null];
      for (let name = r.string(); name !== ''; name = r.string()) {
        const directory = directories[r.uleb()] ?? '';
        r.uleb();
        r.uleb();
        files.push(name.startsWith('/') || directory === '' ? name : `${directory}/${name}`);
      }
      const fileOf = (file) => {
        const name = files[file] ? learnersFile(files[file]) : null;
        if (name === null) {
          return -1;
        }
        if (!nameIndex.has(name)) {
          nameIndex.set(name, names.length);
          names.push(name);
        }
        return nameIndex.get(name);
      };
      r.at = programStart;
      let address = 0;
      let file = 1;
      let line = 1;
      let column = 0;
      const emit = (last = false) => rows.push([codeStart + address, last ? -1 : fileOf(file), line, column]);
      const reset = () => {
        address = 0;
        file = 1;
        line = 1;
        column = 0;
      };
      while (r.at < end) {
        const opcode = r.u8();
        if (opcode >= opcodeBase) {
          const adjusted = opcode - opcodeBase;
          address += Math.floor(adjusted / lineRange) * minimumLength;
          line += lineBase + (adjusted % lineRange);
          emit();
        } else if (opcode === 0) {
          const size = r.uleb();
          const next = r.at + size;
          const sub = r.u8();
          if (sub === 1) {
            emit(true);
            reset();
          } else if (sub === 2) {
            address = r.u32();
          }
          r.at = next;
        } else if (opcode === 1) {
          emit();
        } else if (opcode === 2) {
          address += r.uleb() * minimumLength;
        } else if (opcode === 3) {
          line += r.sleb();
        } else if (opcode === 4) {
          file = r.uleb();
        } else if (opcode === 5) {
          column = r.uleb();
        } else if (opcode === 8) {
          address += Math.floor((255 - opcodeBase) / lineRange) * minimumLength;
        } else if (opcode === 9) {
          address += r.u16();
        } else {
          for (let i = 0; i < opcodeLengths[opcode]; ++i) {
            r.uleb(); // set column, set isa, or an opcode without meaning here
          }
        }
      }
      r.at = end;
    }
  }
  rows.sort((a, b) => a[0] - b[0]);
  return {
    offsets: Uint32Array.from(rows, (row) => row[0]),
    files: Int32Array.from(rows, (row) => row[1]),
    lines: Uint32Array.from(rows, (row) => row[2]),
    columns: Uint32Array.from(rows, (row) => row[3]),
    names,
    frames: rows.length > 0 ? stackFrames(bytes) : {starts: new Uint32Array(0), ends: new Uint32Array(0), sizes: new Uint32Array(0)},
  };
}

// How many bytes of the program's own stack each function takes a call,
// where it takes any: unoptimised code starts by moving the stack pointer
// down by a constant (global.get, i32.const, i32.sub, global.set). Each
// function as the start and end of its body in the module, in order (an
// engine names a call's entry by the body's start).
function stackFrames(bytes) {
  const all = moduleSections(bytes);
  const code = all.find((section) => section.id === 10);
  const pointer = moduleShape(bytes, all).exportedGlobals.get('__stack_pointer');
  const starts = [];
  const ends = [];
  const sizes = [];
  for (const body of code && pointer !== undefined ? bodies(bytes, code) : []) {
    let at = body.code;
    let size = 0;
    // The first instructions: global.get of the stack pointer, then, among
    // a few local moves, the constant taken from it.
    if (bytes[at] === 0x23 && readULEB(bytes, at + 1)[0] === pointer) {
      at = readULEB(bytes, at + 1)[1];
      for (let i = 0; i < 6 && at < body.end; ++i) {
        const op = bytes[at];
        if (op === 0x41) {
          const [value, next] = readSLEB(bytes, at + 1);
          if (bytes[next] === 0x6b || (bytes[next] >= 0x20 && bytes[next] <= 0x22)) {
            size = value;
          }
          break;
        }
        if (op < 0x20 || op > 0x22) {
          break;
        }
        at = readULEB(bytes, at + 1)[1];
      }
    }
    if (size > 0) {
      starts.push(body.start);
      ends.push(body.end);
      sizes.push(size);
    }
  }
  return {starts: Uint32Array.from(starts), ends: Uint32Array.from(ends), sizes: Uint32Array.from(sizes)};
}

// The stack bytes a call of the function at a module offset takes, or 0.
export function frameSize(table, offset) {
  const frames = table.frames;
  if (!frames) {
    return 0;
  }
  let low = 0;
  let high = frames.starts.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (frames.ends[middle] <= offset) {
      low = middle + 1;
    } else if (frames.starts[middle] > offset) {
      high = middle - 1;
    } else {
      return frames.sizes[middle];
    }
  }
  return 0;
}

// The functions' names (the name section's), by function index: the
// linker writes them demangled, "Dortgen::Dortgen(Dortgen const&)".
export function functionNames(bytes) {
  return namesIn(sections(bytes).names);
}

// The same from the name section's contents (WebAssembly.Module's
// customSections gives them), or none.
/** @param {Uint8Array | null} section */
export function namesIn(section) {
  const names = [];
  if (section !== null) {
    const r = reader(section);
    while (r.at < section.length) {
      const id = r.u8();
      const size = r.uleb();
      const end = r.at + size;
      if (id === 1) {
        for (let count = r.uleb(); count > 0; --count) {
          const index = r.uleb();
          const length = r.uleb();
          names[index] = new TextDecoder().decode(section.subarray(r.at, r.at + length));
          r.at += length;
        }
      }
      r.at = end;
    }
  }
  return names;
}

// The learner's file, line and column at a module offset, or null.
export function lineAt(table, offset) {
  let low = 0;
  let high = table.offsets.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (table.offsets[middle] <= offset) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (found < 0 || table.files[found] < 0) {
    return null;
  }
  return {file: table.names[table.files[found]], line: table.lines[found], column: table.columns?.[found] ?? 0};
}

// The innermost place of the learner's code in an error's call stack, or
// null.
export function whereInStack(table, stack) {
  if (!table || table.offsets.length === 0 || typeof stack !== 'string') {
    return null;
  }
  for (const match of stack.matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/gi)) {
    const where = lineAt(table, parseInt(match[1], 16));
    if (where !== null) {
      return where;
    }
  }
  return null;
}
