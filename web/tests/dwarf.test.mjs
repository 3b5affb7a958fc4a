// @ts-check
// Step's reader of a program's debugging information (site/dwarf.js),
// against LLVM's own reader: each lesson built as Step builds it (the page's
// compiler and command lines, full debugging information, DWARF 4), and
// the same in DWARF 5, and a program with a declaration of each kind the
// lessons do not have; then the model read back beside what
// llvm-dwarfdump-14 prints of the same module: every row of the line
// table, every function with code (its name, its addresses, its frame base,
// each parameter and variable with its line and its place in the frame),
// the globals, every class's bases and members with their offsets, and the
// name of every type a declaration uses.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, posix, resolve} from 'node:path';
import {after} from 'node:test';
import {testIf} from './session.mjs';
import {LESSONS, lessonSources} from '../tools/lessons.mjs';
import {makeRunner, readTree, WEB, toolchain} from '../tools/toolchain.mjs';
import {functionAt, readDwarf, sizeOf, typeName, varsInScopeAt} from '../site/dwarf.js';

const DWARFDUMP = 'llvm-dwarfdump-14';
const CONSOLE = resolve(process.env.LESSONS_CONSOLE ?? join(WEB, '../build/web/console'));
const missing = spawnSync(DWARFDUMP, ['--version']).error
  ? `no ${DWARFDUMP} here (Debian's llvm-14), the reader this test compares with`
  : !existsSync(join(CONSOLE, toolchain.PCH))
    ? `no console layer at ${CONSOLE} (the web preset's build makes it; LESSONS_CONSOLE names another)`
    : false;

// What a lesson does not declare: namespaces, enumerations, bit fields, a
// union, a static member and a static local, a virtual base's table, a
// two-dimensional array, a pointer to a function, nested blocks.
const KINDS = `#include <iostream>
#include <string>

namespace shapes {
enum class Colour : unsigned char { red = 1, green = 2, blue = 200 };
enum Sign { negative = -1, zero, positive };
struct Flags {
  unsigned visible : 1;
  unsigned layer : 5;
  int depth : 10;
  bool done;
};
union Number {
  int whole;
  float part;
};
class Counter {
 public:
  static int made;
  std::string label;
  Colour colour = Colour::blue;
  Counter() { ++made; }
  int next() {
    static int calls = 0;
    return ++calls;
  }
};
int Counter::made = 0;
}  // namespace shapes

struct Base {
  int a = 1;
  virtual ~Base() = default;
};
struct Derived : Base {
  double b[2][3] = {};
  const char* name = "d";
};

int table[4] = {1, 2, 3, 4};
static long counted = 0;
int (*pick)(int) = nullptr;

int twice(int x) { return 2 * x; }

int main() {
  shapes::Counter counter;
  shapes::Flags flags{1, 3, -2, false};
  shapes::Number number{7};
  Derived derived;
  int total = 0;
  for (int i = 0; i < 4; i++) {
    int square = table[i] * table[i];
    total += square;
    if (square > 4) {
      int extra = square - 4;
      total += extra;
    }
  }
  pick = twice;
  counted = pick(total) + counter.next();
  std::cout << counter.label << flags.layer << number.whole << derived.b[1][2] << shapes::Counter::made << counted
            << static_cast<int>(shapes::positive) << '\\n';
  return 0;
}
`;

/** @type {{name: string, files: () => Record<string, string>, version: number}[]} */
const CASES = [
  ...LESSONS.map(({subsystem, name}) => ({name, files: () => filesOf(subsystem, name), version: 4})),
  {name: 'shape_mixin in DWARF 5', files: () => filesOf('polygon_inheritance', 'shape_mixin'), version: 5},
  {name: 'rect_ctor_pair in DWARF 5', files: () => filesOf('rectangle_lifecycle', 'rect_ctor_pair'), version: 5},
  {name: 'a declaration of every kind', files: () => ({'main.cpp': KINDS}), version: 4},
  {name: 'a declaration of every kind in DWARF 5', files: () => ({'main.cpp': KINDS}), version: 5},
];

/** @param {string} subsystem @param {string} name */
function filesOf(subsystem, name) {
  return Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
}

