// @ts-check
// The debugging information of a linked program, for Step: its line table,
// its functions with their parameters and locals, its globals and their
// types, read from the DWARF that the page's compiler (Clang, for wasm32)
// leaves in the module's custom sections when a program is built with full
// debugging information and linked without stripping. Plain bytes in, plain
// objects out: the same module runs in a Worker and in Node.js.
//
// Every code address here is as DWARF has it for WebAssembly: an offset from
// the start of the Code section's payload (`codeOffset` is where that is in
// the file). DWARF 4 is what the page builds; DWARF 5's forms and sections
// (string and address indexes, .debug_line_str, .debug_rnglists) are read
// too, where a module has them.
//
// readDwarf(bytes) gives the model (DebugModel, below); its questions:
// functionAt(model, address), varsInScopeAt(func, address),
// typeName(model, type), sizeOf(model, type), typeDefinition(model, type);
// and decodeExpression(bytes), a DWARF expression's operations.

/** A row of the line table. `prologueEnd`: the first row after the
 * function's prologue, where its frame base has been set.
 * @typedef {{address: number, file: string, line: number, column: number, isStmt: boolean, endSequence: boolean,
 *             prologueEnd: boolean}} Row */
/** Where a variable lives: at an offset from its function's frame base (in
 * linear memory), at a fixed address, or somewhere this reader does not
 * follow (the expression's bytes).
 * @typedef {{kind: 'fbreg', offset: number} | {kind: 'addr', address: number} | {kind: 'other', ops: number[]}} Location */
/** @typedef {{name: string, qualifiedName: string, type: number | null, file: string | null, line: number | null,
 *             location: Location | null, artificial: boolean}} Var */
/** @typedef {{ranges: [number, number][], vars: Var[], scopes: Scope[]}} Scope */
/** A function's frame base: a wasm local, a global (the stack pointer) or a
 * value on the operand stack, by index.
 * @typedef {{kind: 'local' | 'global' | 'operand', index: number}} FrameBase */
/** @typedef {{name: string, qualifiedName: string, linkageName: string | null, lowPc: number, highPc: number,
 *             file: string | null, line: number | null, frameBase: FrameBase | null, params: Var[], scope: Scope,
 *             statics: Var[], className: string | null}} Func */
/** A base or a data member. A virtual base's place is the object's own
 * business: `offset` is -1, and `vtableOffset` says where its offset is,
 * from the object's vtable pointer (clang: -12).
 * @typedef {{name: string, offset: number, type: number | null, isBase: boolean, bitSize?: number, bitOffset?: number,
 *             vtableOffset?: number | null}} Member */
/** @typedef {'base' | 'pointer' | 'reference' | 'rvalue_reference' | 'const' | 'volatile' | 'restrict' | 'atomic' | 'typedef'
 *   | 'struct' | 'class' | 'union' | 'enum' | 'array' | 'subroutine' | 'void' | 'unspecified' | 'ptr_to_member'} TypeKind */
/** A type. `target`: the pointee, the underlying or element type, a
 * function's return type (null: void); `params`: a function type's
 * parameter types; `containing`: a pointer to member's class.
 * @typedef {{offset: number, kind: TypeKind, name: string | null, size: number | null, encoding: number | null,
 *             target: number | null, members: Member[], counts: number[], enumerators?: {name: string, value: number}[],
 *             params?: (number | null)[], containing?: number | null, declaration: boolean}} Type */
/** @typedef {{codeOffset: number, rows: Row[], functions: Func[], globals: Var[], types: Map<number, Type>}} DebugModel */

// DWARF's numbers that this reader uses.
const TAG = {
  array_type: 0x01, class_type: 0x02, enumeration_type: 0x04, formal_parameter: 0x05, lexical_block: 0x0b,
  member: 0x0d, pointer_type: 0x0f, reference_type: 0x10, compile_unit: 0x11, structure_type: 0x13,
  subroutine_type: 0x15, typedef: 0x16, union_type: 0x17, inheritance: 0x1c, ptr_to_member_type: 0x1f,
  subrange_type: 0x21, base_type: 0x24, const_type: 0x26, enumerator: 0x28, subprogram: 0x2e, variable: 0x34,
  volatile_type: 0x35, restrict_type: 0x37, namespace: 0x39, unspecified_type: 0x3b, rvalue_reference_type: 0x42,
  atomic_type: 0x47, skeleton_unit: 0x4a, partial_unit: 0x3c,
};
const AT = {
  location: 0x02, name: 0x03, byte_size: 0x0b, stmt_list: 0x10, low_pc: 0x11, high_pc: 0x12, comp_dir: 0x1b,
  const_value: 0x1c, upper_bound: 0x2f, abstract_origin: 0x31, bit_offset: 0x0c, bit_size: 0x0d, count: 0x37,
  data_member_location: 0x38, decl_file: 0x3a, decl_line: 0x3b, declaration: 0x3c, encoding: 0x3e,
  external: 0x3f, frame_base: 0x40, declared_as: 0x47 /* the declaration a definition completes */, type: 0x49, containing_type: 0x1d, ranges: 0x55,
  artificial: 0x34, linkage_name: 0x6e, mips_linkage_name: 0x2007, data_bit_offset: 0x6b,
  str_offsets_base: 0x72, addr_base: 0x73, rnglists_base: 0x74, lower_bound: 0x22,
};
const FORM = {
  addr: 0x01, block2: 0x03, block4: 0x04, data2: 0x05, data4: 0x06, data8: 0x07, string: 0x08, block: 0x09,
  block1: 0x0a, data1: 0x0b, flag: 0x0c, sdata: 0x0d, strp: 0x0e, udata: 0x0f, ref_addr: 0x10, ref1: 0x11,
  ref2: 0x12, ref4: 0x13, ref8: 0x14, ref_udata: 0x15, indirect: 0x16, sec_offset: 0x17, exprloc: 0x18,
  flag_present: 0x19, strx: 0x1a, addrx: 0x1b, ref_sup4: 0x1c, strp_sup: 0x1d, data16: 0x1e, line_strp: 0x1f,
  ref_sig8: 0x20, implicit_const: 0x21, loclistx: 0x22, rnglistx: 0x23, ref_sup8: 0x24, strx1: 0x25,
  strx2: 0x26, strx3: 0x27, strx4: 0x28, addrx1: 0x29, addrx2: 0x2a, addrx3: 0x2b, addrx4: 0x2c,
  gnu_addr_index: 0x1f01, gnu_str_index: 0x1f02, gnu_ref_alt: 0x1f20, gnu_strp_alt: 0x1f21,
};
const OP = {addr: 0x03, plus_uconst: 0x23, fbreg: 0x91, stack_value: 0x9f, wasm_location: 0xed, addrx: 0xa1};

// What a linker writes for the address of code it dropped (a duplicate or
// an unused function): wasm-ld's tombstones.
const TOMBSTONES = new Set([0xffffffff, 0xfffffffe]);

const utf8 = new TextDecoder();

/** A cursor over bytes, little-endian, as DWARF and WebAssembly are. */
class Reader {
  /** @param {Uint8Array} bytes @param {number} [offset] */
  constructor(bytes, offset = 0) {
    this.bytes = bytes;
    this.offset = offset;
  }