const folder = mkdtempSync(join(tmpdir(), 'dwarf-test-'));
after(() => rmSync(folder, {recursive: true, force: true}));

/** @type {Promise<(args: string[], files: any) => Promise<any>> | null} */
let runner = null;
/** @type {Record<string, Uint8Array> | null} */
let tree = null;

// A program built as Step builds it: the page's command lines, with full
// debugging information in place of the line tables alone.
/** @param {Record<string, string>} files @param {number} version */
async function build(files, version) {
  runner ??= makeRunner();
  const run = await runner;
  tree ??= readTree(CONSOLE);
  /** @param {string} arg */
  const full = (arg) =>
    arg === '-debug-info-kind=line-tables-only' ? '-debug-info-kind=standalone' : arg === '-dwarf-version=4' ? `-dwarf-version=${version}` : arg;
  return toolchain.buildProgram(
    (args, files) => run(args.map(full), files),
    tree,
    files,
    {lines: true},
  );
}

// ---------------------------------------------------------------------------
// What llvm-dwarfdump prints

/** @typedef {{offset: number, tag: string, attrs: Record<string, string>, children: Die[], parent: Die | null}} Die */

/** The entries of --debug-info as a tree, each attribute's text as printed
 * (without its parentheses). @param {string} text */
function parseInfo(text) {
  /** @type {Map<number, Die>} */
  const dies = new Map();
  /** @type {Die[]} */
  const stack = [];
  /** @type {Die | null} */
  let current = null;
  let last = '';
  for (const line of text.split('\n')) {
    const entry = line.match(/^0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL)/);
    if (entry) {
      const depth = (entry[2].length - 1) / 2;
      current = null;
      if (entry[3] !== 'NULL') {
        /** @type {Die} */
        const die = {offset: parseInt(entry[1], 16), tag: entry[3], attrs: {}, children: [], parent: depth > 0 ? stack[depth - 1] : null};
        stack[depth] = die;
        stack.length = depth + 1;
        die.parent?.children.push(die);
        dies.set(die.offset, die);
        current = die;
      }
      continue;
    }
    const attr = line.match(/^\s+(DW_AT_\w+)\t\((.*)$/);
    if (current && attr) {
      last = attr[1];
      current.attrs[last] = attr[2].replace(/\)$/, '');
    } else if (current && last && /^\s+\[0x/.test(line)) {
      current.attrs[last] += ` ${line.trim()}`;
    }
  }
  return dies;
}

/** The rows of --debug-line, each file named by its folder and name.
 * @param {string} text */
function parseLines(text) {
  const rows = [];
  /** @type {string[]} */
  let directories = [];
  /** @type {string[]} */
  let files = [];
  let file = null;
  for (const line of text.split('\n')) {
    let match;
    if (line.startsWith('debug_line[')) {
      directories = ['/'];
      files = [];
    } else if ((match = line.match(/^include_directories\[\s*(\d+)\] = "(.*)"$/))) {
      directories[Number(match[1])] = match[2];
    } else if ((match = line.match(/^file_names\[\s*(\d+)\]:$/))) {
      file = Number(match[1]);
    } else if (file !== null && (match = line.match(/^\s+name: "(.*)"$/))) {
      files[file] = match[1];
    } else if (file !== null && (match = line.match(/^\s+dir_index: (\d+)$/))) {
      files[file] = posix.resolve('/', directories[Number(match[1])] ?? '', files[file]);
    } else if ((match = line.match(/^0x([0-9a-f]{16})\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s*(.*)$/))) {
      const flags = match[5].split(/\s+/);
      rows.push({
        address: parseInt(match[1], 16),
        file: files[Number(match[4])],
        line: Number(match[2]),
        column: Number(match[3]),
        isStmt: flags.includes('is_stmt'),
        endSequence: flags.includes('end_sequence'),
        prologueEnd: flags.includes('prologue_end'),
      });
    }
  }
  return rows;
}

/** @param {string | undefined} text */
const quoted = (text) => text?.match(/"(.*)"$/)?.[1] ?? null;
/** A declaration's file as dwarfdump prints it ("/./dortgen.h"), its path.
 * @param {string | undefined} text */