  /** A unit's length, and the size of its offsets: 4, or 8 in the 64-bit
   *  format (a length of 0xffffffff, the length after it). */
  initialLength() {
    const length = this.u32();
    return length === 0xffffffff ? {length: this.u64(), offsetSize: 8} : {length, offsetSize: 4};
  }

  u8() {
    if (this.offset >= this.bytes.length) {
      throw new RangeError(`read past the end of a section (at ${this.offset})`);
    }
    return this.bytes[this.offset++];
  }

  u16() {
    return this.u8() | (this.u8() << 8);
  }

  u24() {
    return this.u16() + this.u8() * 0x10000;
  }

  u32() {
    return (this.u16() + this.u16() * 0x10000) >>> 0;
  }

  u64() {
    const low = this.u32();
    return low + this.u32() * 0x100000000;
  }

  /** @param {number} size */
  unsigned(size) {
    switch (size) {
      case 1: return this.u8();
      case 2: return this.u16();
      case 3: return this.u24();
      case 4: return this.u32();
      case 8: return this.u64();
      default: throw new RangeError(`no reading of a ${size}-byte number`);
    }
  }

  uleb() {
    let result = 0;
    let scale = 1;
    for (;;) {
      const byte = this.u8();
      result += (byte & 0x7f) * scale;
      scale *= 128;
      if ((byte & 0x80) === 0) {
        return result;
      }
    }
  }

  sleb() {
    let result = 0;
    let scale = 1;
    for (;;) {
      const byte = this.u8();
      result += (byte & 0x7f) * scale;
      scale *= 128;
      if ((byte & 0x80) === 0) {
        return byte & 0x40 ? result - scale : result;
      }
    }
  }

  cstring() {
    const start = this.offset;
    while (this.u8() !== 0) {
      // to the terminating zero
    }
    return utf8.decode(this.bytes.subarray(start, this.offset - 1));
  }

  /** @param {number} length */
  take(length) {
    if (this.offset + length > this.bytes.length) {
      throw new RangeError(`read past the end of a section (at ${this.offset})`);
    }
    const slice = this.bytes.subarray(this.offset, this.offset + length);
    this.offset += length;
    return slice;
  }
}

/** A zero-terminated string at `offset` of a string section.
 * @param {Uint8Array | undefined} section @param {number} offset */
function stringAt(section, offset) {
  if (!section || offset >= section.length) {
    return null;
  }
  return new Reader(section, offset).cstring();
}

/** The module's sections: the custom ones by name, and where the Code
 * section's payload starts.
 * @param {Uint8Array} bytes */
function wasmSections(bytes) {
  const reader = new Reader(bytes);
  if (reader.u32() !== 0x6d736100) {
    throw new Error('not a WebAssembly module');
  }
  reader.u32();
  /** @type {Map<string, Uint8Array>} */
  const custom = new Map();
  let codeOffset = -1;
  while (reader.offset < bytes.length) {
    const id = reader.u8();
    const size = reader.uleb();
    const start = reader.offset;
    if (id === 0) {
      const name = utf8.decode(reader.take(reader.uleb()));
      custom.set(name, bytes.subarray(reader.offset, start + size));
    } else if (id === 10) {
      codeOffset = start;
    }
    reader.offset = start + size;
  }
  return {custom, codeOffset};
}

// ---------------------------------------------------------------------------
// Expressions

/** The operations of a DWARF expression, each [opcode, ...operands]; an
 * opcode this reader does not know ends the list with itself alone.
 * @param {Uint8Array | number[]} bytes @param {number} [addressSize] @param {number} [offsetSize]
 * @returns {number[][]} */
export function decodeExpression(bytes, addressSize = 4, offsetSize = 4) {
  const reader = new Reader(bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes));
  /** @type {number[][]} */
  const ops = [];
  /** @param {number} value @param {number} bits */
  const s = (value, bits) => (value >= 2 ** (bits - 1) ? value - 2 ** bits : value);
  while (reader.offset < reader.bytes.length) {
    const op = reader.u8();
    if (op >= 0x30 && op <= 0x6f) {
      ops.push([op]); // lit0..31, reg0..31
    } else if (op >= 0x70 && op <= 0x8f) {
      ops.push([op, reader.sleb()]); // breg0..31
    } else {
      switch (op) {
        case 0x03: ops.push([op, reader.unsigned(addressSize)]); break;
        case 0x08: case 0x15: case 0x94: case 0x95: ops.push([op, reader.u8()]); break;
        case 0x09: ops.push([op, s(reader.u8(), 8)]); break;
        case 0x0a: case 0x98: ops.push([op, reader.u16()]); break;
        case 0x0b: case 0x28: case 0x2f: ops.push([op, s(reader.u16(), 16)]); break;
        case 0x0c: case 0x99: ops.push([op, reader.u32()]); break;
        case 0x0d: ops.push([op, s(reader.u32(), 32)]); break;
        case 0x0e: case 0x0f: ops.push([op, reader.u64()]); break;
        case 0x10: case 0x23: case 0x90: case 0x93: case 0xa1: case 0xa2: case 0xa8: case 0xa9:
          ops.push([op, reader.uleb()]);
          break;
        case 0x11: case 0x91: ops.push([op, reader.sleb()]); break;
        case 0x92: ops.push([op, reader.uleb(), reader.sleb()]); break;
        case 0x9d: case 0xa5: ops.push([op, reader.uleb(), reader.uleb()]); break;
        case 0x9a: ops.push([op, reader.unsigned(offsetSize)]); break;
        case 0x9e: case 0xa3: case 0xf3: {
          const length = reader.uleb();
          ops.push([op, ...reader.take(length)]);
          break;
        }
        case 0xa0: ops.push([op, reader.unsigned(offsetSize), reader.sleb()]); break;
        case 0xa4: {
          const type = reader.uleb();
          ops.push([op, type, ...reader.take(reader.u8())]);
          break;
        }
        case 0xa6: case 0xa7: ops.push([op, reader.u8(), reader.uleb()]); break;
        case OP.wasm_location: {
          // A wasm local (0), global (1), operand stack slot (2), or a
          // global by a fixed 4-byte index (3), as LLVM writes it.
          const kind = reader.uleb();
          ops.push([op, kind, kind === 3 ? reader.u32() : reader.uleb()]);
          break;
        }
        default:
          if ((op >= 0x06 && op <= 0x2e) || (op >= 0x96 && op <= 0x9f) || op === 0xe0) {
            ops.push([op]); // no operands
          } else {
            ops.push([op]);
            return ops;
          }
      }
    }
  }
  return ops;
}

/** A variable's location from its expression: an offset from the frame base
 * or an address (each maybe with a constant added), else the bytes.
 * @param {Uint8Array} bytes @param {(index: number) => number | null} addressAt
 * @returns {Location} */
function locationOf(bytes, addressAt) {
  let ops;
  try {
    ops = decodeExpression(bytes);
  } catch {
    return {kind: 'other', ops: [...bytes]};
  }
  const [first, ...rest] = ops;
  let add = 0;
  for (const op of rest) {
    if (op[0] !== OP.plus_uconst) {
      return {kind: 'other', ops: [...bytes]};
    }
    add += op[1];
  }
  if (first?.[0] === OP.fbreg) {
    return {kind: 'fbreg', offset: first[1] + add};
  }
  if (first?.[0] === OP.addr) {
    return {kind: 'addr', address: first[1] + add};
  }
  const indexed = first?.[0] === OP.addrx ? addressAt(first[1]) : null;
  if (indexed !== null) {
    return {kind: 'addr', address: indexed + add};
  }
  return {kind: 'other', ops: [...bytes]};
}