const fileName = (text) => (quoted(text) === null ? null : posix.normalize(quoted(text)));
/** @param {string | undefined} text */
const number = (text) => (text === undefined ? null : Number(text.match(/^(0x[0-9a-f]+|\d+)/)?.[1] ?? NaN));
/** @param {string | undefined} text */
const refOffset = (text) => (text === undefined ? null : parseInt(text, 16));

/** An attribute of the entry or of the one it completes.
 * @param {Map<number, Die>} dies @param {Die} die @param {string} at @returns {string | undefined} */
function inherited(dies, die, at) {
  for (let entry = die; entry; ) {
    if (at in entry.attrs) {
      return entry.attrs[at];
    }
    const next = entry.attrs.DW_AT_specification ?? entry.attrs.DW_AT_abstract_origin;
    entry = next === undefined ? undefined : dies.get(refOffset(next));
  }
  return undefined;
}

/** The entry's name under its namespaces and classes.
 * @param {Map<number, Die>} dies @param {Die} die */
function qualified(dies, die) {
  let declaration = die;
  for (let next; (next = declaration.attrs.DW_AT_specification ?? declaration.attrs.DW_AT_abstract_origin); ) {
    declaration = dies.get(refOffset(next));
  }
  const parts = [quoted(inherited(dies, die, 'DW_AT_name'))];
  for (let scope = declaration.parent; scope && /namespace|structure|class|union|enumeration/.test(scope.tag); scope = scope.parent) {
    parts.unshift(quoted(scope.attrs.DW_AT_name) ?? (scope.tag === 'DW_TAG_namespace' ? '(anonymous namespace)' : '?'));
  }
  return parts.join('::');
}

// A file as the model names it, in the terms dwarfdump prints: the whole
// path from the compilation's folder, "/".
/** @param {string | null} file */
const wholePath = (file) => (file === null ? null : posix.normalize(posix.join('/', file)));

// The C++ library's names as the model spells them.
/** @param {string} name */
const spelled = (name) =>
  name
    .replace(/std::__2::/g, 'std::')
    .replace(/std::basic_string<char, std::char_traits<char>, std::allocator<char> >/g, 'std::string')
    .replace(/std::basic_string_view<char, std::char_traits<char> >/g, 'std::string_view')
    .replace(/std::basic_(ostream|istream|iostream|ios|streambuf)<char, std::char_traits<char> >/g, 'std::$1');

const FRAME_BASES = ['local', 'global', 'operand', 'global'];

/** @param {string | undefined} text */
function frameBase(text) {
  const match = text?.match(/^DW_OP_WASM_location 0x([0-9a-f]+) 0x([0-9a-f]+), DW_OP_stack_value$/);
  return match ? `${FRAME_BASES[parseInt(match[1], 16)]} ${parseInt(match[2], 16)}` : 'none';
}

// DWARF 5's addresses by index, as --debug-addr prints them (one unit).
/** @type {number[]} */
let addresses = [];

/** @param {string} text */
function parseAddresses(text) {
  return [...text.matchAll(/^(0x[0-9a-f]+)$/gm)].map((match) => parseInt(match[1], 16));
}

/** @param {string | undefined} text */
function place(text) {
  if (text === undefined) {
    return 'nowhere';
  }
  const match = text.match(/^DW_OP_fbreg ([+-]\d+)$|^DW_OP_addr (0x[0-9a-f]+)$|^DW_OP_addrx (0x[0-9a-f]+)$/);
  if (!match) {
    return `other ${text}`;
  }
  return match[1] !== undefined ? `fbreg ${Number(match[1])}` : `addr ${match[2] !== undefined ? parseInt(match[2], 16) : addresses[parseInt(match[3], 16)]}`;
}

/** @param {import('../site/dwarf.js').Location | null} location */
function modelPlace(location) {
  return location === null ? 'nowhere' : location.kind === 'fbreg' ? `fbreg ${location.offset}` : location.kind === 'addr' ? `addr ${location.address}` : 'other';
}

// What dwarfdump says of the functions with code, one line each, and of
// their parameters and variables, block by block.
/** @param {Map<number, Die>} dies */
function dumpedFunctions(dies) {
  const lines = [];
  for (const die of dies.values()) {
    if (die.tag !== 'DW_TAG_subprogram' || die.attrs.DW_AT_low_pc === undefined) {
      continue;
    }
    const name = qualified(dies, die);
    const file = fileName(inherited(dies, die, 'DW_AT_decl_file'));
    lines.push(
      `${name} [${number(die.attrs.DW_AT_low_pc)}, ${number(die.attrs.DW_AT_high_pc)}) ${frameBase(die.attrs.DW_AT_frame_base)} ` +
        `${file}:${number(inherited(dies, die, 'DW_AT_decl_line'))}`,
    );
    /** @param {Die} block @param {string} where */
    const visit = (block, where) => {
      for (const child of block.children) {
        /** @param {string} kind @param {string} [at] */
        const var_ = (kind, at = where) =>
          `${name}${at}: ${kind} ${quoted(inherited(dies, child, 'DW_AT_name'))} ` +
          `${fileName(inherited(dies, child, 'DW_AT_decl_file'))}:${number(inherited(dies, child, 'DW_AT_decl_line'))} ${place(child.attrs.DW_AT_location)}` +
          `${child.attrs.DW_AT_artificial ? ' artificial' : ''}`;
        if (child.tag === 'DW_TAG_formal_parameter') {
          lines.push(var_('parameter'));
        } else if (child.tag === 'DW_TAG_variable' && !/^DW_OP_addrx? /.test(child.attrs.DW_AT_location ?? '')) {
          lines.push(var_('variable'));
        } else if (child.tag === 'DW_TAG_variable' && quoted(child.attrs.DW_AT_name) !== null) {
          lines.push(var_('static', ''));
        } else if (child.tag === 'DW_TAG_lexical_block') {
          const ranges = child.attrs.DW_AT_low_pc !== undefined
            ? [[number(child.attrs.DW_AT_low_pc), number(child.attrs.DW_AT_high_pc)]]
            : [...(child.attrs.DW_AT_ranges ?? '').matchAll(/\[(0x[0-9a-f]+), (0x[0-9a-f]+)\)/g)].map((m) => [Number(m[1]), Number(m[2])]);
          visit(child, `${where} in ${ranges.map(([low, high]) => `[${low}, ${high})`).join(' ')}`);
        }
      }
    };
    visit(die, '');
  }
  return lines.sort();
}

/** @param {import('../site/dwarf.js').DebugModel} model */
function modelFunctions(model) {
  const lines = [];
  for (const func of model.functions) {
    const name = func.qualifiedName;
    const base = func.frameBase ? `${func.frameBase.kind} ${func.frameBase.index}` : 'none';
    lines.push(`${name} [${func.lowPc}, ${func.highPc}) ${base} ${wholePath(func.file)}:${func.line}`);
    /** @param {string} where @param {string} kind @param {import('../site/dwarf.js').Var} v */
    const var_ = (where, kind, v) =>
      `${name}${where}: ${kind} ${v.name || null} ${wholePath(v.file)}:${v.line} ${modelPlace(v.location)}${v.artificial ? ' artificial' : ''}`;
    for (const param of func.params) {
      lines.push(var_('', 'parameter', param));
    }
    /** @param {import('../site/dwarf.js').Scope} scope @param {string} where */
    const visit = (scope, where) => {
      scope.vars.forEach((v) => lines.push(var_(where, 'variable', v)));
      for (const inner of scope.scopes) {
        visit(inner, `${where} in ${inner.ranges.map(([low, high]) => `[${low}, ${high})`).join(' ')}`);
      }
    };
    visit(func.scope, '');
    // A static local is in the function's statics, not in a block.
    for (const v of func.statics) {
      lines.push(var_('', 'static', v));
    }
  }
  return lines.sort();
}