/** A function's frame base: `DW_OP_WASM_location kind index`, maybe
 * followed by DW_OP_stack_value.
 * @param {Uint8Array} bytes @returns {FrameBase | null} */
function frameBaseOf(bytes) {
  let ops;
  try {
    ops = decodeExpression(bytes);
  } catch {
    return null;
  }
  const [first, ...rest] = ops;
  if (first?.[0] !== OP.wasm_location || rest.some((op) => op[0] !== OP.stack_value)) {
    return null;
  }
  const kind = ['local', 'global', 'operand', 'global'][first[1]];
  return kind ? {kind: /** @type {FrameBase['kind']} */ (kind), index: first[2]} : null;
}

// ---------------------------------------------------------------------------
// The line table

/** @typedef {{offset: number, version: number, files: (string | null)[], rows: Row[]}} LineTable */

/** A file of a line table as this model names it: as the table gives it,
 * under the compilation's folder without that folder ("main.cpp",
 * "console/streams.h"), else its whole path ("/usr/include/c++/v1/ostream").
 * @param {string} directory @param {string} name @param {string} compDir */
function filePath(directory, name, compDir) {
  let path = name.startsWith('/') || directory === '' ? name : `${directory.replace(/\/$/, '')}/${name}`;
  if (compDir && compDir !== '/' && path.startsWith(`${compDir.replace(/\/$/, '')}/`)) {
    path = path.slice(compDir.replace(/\/$/, '').length + 1);
  }
  return normalize(path);
}

/** "./a/../b//c" as "b/c". @param {string} path */
function normalize(path) {
  const absolute = path.startsWith('/');
  /** @type {string[]} */
  const parts = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') {
      continue;
    }
    if (part === '..' && parts.length > 0 && parts[parts.length - 1] !== '..') {
      parts.pop();
    } else {
      parts.push(part);
    }
  }
  return (absolute ? '/' : '') + parts.join('/');
}

/** One line program's header and rows.
 * @param {Reader} reader @param {Sections} sections @param {(offset: number) => string} compDirAt */
function readLineTable(reader, sections, compDirAt) {
  const offset = reader.offset;
  const {length, offsetSize} = reader.initialLength();
  const end = reader.offset + length;
  const version = reader.u16();
  let addressSize = 4;
  if (version >= 5) {
    addressSize = reader.u8();
    reader.u8(); // segment selector size
  }
  const headerLength = reader.unsigned(offsetSize);
  const programStart = reader.offset + headerLength;
  const minInstLength = reader.u8();
  if (version >= 4) {
    reader.u8(); // maximum operations per instruction: 1 but on VLIW machines
  }
  const defaultIsStmt = reader.u8() !== 0;
  const lineBase = (reader.u8() << 24) >> 24;
  const lineRange = reader.u8();
  const opcodeBase = reader.u8();
  const opcodeLengths = [0];
  for (let i = 1; i < opcodeBase; i++) {
    opcodeLengths.push(reader.u8());
  }
  const compDir = compDirAt(offset);
  /** @type {(string | null)[]} */
  const files = [];
  const directories = [''];
  if (version >= 5) {
    /** @param {number} form */
    const entryValue = (form) => {
      switch (form) {
        case FORM.string: return reader.cstring();
        case FORM.line_strp: return stringAt(sections.lineStr, reader.unsigned(offsetSize));
        case FORM.strp: return stringAt(sections.str, reader.unsigned(offsetSize));
        case FORM.udata: return reader.uleb();
        case FORM.data1: return reader.u8();
        case FORM.data2: return reader.u16();
        case FORM.data4: return reader.u32();
        case FORM.data8: return reader.u64();
        case FORM.data16: reader.take(16); return null;
        case FORM.block: reader.take(reader.uleb()); return null;
        case FORM.strx: case FORM.strx1: case FORM.strx2: case FORM.strx3: case FORM.strx4: {
          // A string index needs the unit's base, which a line table does
          // not know: read past it.
          if (form === FORM.strx) {
            reader.uleb();
          } else {
            reader.unsigned(form - FORM.strx1 + 1);
          }
          return null;
        }
        default: throw new Error(`a line table entry in form 0x${form.toString(16)}`);
      }
    };
    const entries = () => {
      const formats = [];
      const formatCount = reader.u8();
      for (let i = 0; i < formatCount; i++) {
        formats.push([reader.uleb(), reader.uleb()]);
      }
      const list = [];
      const count = reader.uleb();
      for (let i = 0; i < count; i++) {
        const entry = {path: '', directory: 0};
        for (const [content, form] of formats) {
          const value = entryValue(form);
          if (content === 1) {
            entry.path = String(value ?? '');
          } else if (content === 2) {
            entry.directory = Number(value ?? 0);
          }
        }
        list.push(entry);
      }
      return list;
    };
    // Directory 0 is the compilation's folder itself: a file in it is named
    // relative to it.
    directories.splice(0, 1, ...entries().map(({path}, i) => (i === 0 && (path === compDir || !path.startsWith('/')) ? '' : path)));
    for (const {path, directory} of entries()) {
      files.push(filePath(directories[directory] ?? '', path, compDir));
    }
  } else {
    for (let name = reader.cstring(); name !== ''; name = reader.cstring()) {
      directories.push(name);
    }
    files.push(null); // files count from 1
    for (let name = reader.cstring(); name !== ''; name = reader.cstring()) {
      const directory = reader.uleb();
      reader.uleb();
      reader.uleb();
      files.push(filePath(directories[directory] ?? '', name, compDir));
    }
  }

  /** @type {Row[]} */
  const rows = [];
  reader.offset = programStart;
  const fresh = () => ({address: 0, file: 1, line: 1, column: 0, isStmt: defaultIsStmt, prologueEnd: false});
  let state = fresh();
  /** @param {boolean} endSequence */
  const emit = (endSequence) =>
    rows.push({
      address: state.address,
      file: files[state.file] ?? `file ${state.file}`,
      line: state.line,
      column: state.column,
      isStmt: state.isStmt,
      endSequence,
      prologueEnd: state.prologueEnd,
    });
  while (reader.offset < end) {
    const opcode = reader.u8();
    if (opcode >= opcodeBase) {
      const adjusted = opcode - opcodeBase;
      state.address += Math.floor(adjusted / lineRange) * minInstLength;
      state.line += lineBase + (adjusted % lineRange);
      emit(false);
      state.prologueEnd = false;
      continue;
    }
    switch (opcode) {
      case 0: {
        const length = reader.uleb();
        const next = reader.offset + length;
        const sub = length > 0 ? reader.u8() : -1;
        if (sub === 1) {
          emit(true);
          state = fresh();
        } else if (sub === 2) {
          state.address = reader.unsigned(length - 1 || addressSize);
        } else if (sub === 3) {
          const name = reader.cstring();
          const directory = reader.uleb();
          files.push(filePath(directories[directory] ?? '', name, compDir));
        }
        // set_discriminator (4) and the others: nothing this model keeps.
        reader.offset = next;
        break;
      }
      case 1: emit(false); state.prologueEnd = false; break;
      case 2: state.address += reader.uleb() * minInstLength; break;
      case 3: state.line += reader.sleb(); break;
      case 4: state.file = reader.uleb(); break;
      case 5: state.column = reader.uleb(); break;
      case 6: state.isStmt = !state.isStmt; break;
      case 7: break;
      case 8: state.address += Math.floor((255 - opcodeBase) / lineRange) * minInstLength; break;
      case 9: state.address += reader.u16(); break;
      case 10: state.prologueEnd = true; break;
      case 11: break;
      case 12: reader.uleb(); break;
      default:
        for (let i = 0; i < opcodeLengths[opcode]; i++) {
          reader.uleb();
        }
    }
  }
  reader.offset = end;
  return {offset, version, files, rows};
}