// The globals: every named variable at a fixed address.
/** @param {Map<number, Die>} dies */
function dumpedGlobals(dies) {
  return [...dies.values()]
    .filter((die) => die.tag === 'DW_TAG_variable' && /^DW_OP_addrx? /.test(die.attrs.DW_AT_location ?? '') && inherited(dies, die, 'DW_AT_name') !== undefined)
    .map((die) => `${qualified(dies, die)} ${place(die.attrs.DW_AT_location)} ${fileName(inherited(dies, die, 'DW_AT_decl_file'))}:${number(inherited(dies, die, 'DW_AT_decl_line'))}`)
    .sort();
}

// Every class's bases and members (not its static members) with their
// places, and its size.
/** @param {Map<number, Die>} dies */
function dumpedClasses(dies) {
  const lines = [];
  for (const die of dies.values()) {
    if (!/structure_type|class_type|union_type/.test(die.tag)) {
      continue;
    }
    const members = die.children
      .filter((child) => child.tag === 'DW_TAG_inheritance' || (child.tag === 'DW_TAG_member' && !child.attrs.DW_AT_declaration && !child.attrs.DW_AT_external))
      .sort((a, b) => Number(b.tag === 'DW_TAG_inheritance') - Number(a.tag === 'DW_TAG_inheritance'))
      .map((child) => {
        const name = child.tag === 'DW_TAG_inheritance' ? `base ${spelled(quoted(child.attrs.DW_AT_type))}` : quoted(child.attrs.DW_AT_name);
        const virtual = child.attrs.DW_AT_data_member_location?.match(/^DW_OP_dup, DW_OP_deref, DW_OP_constu (0x[0-9a-f]+), DW_OP_minus, DW_OP_deref, DW_OP_plus$/);
        if (virtual) {
          return `${name}@virtual ${-Number(virtual[1])}`;
        }
        const bits = number(child.attrs.DW_AT_data_member_location ?? '0') * 8 + (number(child.attrs.DW_AT_data_bit_offset) ?? 0);
        const size = number(child.attrs.DW_AT_bit_size);
        return size === null ? `${name}@${bits / 8}` : `${name}@bit ${bits}:${size}`;
      });
    lines.push(`${die.offset} ${qualified(dies, die)} (${number(die.attrs.DW_AT_byte_size)}) ${members.join(', ')}`);
  }
  return lines;
}

/** @param {import('../site/dwarf.js').DebugModel} model */
function modelClasses(model) {
  return [...model.types.values()]
    .filter((type) => type.kind === 'struct' || type.kind === 'class' || type.kind === 'union')
    .map((type) => {
      const members = type.members.map((member) => {
        const name = member.isBase ? `base ${member.name}` : member.name;
        if (member.offset === -1) {
          return `${name}@virtual ${member.vtableOffset}`;
        }
        return member.bitSize === undefined ? `${name}@${member.offset}` : `${name}@bit ${member.offset * 8 + member.bitOffset}:${member.bitSize}`;
      });
      return `${type.offset} ${type.name} (${type.size}) ${members.join(', ')}`;
    });
}

// The name of every type that a declaration uses, as dwarfdump writes it
// beside the reference.
/** @param {Map<number, Die>} dies */
function dumpedTypeNames(dies) {
  /** @type {Map<number, string>} */
  const names = new Map();
  for (const die of dies.values()) {
    const match = die.attrs.DW_AT_type?.match(/^(0x[0-9a-f]+) "(.*)"$/);
    if (match) {
      names.set(parseInt(match[1], 16), spelled(match[2]));
    }
  }
  return [...names].sort((a, b) => a[0] - b[0]).map(([offset, name]) => `${offset} ${name}`);
}

// ---------------------------------------------------------------------------

for (const {name, files, version} of CASES) {
  testIf(missing)(`${name}: the model has what llvm-dwarfdump reads`, async () => {
    const wasm = await build(files(), version);
    const path = join(folder, `${name.replace(/\W+/g, '_')}.wasm`);
    writeFileSync(path, wasm);
    const dump = (option) => execFileSync(DWARFDUMP, [option, path], {encoding: 'utf8', maxBuffer: 1 << 28});
    const dies = parseInfo(dump('--debug-info'));
    addresses = parseAddresses(dump('--debug-addr'));
    const model = readDwarf(wasm);

    assert.deepEqual(
      model.rows.map((row) => ({...row, file: wholePath(row.file)})),
      parseLines(dump('--debug-line')),
      'the line table',
    );
    assert.deepEqual(modelFunctions(model), dumpedFunctions(dies), 'the functions, their parameters and variables');
    const codes = [...dies.values()].filter((die) => die.tag === 'DW_TAG_subprogram' && die.attrs.DW_AT_low_pc !== undefined);
    assert.deepEqual(
      model.rows.map(({address}) => `${address} ${functionAt(model, address)?.qualifiedName ?? null}`),
      model.rows.map(({address}) => {
        const code = codes.find((die) => number(die.attrs.DW_AT_low_pc) <= address && address < number(die.attrs.DW_AT_high_pc));
        return `${address} ${code ? qualified(dies, code) : null}`;
      }),
      'the function at each row',
    );
    assert.deepEqual(
      model.globals.map((v) => `${v.qualifiedName} ${modelPlace(v.location)} ${wholePath(v.file)}:${v.line}`).sort(),
      dumpedGlobals(dies),
      'the globals',
    );
    assert.deepEqual(modelClasses(model), dumpedClasses(dies), 'the classes');
    const named = dumpedTypeNames(dies);
    assert.deepEqual(
      named.map((line) => `${line.split(' ')[0]} ${typeName(model, Number(line.split(' ')[0]))}`),
      named,
      'the types by name',
    );
  });
}

// The model's questions of the program of every kind: what is in scope on a
// line, the names and sizes of its types, its enumerations' values.
testIf(missing)('a declaration of every kind: what is in scope, and the types', async () => {
  const model = readDwarf(await build({'main.cpp': KINDS}, 4));
  const main = model.functions.find((func) => func.name === 'main');
  const inScope = (line) => {
    const row = model.rows.find((candidate) => candidate.line === line && candidate.isStmt);
    return varsInScopeAt(main, row.address).map((v) => `${v.name}: ${typeName(model, v.type)} (${sizeOf(model, v.type)})`);
  };
  const mains = ['counter: shapes::Counter (16)', 'flags: shapes::Flags (4)', 'number: shapes::Number (4)', 'derived: Derived (64)', 'total: int (4)'];
  assert.deepEqual(inScope(57), [...mains, 'i: int (4)', 'square: int (4)', 'extra: int (4)'], 'in the innermost block');
  assert.deepEqual(inScope(60), mains, 'after the loop');
  const global = (name) => model.globals.find((v) => v.qualifiedName === name);
  assert.deepEqual(
    ['table', 'counted', 'pick', 'shapes::Counter::made', 'calls'].map((name) => `${name}: ${typeName(model, global(name).type)} (${sizeOf(model, global(name).type)})`),
    ['table: int[4] (16)', 'counted: long (4)', 'pick: int (*)(int) (4)', 'shapes::Counter::made: int (4)', 'calls: int (4)'],
  );
  assert.deepEqual(model.functions.find((func) => func.name === 'next').statics.map((v) => v.name), ['calls']);
  const type = (name) => [...model.types.values()].find((candidate) => candidate.name === name);
  const derived = type('Derived');
  assert.deepEqual(
    derived.members.map((member) => `${member.name}: ${typeName(model, member.type)} (${sizeOf(model, member.type)})`),
    ['Base: Base (8)', 'b: double[2][3] (48)', 'name: const char * (4)'],
  );
  assert.deepEqual(type('shapes::Counter').members.map((member) => `${member.name}: ${typeName(model, member.type)}`), ['label: std::string', 'colour: shapes::Colour']);
  assert.deepEqual(type('shapes::Colour').enumerators, [{name: 'red', value: 1}, {name: 'green', value: 2}, {name: 'blue', value: 200}]);
  assert.deepEqual(type('shapes::Sign').enumerators, [{name: 'negative', value: -1}, {name: 'zero', value: 0}, {name: 'positive', value: 1}]);
  assert.deepEqual(
    type('shapes::Flags').members.map(({name, offset, bitSize, bitOffset}) => [name, offset, bitSize, bitOffset]),
    [['visible', 0, 1, 0], ['layer', 0, 5, 1], ['depth', 0, 10, 6], ['done', 2, undefined, undefined]],
  );
});