// ---------------------------------------------------------------------------
// Debugging information entries

/** @typedef {{debugInfo?: Uint8Array, abbrev?: Uint8Array, str?: Uint8Array, lineStr?: Uint8Array, line?: Uint8Array,
 *             ranges?: Uint8Array, rnglists?: Uint8Array, strOffsets?: Uint8Array, addr?: Uint8Array}} Sections */
/** @typedef {{offset: number, version: number, addressSize: number, offsetSize: number, die: Die | null,
 *             strOffsetsBase: number, addrBase: number, rnglistsBase: number, base: number, compDir: string,
 *             files: (string | null)[]}} Unit */
/** @typedef {{offset: number, tag: number, attrs: Map<number, [number, any]>, children: Die[], parent: Die | null, unit: Unit}} Die */

/** The abbreviations of a unit, by code.
 * @param {Uint8Array} section @param {number} offset */
function readAbbrevs(section, offset) {
  const reader = new Reader(section, offset);
  /** @type {Map<number, {tag: number, children: boolean, attrs: [number, number, number][]}>} */
  const table = new Map();
  for (let code = reader.uleb(); code !== 0; code = reader.uleb()) {
    const tag = reader.uleb();
    const children = reader.u8() !== 0;
    /** @type {[number, number, number][]} */
    const attrs = [];
    for (;;) {
      const name = reader.uleb();
      const form = reader.uleb();
      if (name === 0 && form === 0) {
        break;
      }
      attrs.push([name, form, form === FORM.implicit_const ? reader.sleb() : 0]);
    }
    table.set(code, {tag, children, attrs});
  }
  return table;
}

/** An attribute's value as read: a number, a string, bytes, or for the
 * forms that index a table of the unit ({strx}, {addrx}, {rnglistx},
 * {sig}), an object to resolve once the unit's bases are known.
 * @param {Reader} reader @param {number} form @param {Unit} unit @param {number} implicit @param {Sections} sections
 * @returns {[number, any]} */
function readForm(reader, form, unit, implicit, sections) {
  const size = unit.offsetSize;
  switch (form) {
    case FORM.addr: return [form, reader.unsigned(unit.addressSize)];
    case FORM.block2: return [form, reader.take(reader.u16())];
    case FORM.block4: return [form, reader.take(reader.u32())];
    case FORM.data2: return [form, reader.u16()];
    case FORM.data4: return [form, reader.u32()];
    case FORM.data8: return [form, reader.u64()];
    case FORM.data16: return [form, reader.take(16)];
    case FORM.string: return [form, reader.cstring()];
    case FORM.block: case FORM.exprloc: return [form, reader.take(reader.uleb())];
    case FORM.block1: return [form, reader.take(reader.u8())];
    case FORM.data1: case FORM.flag: return [form, reader.u8()];
    case FORM.sdata: return [form, reader.sleb()];
    case FORM.strp: return [form, stringAt(sections.str, reader.unsigned(size))];
    case FORM.line_strp: return [form, stringAt(sections.lineStr, reader.unsigned(size))];
    case FORM.strp_sup: case FORM.gnu_strp_alt: reader.unsigned(size); return [form, null];
    case FORM.udata: return [form, reader.uleb()];
    case FORM.ref_addr: return [form, reader.unsigned(unit.version <= 2 ? unit.addressSize : size)];
    case FORM.ref1: return [form, unit.offset + reader.u8()];
    case FORM.ref2: return [form, unit.offset + reader.u16()];
    case FORM.ref4: return [form, unit.offset + reader.u32()];
    case FORM.ref8: return [form, unit.offset + reader.u64()];
    case FORM.ref_udata: return [form, unit.offset + reader.uleb()];
    case FORM.ref_sup4: reader.u32(); return [form, null];
    case FORM.ref_sup8: reader.u64(); return [form, null];
    case FORM.gnu_ref_alt: reader.unsigned(size); return [form, null];
    case FORM.ref_sig8: return [form, {sig: hex(reader.take(8))}];
    case FORM.indirect: return readForm(reader, reader.uleb(), unit, implicit, sections);
    case FORM.sec_offset: return [form, reader.unsigned(size)];
    case FORM.flag_present: return [form, 1];
    case FORM.implicit_const: return [form, implicit];
    case FORM.strx: case FORM.gnu_str_index: return [form, {strx: reader.uleb()}];
    case FORM.strx1: case FORM.strx2: case FORM.strx3: case FORM.strx4:
      return [form, {strx: reader.unsigned(form - FORM.strx1 + 1)}];
    case FORM.addrx: case FORM.gnu_addr_index: return [form, {addrx: reader.uleb()}];
    case FORM.addrx1: case FORM.addrx2: case FORM.addrx3: case FORM.addrx4:
      return [form, {addrx: reader.unsigned(form - FORM.addrx1 + 1)}];
    case FORM.loclistx: return [form, {loclistx: reader.uleb()}];
    case FORM.rnglistx: return [form, {rnglistx: reader.uleb()}];
    default: throw new Error(`a DWARF attribute in form 0x${form.toString(16)}, which this reader does not know`);
  }
}

/** @param {Uint8Array} bytes */
function hex(bytes) {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const CONSTANT_FORMS = new Set([FORM.data1, FORM.data2, FORM.data4, FORM.data8, FORM.sdata, FORM.udata, FORM.implicit_const]);

/** Every unit of .debug_info with its tree of entries, and the entries by
 * offset, and the type units' types by signature.
 * @param {Sections} sections */
function readUnits(sections) {
  /** @type {Unit[]} */
  const units = [];
  /** @type {Map<number, Die>} */
  const dies = new Map();
  /** @type {Map<string, number>} */
  const signatures = new Map();
  const info = sections.debugInfo;
  if (!info || !sections.abbrev) {
    return {units, dies, signatures};
  }
  const reader = new Reader(info);
  while (reader.offset + 11 <= info.length) {
    const offset = reader.offset;
    const {length, offsetSize} = reader.initialLength();
    const end = reader.offset + length;
    const version = reader.u16();
    let addressSize;
    let abbrevOffset;
    let typeOffset = 0;
    let signature = null;
    if (version >= 5) {
      const unitType = reader.u8();
      addressSize = reader.u8();
      abbrevOffset = reader.unsigned(offsetSize);
      if (unitType === 2 || unitType === 6) {
        signature = hex(reader.take(8));
        typeOffset = reader.unsigned(offsetSize);
      } else if (unitType === 4 || unitType === 5) {
        reader.take(8); // the id of a split unit
      }
    } else {
      abbrevOffset = reader.unsigned(offsetSize);
      addressSize = reader.u8();
    }
    /** @type {Unit} */
    const unit = {
      offset, version, addressSize, offsetSize, die: null, strOffsetsBase: 8, addrBase: 8, rnglistsBase: 12,
      base: 0, compDir: '', files: [],
    };
    if (signature !== null) {
      signatures.set(signature, offset + typeOffset);
    }
    const abbrevs = readAbbrevs(sections.abbrev, abbrevOffset);
    /** @type {Die[]} */
    const stack = [];
    while (reader.offset < end) {
      const dieOffset = reader.offset;
      const code = reader.uleb();
      if (code === 0) {
        stack.pop();
        if (stack.length === 0) {
          break;
        }
        continue;
      }
      const abbrev = abbrevs.get(code);
      if (!abbrev) {
        throw new Error(`a DWARF entry at 0x${dieOffset.toString(16)} with no abbreviation ${code}`);
      }
      /** @type {Map<number, [number, any]>} */
      const attrs = new Map();
      for (const [name, form, implicit] of abbrev.attrs) {
        attrs.set(name, readForm(reader, form, unit, implicit, sections));
      }
      const parent = stack.length > 0 ? stack[stack.length - 1] : null;
      /** @type {Die} */
      const die = {offset: dieOffset, tag: abbrev.tag, attrs, children: [], parent, unit};
      dies.set(dieOffset, die);
      if (parent) {
        parent.children.push(die);
      } else {
        unit.die = die;
      }
      if (abbrev.children) {
        stack.push(die);
      } else if (!parent) {
        break;
      }
    }
    reader.offset = end;
    units.push(unit);
  }
  return {units, dies, signatures};
}

// ---------------------------------------------------------------------------
// The model

/** The debugging information of a linked wasm32 module.
 * @param {Uint8Array} wasmBytes @returns {DebugModel} */
export function readDwarf(wasmBytes) {
  const {custom, codeOffset} = wasmSections(wasmBytes);
  /** @type {Sections} */
  const sections = {
    debugInfo: custom.get('.debug_info'),
    abbrev: custom.get('.debug_abbrev'),
    str: custom.get('.debug_str'),
    lineStr: custom.get('.debug_line_str'),
    line: custom.get('.debug_line'),
    ranges: custom.get('.debug_ranges'),
    rnglists: custom.get('.debug_rnglists'),
    strOffsets: custom.get('.debug_str_offsets'),
    addr: custom.get('.debug_addr'),
  };
  const {units, dies, signatures} = readUnits(sections);

  // The units' bases and folders, which their strings, addresses and files
  // are read with.
  /** @type {Map<number, Unit>} */
  const unitsByLines = new Map();
  for (const unit of units) {
    const die = unit.die;
    if (!die) {
      continue;
    }
    /** @param {number} at */
    const raw = (at) => die.attrs.get(at)?.[1];
    unit.strOffsetsBase = raw(AT.str_offsets_base) ?? unit.strOffsetsBase;
    unit.addrBase = raw(AT.addr_base) ?? unit.addrBase;
    unit.rnglistsBase = raw(AT.rnglists_base) ?? unit.rnglistsBase;
    unit.compDir = str(die, AT.comp_dir) ?? '';
    unit.base = address(die, AT.low_pc) ?? 0;
    const lines = raw(AT.stmt_list);
    if (typeof lines === 'number') {
      unitsByLines.set(lines, unit);
    }
  }

  /** @param {Die} die @param {number} at @returns {string | null} */
  function str(die, at) {
    const value = die.attrs.get(at)?.[1];
    if (typeof value === 'string') {
      return value;
    }
    if (value && typeof value === 'object' && 'strx' in value && sections.strOffsets) {
      const unit = die.unit;
      const where = unit.strOffsetsBase + value.strx * unit.offsetSize;
      if (where + unit.offsetSize > sections.strOffsets.length) {
        return null;
      }
      return stringAt(sections.str, new Reader(sections.strOffsets, where).unsigned(unit.offsetSize));
    }
    return null;
  }

  /** @param {Unit} unit @param {number} index */
  function addressAtIndex(unit, index) {
    const where = unit.addrBase + index * unit.addressSize;
    if (!sections.addr || where + unit.addressSize > sections.addr.length) {
      return null;
    }
    return new Reader(sections.addr, where).unsigned(unit.addressSize);
  }

  /** @param {Die} die @param {number} at @returns {number | null} */
  function address(die, at) {
    const value = die.attrs.get(at)?.[1];
    if (typeof value === 'number') {
      return value;
    }
    if (value && typeof value === 'object' && 'addrx' in value) {
      return addressAtIndex(die.unit, value.addrx);
    }
    return null;
  }

  /** @param {Die} die @param {number} at @returns {number | null} */
  function num(die, at) {
    const value = die.attrs.get(at)?.[1];
    return typeof value === 'number' ? value : null;
  }

  /** A constant; one in a data form of 1, 2 or 4 bytes, read unsigned, is
   * sign-extended where `signed`.
   * @param {Die} die @param {number} at @param {boolean} signed */
  function constant(die, at, signed) {
    const entry = die.attrs.get(at);
    if (!entry || typeof entry[1] !== 'number') {
      return null;
    }
    const [form, value] = entry;
    const bits = {[FORM.data1]: 8, [FORM.data2]: 16, [FORM.data4]: 32}[form];
    return signed && bits && value >= 2 ** (bits - 1) ? value - 2 ** bits : value;
  }

  /** @param {Die} die @param {number} at @returns {Die | null} */
  function ref(die, at) {
    const value = die.attrs.get(at)?.[1];
    if (typeof value === 'number') {
      return dies.get(value) ?? null;
    }
    if (value && typeof value === 'object' && 'sig' in value) {
      return dies.get(signatures.get(value.sig) ?? -1) ?? null;
    }
    return null;
  }

  /** An attribute of the entry, or of the one it completes (the
   * declaration it defines, or its abstract origin), as DWARF says such an
   * entry has.
   * @template T @param {Die} die @param {(die: Die) => T | null} get @returns {T | null} */
  function inherited(die, get) {
    for (let at = /** @type {Die | null} */ (die), hops = 0; at && hops < 8; hops++) {
      const value = get(at);
      if (value !== null && value !== undefined) {
        return value;
      }
      at = ref(at, AT.declared_as) ?? ref(at, AT.abstract_origin);
    }
    return null;
  }

  /** @param {Die} die */
  function fileOf(die) {
    const index = inherited(die, (at) => num(at, AT.decl_file));
    return index === null ? null : (die.unit.files[index] ?? null);
  }

  /** The entry's name with the namespaces and classes it is in, as C++
   * spells it ("std::__2::basic_string<...>", "Dortgen::Alan").
   * @param {Die} die @returns {string | null} */
  function qualifiedName(die) {
    const name = inherited(die, (at) => str(at, AT.name));
    if (name === null) {
      return null;
    }
    const scope = scopeName(declarationOf(die));
    return scope ? `${scope}::${name}` : name;
  }

  /** The entry that declares a definition (the class member an out-of-line
   * definition completes). @param {Die} die */
  function declarationOf(die) {
    let at = die;
    for (let hops = 0; hops < 8; hops++) {
      const next = ref(at, AT.declared_as) ?? ref(at, AT.abstract_origin);
      if (!next) {
        break;
      }
      at = next;
    }
    return at;
  }

  /** The namespaces and classes around an entry. @param {Die} die */
  function scopeName(die) {
    const parts = [];
    for (let at = die.parent; at; at = at.parent) {
      if (at.tag === TAG.namespace) {
        parts.unshift(str(at, AT.name) ?? '(anonymous namespace)');
      } else if ([TAG.structure_type, TAG.class_type, TAG.union_type, TAG.enumeration_type].includes(at.tag)) {
        const name = str(at, AT.name);
        parts.unshift(name ?? `(anonymous ${at.tag === TAG.union_type ? 'union' : at.tag === TAG.class_type ? 'class' : 'struct'})`);
      } else {
        break;
      }
    }
    return parts.join('::');
  }

  /** @param {Die} die @returns {number | null} */
  function typeRef(die) {
    return inherited(die, (at) => ref(at, AT.type)?.offset ?? null);
  }

  // The line tables, every one of .debug_line, each with its unit's files.
  /** @type {Row[]} */
  const rows = [];
  if (sections.line) {
    const reader = new Reader(sections.line);
    while (reader.offset + 4 <= sections.line.length) {
      const start = reader.offset;
      let table;
      try {
        table = readLineTable(reader, sections, (offset) => unitsByLines.get(offset)?.compDir ?? '');
      } catch {
        break; // a line table cut short: the rows read so far are kept
      }
      rows.push(...table.rows);
      const unit = unitsByLines.get(start);
      if (unit) {
        unit.files = table.files;
      }
      if (reader.offset <= start) {
        break;
      }
    }
  }

  /** The address ranges of an entry: low_pc and high_pc, or its ranges.
   * @param {Die} die @returns {[number, number][]} */
  function rangesOf(die) {
    const low = address(die, AT.low_pc);
    const highEntry = die.attrs.get(AT.high_pc);
    if (low !== null && highEntry) {
      const [form] = highEntry;
      const high = CONSTANT_FORMS.has(form) ? low + highEntry[1] : address(die, AT.high_pc);
      return TOMBSTONES.has(low) || high === null ? [] : [[low, high]];
    }
    const rangesEntry = die.attrs.get(AT.ranges);
    if (!rangesEntry) {
      return [];
    }
    const unit = die.unit;
    try {
      return unit.version >= 5 ? rnglist(unit, rangesEntry[1]) : rangeList(unit, rangesEntry[1]);
    } catch {
      return [];
    }
  }

  /** DWARF 4's .debug_ranges: pairs from the unit's base, a base address
   * selected by an all-ones start, (0, 0) the end.
   * @param {Unit} unit @param {number} offset @returns {[number, number][]} */
  function rangeList(unit, offset) {
    /** @type {[number, number][]} */
    const list = [];
    if (!sections.ranges || typeof offset !== 'number') {
      return list;
    }
    const reader = new Reader(sections.ranges, offset);
    const size = unit.addressSize;
    const selector = size === 8 ? 2 ** 64 - 1 : 2 ** (8 * size) - 1;
    let base = unit.base;
    for (;;) {
      const start = reader.unsigned(size);
      const end = reader.unsigned(size);
      if (start === 0 && end === 0) {
        return list;
      }
      if (start === selector) {
        base = end;
      } else if (!TOMBSTONES.has(start) && !TOMBSTONES.has(base)) {
        list.push([base + start, base + end]);
      }
    }
  }

  /** DWARF 5's .debug_rnglists. @param {Unit} unit @param {any} value @returns {[number, number][]} */
  function rnglist(unit, value) {
    /** @type {[number, number][]} */
    const list = [];
    const section = sections.rnglists;
    if (!section) {
      return list;
    }
    let offset = value;
    if (value && typeof value === 'object' && 'rnglistx' in value) {
      offset = unit.rnglistsBase + new Reader(section, unit.rnglistsBase + value.rnglistx * unit.offsetSize).unsigned(unit.offsetSize);
    }
    const reader = new Reader(section, offset);
    const size = unit.addressSize;
    let base = unit.base;
    /** @param {number | null} start @param {number | null} end */
    const push = (start, end) => {
      if (start !== null && end !== null && !TOMBSTONES.has(start)) {
        list.push([start, end]);
      }
    };
    for (;;) {
      const kind = reader.u8();
      switch (kind) {
        case 0: return list;
        case 1: base = addressAtIndex(unit, reader.uleb()) ?? 0; break;
        case 2: push(addressAtIndex(unit, reader.uleb()), addressAtIndex(unit, reader.uleb())); break;
        case 3: {
          const start = addressAtIndex(unit, reader.uleb());
          const length = reader.uleb();
          push(start, start === null ? null : start + length);
          break;
        }
        case 4: {
          const start = reader.uleb();
          push(base + start, base + reader.uleb());
          break;
        }
        case 5: base = reader.unsigned(size); break;
        case 6: push(reader.unsigned(size), reader.unsigned(size)); break;
        case 7: {
          const start = reader.unsigned(size);
          push(start, start + reader.uleb());
          break;
        }
        default: return list;
      }
    }
  }

  /** @param {Die} die @returns {Location | null} */
  function locationAttr(die) {
    const entry = die.attrs.get(AT.location);
    if (!entry) {
      return null;
    }
    const [, value] = entry;
    if (value instanceof Uint8Array) {
      return locationOf(value, (index) => addressAtIndex(die.unit, index));
    }
    return {kind: 'other', ops: []}; // a location list: not at -O0
  }

  /** @param {Die} die @returns {Var} */
  function variable(die) {
    const name = inherited(die, (at) => str(at, AT.name)) ?? '';
    return {
      name,
      qualifiedName: qualifiedName(die) ?? name,
      type: typeRef(die),
      file: fileOf(die),
      line: inherited(die, (at) => num(at, AT.decl_line)),
      location: locationAttr(die),
      artificial: inherited(die, (at) => num(at, AT.artificial)) === 1,
    };
  }

  // The types, every entry that is one.
  /** @type {Map<number, TypeKind>} */
  const typeKinds = new Map([
    [TAG.base_type, 'base'], [TAG.pointer_type, 'pointer'], [TAG.reference_type, 'reference'],
    [TAG.rvalue_reference_type, 'rvalue_reference'], [TAG.const_type, 'const'], [TAG.volatile_type, 'volatile'],
    [TAG.restrict_type, 'restrict'], [TAG.atomic_type, 'atomic'], [TAG.typedef, 'typedef'],
    [TAG.structure_type, 'struct'], [TAG.class_type, 'class'], [TAG.union_type, 'union'],
    [TAG.enumeration_type, 'enum'], [TAG.array_type, 'array'], [TAG.subroutine_type, 'subroutine'],
    [TAG.unspecified_type, 'unspecified'], [TAG.ptr_to_member_type, 'ptr_to_member'],
  ]);
  /** @type {Map<number, Type>} */
  const types = new Map();
  for (const die of dies.values()) {
    const kind = typeKinds.get(die.tag);
    if (kind) {
      types.set(die.offset, typeOf(die, kind));
    }
  }
  // A base is named by its class, once every type is known.
  for (const type of types.values()) {
    for (const member of type.members) {
      if (member.isBase) {
        member.name = typeName({types}, member.type);
      }
    }
  }

  /** @param {Die} die @param {TypeKind} kind @returns {Type} */
  function typeOf(die, kind) {
    const named = ['struct', 'class', 'union', 'enum', 'typedef'].includes(kind);
    /** @type {Type} */
    const type = {
      offset: die.offset,
      kind,
      name: named ? qualifiedName(die) : str(die, AT.name),
      size: num(die, AT.byte_size),
      encoding: num(die, AT.encoding),
      target: ref(die, AT.type)?.offset ?? null,
      members: [],
      counts: [],
      declaration: num(die, AT.declaration) === 1,
    };
    if (kind === 'struct' || kind === 'class' || kind === 'union') {
      const bases = [];
      const fields = [];
      for (const child of die.children) {
        if (child.tag === TAG.inheritance) {
          bases.push({name: '', ...memberPlace(child), type: ref(child, AT.type)?.offset ?? null, isBase: true});
        } else if (child.tag === TAG.member && num(child, AT.declaration) !== 1 && !num(child, AT.external)) {
          fields.push({name: str(child, AT.name) ?? '', ...memberPlace(child), type: ref(child, AT.type)?.offset ?? null, isBase: false});
        }
      }
      type.members = [...bases, ...fields];
    } else if (kind === 'array') {
      for (const child of die.children) {
        if (child.tag === TAG.subrange_type) {
          const count = num(child, AT.count);
          const upper = constant(child, AT.upper_bound, true);
          const lower = constant(child, AT.lower_bound, true) ?? 0;
          type.counts.push(count ?? (upper !== null ? upper - lower + 1 : -1));
        }
      }
    } else if (kind === 'enum') {
      const underlying = ref(die, AT.type);
      const encoding = underlying ? num(underlying, AT.encoding) : null;
      const signed = encoding === 0x05 || encoding === 0x06 || encoding === null;
      type.enumerators = die.children
        .filter((child) => child.tag === TAG.enumerator)
        .map((child) => ({name: str(child, AT.name) ?? '', value: constant(child, AT.const_value, signed) ?? 0}));
    } else if (kind === 'subroutine') {
      type.params = die.children.filter((child) => child.tag === TAG.formal_parameter).map((child) => ref(child, AT.type)?.offset ?? null);
    } else if (kind === 'ptr_to_member') {
      type.containing = ref(die, AT.containing_type)?.offset ?? null;
    }
    return type;
  }

  /** Where a member is in its object: its byte, and for a bit field its
   * bits, counted from the lowest bit of that byte (wasm is little-endian).
   * @param {Die} die @returns {{offset: number, bitSize?: number, bitOffset?: number, vtableOffset?: number | null}} */
  function memberPlace(die) {
    let offset = 0;
    const entry = die.attrs.get(AT.data_member_location);
    if (entry) {
      if (entry[1] instanceof Uint8Array) {
        let ops;
        try {
          ops = decodeExpression(entry[1]);
        } catch {
          ops = [[-1]];
        }
        if (ops.every((op) => op[0] === OP.plus_uconst)) {
          // DWARF 2's way: `DW_OP_plus_uconst N` from the object's address
          offset = ops.reduce((sum, op) => sum + op[1], 0);
        } else {
          // A virtual base: the object's address, plus what its vtable
          // says (dup, deref, constu N, minus, deref, plus: at vptr - N).
          const shape = ops.map((op) => op[0]).join();
          return {offset: -1, vtableOffset: shape === '18,6,16,28,6,34' ? -ops[2][1] : null};
        }
      } else if (typeof entry[1] === 'number') {
        offset = entry[1];
      }
    }
    const bitSize = num(die, AT.bit_size);
    if (bitSize === null) {
      return {offset};
    }
    let bits;
    const dataBitOffset = num(die, AT.data_bit_offset);
    if (dataBitOffset !== null) {
      bits = offset * 8 + dataBitOffset;
    } else {
      // DWARF 2's bit offset counts from the storage unit's highest bit.
      const storage = num(die, AT.byte_size) ?? 4;
      bits = offset * 8 + storage * 8 - (num(die, AT.bit_offset) ?? 0) - bitSize;
    }
    return {offset: Math.floor(bits / 8), bitSize, bitOffset: bits % 8};
  }

  // The functions with code, and the variables at fixed addresses.
  /** @type {Func[]} */
  const functions = [];
  /** @type {Var[]} */
  const globals = [];
  for (const unit of units) {
    if (unit.die) {
      walk(unit.die, null);
    }
  }
  functions.sort((a, b) => a.lowPc - b.lowPc);

  /** @param {Die} die @param {Func | null} func */
  function walk(die, func) {
    for (const child of die.children) {
      if (child.tag === TAG.subprogram) {
        const made = subprogram(child);
        if (made) {
          functions.push(made);
        }
      } else if (child.tag === TAG.variable) {
        const found = variable(child);
        if (found.location?.kind === 'addr' && found.name !== '') {
          globals.push(found);
        }
      } else if (child.tag === TAG.namespace) {
        walk(child, func);
      }
    }
  }

  /** A function with code, with its parameters and its scopes.
   * @param {Die} die @returns {Func | null} */
  function subprogram(die) {
    if (num(die, AT.declaration) === 1) {
      return null;
    }
    const ranges = rangesOf(die);
    if (ranges.length === 0) {
      return null;
    }
    const declaration = declarationOf(die);
    const frameEntry = inherited(die, (at) => at.attrs.get(AT.frame_base) ?? null);
    const classDie = declaration.parent && [TAG.structure_type, TAG.class_type, TAG.union_type].includes(declaration.parent.tag) ? declaration.parent : null;
    /** @type {Var[]} */
    const statics = [];
    /** @type {Var[]} */
    const params = [];
    const name = inherited(die, (at) => str(at, AT.name)) ?? '';
    /** @type {Func} */
    const func = {
      name,
      qualifiedName: qualifiedName(die) ?? name,
      linkageName: inherited(die, (at) => str(at, AT.linkage_name) ?? str(at, AT.mips_linkage_name)),
      lowPc: Math.min(...ranges.map(([low]) => low)),
      highPc: Math.max(...ranges.map(([, high]) => high)),
      file: fileOf(die),
      line: inherited(die, (at) => num(at, AT.decl_line)),
      frameBase: frameEntry && frameEntry[1] instanceof Uint8Array ? frameBaseOf(frameEntry[1]) : null,
      params,
      scope: {ranges, vars: [], scopes: []},
      statics,
      className: classDie ? qualifiedName(classDie) : null,
    };
    for (const child of die.children) {
      if (child.tag === TAG.formal_parameter) {
        params.push(variable(child));
      }
    }
    fillScope(die, func.scope, func);
    return func;
  }

  /** The variables of a block and its blocks within; a static local goes
   * to the function's statics and to the globals, not to its block.
   * @param {Die} die @param {Scope} scope @param {Func} func */
  function fillScope(die, scope, func) {
    for (const child of die.children) {
      if (child.tag === TAG.variable) {
        const found = variable(child);
        if (found.location?.kind === 'addr') {
          if (found.name !== '') {
            func.statics.push(found);
            globals.push(found);
          }
        } else {
          scope.vars.push(found);
        }
      } else if (child.tag === TAG.lexical_block) {
        /** @type {Scope} */
        const inner = {ranges: rangesOf(child), vars: [], scopes: []};
        fillScope(child, inner, func);
        scope.scopes.push(inner);
      }
    }
  }

  return {codeOffset, rows, functions, globals, types};
}

// ---------------------------------------------------------------------------
// Questions of a model

/** @type {WeakMap<object, Map<string, number>>} */
const definitions = new WeakMap();

/** The full definition of a type that is only declared where it is used
 * (`class Dortgen;`), found elsewhere in the module by its qualified name;
 * else the type itself. Typedefs and qualifiers are kept.
 * @param {{types: Map<number, Type>}} model @param {number | null} offset @returns {number | null} */
export function typeDefinition(model, offset) {
  const type = offset === null ? undefined : model.types.get(offset);
  if (!type || !type.declaration || type.name === null) {
    return offset;
  }
  let byName = definitions.get(model);
  if (!byName) {
    byName = new Map();
    for (const candidate of model.types.values()) {
      if (!candidate.declaration && candidate.name !== null && ['struct', 'class', 'union', 'enum'].includes(candidate.kind)) {
        const key = `${candidate.kind === 'class' ? 'struct' : candidate.kind} ${candidate.name}`;
        if (!byName.has(key)) {
          byName.set(key, candidate.offset);
        }
      }
    }
    definitions.set(model, byName);
  }
  return byName.get(`${type.kind === 'class' ? 'struct' : type.kind} ${type.name}`) ?? offset;
}

// The C++ library's names as a learner writes them: its inline namespace
// (std::__2::) left out, and its strings and streams of char by their
// typedefs.
const LIBRARY_NAMES = [
  [/std::basic_string<char, std::char_traits<char>, std::allocator<char> ?>/g, 'std::string'],
  [/std::basic_string_view<char, std::char_traits<char> ?>/g, 'std::string_view'],
  [/std::basic_(ostream|istream|iostream|ios|streambuf)<char, std::char_traits<char> ?>/g, 'std::$1'],
];

/** @param {string} name */
function libraryName(name) {
  let text = name.replace(/std::__\d+::/g, 'std::');
  for (const [pattern, replacement] of LIBRARY_NAMES) {
    text = text.replace(pattern, /** @type {string} */ (replacement));
  }
  return text;
}

/** A type's name as C++ spells it: "int *", "const char[23]", "Dortgen &",
 * "int (*)(int)", "std::string".
 * @param {{types: Map<number, Type>}} model @param {number | null} offset */
export function typeName(model, offset) {
  const [before, after] = spelling(model, offset, 0);
  return libraryName(`${before}${after}`.trim());
}

/** A declarator's two halves, the text before the name and after it.
 * @param {{types: Map<number, Type>}} model @param {number | null} offset @param {number} depth
 * @returns {[string, string]} */
function spelling(model, offset, depth) {
  const type = offset === null ? undefined : model.types.get(offset);
  if (!type) {
    return [offset === null ? 'void' : '?', ''];
  }
  if (depth > 32) {
    return ['...', ''];
  }
  /** @param {number | null} target */
  const inner = (target) => spelling(model, target, depth + 1);
  /** @param {[string, string]} inner @param {string} mark @returns {[string, string]} */
  const wrap = ([before, after], mark) => {
    // int (*)[3], int (&)(char): a pointer to an array or a function
    if (after.startsWith('[') || after.startsWith('(')) {
      const trimmed = before.trimEnd();
      return [`${trimmed}${/[*&]$/.test(trimmed) ? '' : ' '}(${mark}`, `)${after}`];
    }
    return [`${before}${/[*&]$/.test(before) ? '' : ' '}${mark}`, after];
  };
  switch (type.kind) {
    case 'pointer': return wrap(inner(type.target), '*');
    case 'reference': return wrap(inner(type.target), '&');
    case 'rvalue_reference': return wrap(inner(type.target), '&&');
    case 'ptr_to_member': {
      const owner = type.containing === undefined || type.containing === null ? '?' : typeName(model, type.containing);
      return wrap(inner(type.target), `${owner}::*`);
    }
    case 'const': case 'volatile': case 'restrict': case 'atomic': {
      const word = {const: 'const', volatile: 'volatile', restrict: 'restrict', atomic: '_Atomic'}[type.kind];
      const target = type.target === null ? undefined : model.types.get(type.target);
      const [before, after] = inner(type.target);
      // int *const, but const int and const char[8]
      if (target && ['pointer', 'reference', 'rvalue_reference', 'ptr_to_member'].includes(target.kind)) {
        return [`${before} ${word}`, after];
      }
      return [`${word} ${before}`, after];
    }
    case 'array': {
      const [before, after] = inner(type.target);
      const dims = (type.counts.length > 0 ? type.counts : [-1]).map((count) => (count < 0 ? '[]' : `[${count}]`)).join('');
      return [before, `${dims}${after}`];
    }
    case 'subroutine': {
      const [before, after] = inner(type.target);
      const params = (type.params ?? []).map((param) => typeName(model, param)).join(', ');
      return [`${before}${/[*&]$/.test(before) ? '' : ' '}`, `(${params})${after}`];
    }
    case 'unspecified':
      // nullptr's type, as <cstddef> names it
      return [type.name === 'decltype(nullptr)' ? 'std::nullptr_t' : (type.name ?? 'void'), ''];
    default:
      return [type.name ?? (type.kind === 'void' ? 'void' : `(anonymous ${type.kind})`), ''];
  }
}

/** The bytes a value of the type takes in linear memory (wasm32: a pointer
 * is 4), through typedefs and qualifiers; null where unknown.
 * @param {{types: Map<number, Type>}} model @param {number | null} offset @returns {number | null} */
export function sizeOf(model, offset, depth = 0) {
  const definition = typeDefinition(model, offset);
  const type = definition === null ? undefined : model.types.get(definition);
  if (!type || depth > 32) {
    return null;
  }
  switch (type.kind) {
    case 'pointer': case 'reference': case 'rvalue_reference': return type.size ?? 4;
    case 'ptr_to_member': return type.size ?? 4;
    case 'const': case 'volatile': case 'restrict': case 'atomic': case 'typedef':
      return sizeOf(model, type.target, depth + 1);
    case 'array': {
      const element = sizeOf(model, type.target, depth + 1);
      if (element === null || type.counts.some((count) => count < 0)) {
        return type.size;
      }
      return type.counts.reduce((product, count) => product * count, element);
    }
    case 'subroutine': case 'void': return null;
    default: return type.size;
  }
}

/** The function whose code holds the address, or null.
 * @param {DebugModel} model @param {number} address @returns {Func | null} */
export function functionAt(model, address) {
  const list = model.functions;
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (list[middle].lowPc <= address) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (let i = low - 1; i >= 0 && i >= low - 4; i--) {
    const func = list[i];
    if (func.scope.ranges.some(([start, end]) => start <= address && address < end)) {
      return func;
    }
  }
  return null;
}

/** The variables of every block of the function that holds the address,
 * outermost first (the function's own block, then its inner blocks); the
 * parameters are the function's `params`.
 * @param {Func} func @param {number} address @returns {Var[]} */
export function varsInScopeAt(func, address) {
  /** @type {Var[]} */
  const vars = [];
  /** @param {Scope} scope */
  const visit = (scope) => {
    if (!scope.ranges.some(([start, end]) => start <= address && address < end)) {
      return;
    }
    vars.push(...scope.vars);
    scope.scopes.forEach(visit);
  };
  visit(func.scope);
  return vars;
}
