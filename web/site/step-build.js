// @ts-check
// Step's build: the lesson compiled as Run compiles it, with full debug
// information, and then a probe put at the start of every line of the
// lesson's own functions. A probe calls the program's import console.step
// with its number and the function's frame base (where its locals are in
// memory), so the page knows which line is about to run, in which call,
// and can read every variable there. Probes also mark each call's entry
// and return, each `new` of the lesson's code with the block it returned
// and each `delete` with the block it is given.
//
// The probes only call a function the program already imports: the build
// links console/step_wasi.cpp, which declares console.step and uses it
// once, so that the linker keeps it. No function's index changes, and the
// line tables are read before the code moves (and then dropped, stale).
// This module runs where the program is built: at the site's build
// (Node.js) and in the compiler's Worker for an edit.
import {readDwarf, sizeOf, typeName} from './dwarf.js';
import {bodies, functionNames, instructions, localCount, moduleShape, rewrite, sections, sleb, uleb} from './wasm-code.js';
import {toolchain} from './toolchain.js';

/** @typedef {import('./dwarf.js').DebugModel} DebugModel */
/** @typedef {import('./dwarf.js').Func} Func */
/** @typedef {import('./dwarf.js').Var} Var */

// What a probe marks. `entry`: a call begins (the frame base is not set
// yet: the probe gives the stack pointer); `line`: a line is about to run;
// `leave`: the call returns; `new`: a `new` of the lesson's code returned a
// block; `delete`: a block is given to `delete`.
/** @typedef {'entry' | 'line' | 'leave' | 'new' | 'delete'} ProbeKind */

/** A probe; `array`: a `new` of an array (new[]), whose block is its elements.
 * @typedef {{kind: ProbeKind, fn: number, address: number, file: string, line: number, array?: boolean}} Probe */

/** A variable's slot in its frame: its offset from the frame base, its
 *  size, whether it starts unset (a local, not a parameter), whether it is
 *  a std::string, whose text may be in a block of its own (the version of
 *  libc++'s layout, else 0), and for a reference the size of what it
 *  refers to (else 0).
 * @typedef {{offset: number, size: number, unset: boolean, text: number, referred: number}} Slot */

/** A function of the lesson's as the recorder sees it.
 * @typedef {{name: string, file: string, line: number, slots: Slot[]}} PlanFunction */

/** @typedef {{probes: Probe[], functions: PlanFunction[], globals: [number, number][], sentinel: number, stringLayout: number}} StepPlan */

/** What the page reads to draw a step (step-state.js): the types, and for
 *  each function of the plan (the same index) its variables and scopes,
 *  and the lesson's globals.
 * @typedef {{types: import('./dwarf.js').Type[], functions: Func[], globals: Var[]}} StepDebug */

// The byte a local's slot is filled with when its call begins, and a new
// block when `new` returns it: a value still made of these bytes was never
// set. (An int of them reads -606348325, which a lesson does not write.)
export const SENTINEL = 0xdb;

// The most bytes one variable's slot is watched for, so that a huge local
// array does not make every step copy it.
const SLOT_LIMIT = 4096;

/** A file of the learner's, as the line tables name it ("main.cpp").
 * @param {string | null | undefined} path */
export function learnersFile(path) {
  const name = (path ?? '').replace(/^(\.\/)+/, '').replace(/^\/(?=[^/]*$)/, '');
  return name !== '' && !name.startsWith('/') && !name.startsWith('console/') && !name.startsWith('<');
}

/** The plain file name of a path as the line tables give it.
 * @param {string} path */
export function fileName(path) {
  return path.replace(/^(\.\/)+/, '').replace(/^\/(?=[^/]*$)/, '');
}

const NEW_NAMES = new Set(['operator new(unsigned long)', 'operator new[](unsigned long)']);
const DELETE_NAMES = new Map([
  ['operator delete(void*)', 1],
  ['operator delete[](void*)', 1],
  ['operator delete(void*, unsigned long)', 2],
  ['operator delete[](void*, unsigned long)', 2],
]);

/** For a reference, the size of what it refers to (watched too: a
 *  temporary bound to a const reference is no variable of its own); else 0.
 * @param {DebugModel} model @param {number | null} type */
function referredSize(model, type) {
  let t = type === null ? undefined : model.types.get(type);
  for (let depth = 0; t && depth < 16 && ['typedef', 'const', 'volatile'].includes(t.kind); depth++) {
    t = t.target === null ? undefined : model.types.get(t.target);
  }
  if (!t || (t.kind !== 'reference' && t.kind !== 'rvalue_reference')) {
    return 0;
  }
  return Math.min(SLOT_LIMIT, sizeOf(model, t.target) ?? 0);
}

/** Whether a variable's type is std::string (through const and typedefs).
 * @param {DebugModel} model @param {number | null} type */
function isString(model, type) {
  return /^(const )?std::string( const)?$/.test(typeName(model, type));
}


/** The version of libc++'s string layout in a module: 2 where its names
 *  are in std::__2. @param {DebugModel} model */
export function stringLayout(model) {
  for (const type of model.types.values()) {
    if (type.name?.startsWith('std::__2::basic_string<')) {
      return 2;
    }
  }
  return 1;
}

/** Every variable of a function, its parameters first.
 * @param {Func} fn @returns {Var[]} */
export function allVariables(fn) {
  /** @type {Var[]} */
  const found = [...fn.params];
  const visit = (/** @type {import('./dwarf.js').Scope} */ scope) => {
    found.push(...scope.vars);
    scope.scopes.forEach(visit);
  };
  visit(fn.scope);
  return found;
}

/**
 * The probes of a linked module with its debug information, and the module
 * with them in it.
 * @param {Uint8Array} wasm
 * @returns {{wasm: Uint8Array, plan: StepPlan, debug: StepDebug}}
 */
export function instrument(wasm) {
  const model = readDwarf(wasm);
  const all = sections(wasm);
  const code = /** @type {import('./wasm-code.js').Section} */ (all.find((s) => s.id === 10));
  const shape = moduleShape(wasm, all);
  const names = functionNames(wasm, all);
  const step = shape.importedFunctions.indexOf('console.step');
  const stackPointer = shape.exportedGlobals.get('__stack_pointer');
  if (step < 0 || stackPointer === undefined) {
    throw new Error('a stepping build without console.step or the stack pointer');
  }
  const byLocals = new Map(bodies(wasm, code).map((body) => [body.locals - code.start, body]));
  /** @type {Probe[]} */
  const probes = [];
  /** @type {PlanFunction[]} */
  const functions = [];
  /** @type {Func[]} */
  const debugFunctions = [];
  /** @type {import('./wasm-code.js').BodyEdit[]} */
  const edits = [];
  const rows = model.rows.filter((row) => row.isStmt && !row.endSequence && row.line > 0 && learnersFile(row.file)).sort((a, b) => a.address - b.address);
  for (const fn of model.functions) {
    const body = byLocals.get(fn.lowPc);
    const own = rows.filter((row) => row.address >= fn.lowPc && row.address < fn.highPc);
    // A function the compiler made (a global's initialiser) has no file of
    // its own: its rows say whose it is.
    const file = fn.file ?? own[0]?.file ?? null;
    if (!body || !learnersFile(file) || fn.frameBase === null || fn.frameBase.kind === 'operand') {
      continue;
    }
    let list;
    try {
      list = instructions(wasm, body);
    } catch {
      continue; // an instruction this reader does not know: the function runs as it is
    }
    // Where each instruction starts, but an `end`'s: a row there marks no
    // code of its line (a loop's way out, given the line of a `break`).
    const starts = new Set(list.filter(([, op]) => op !== 0x0b).map(([offset]) => offset));
    const index = functions.length;
    const slots = allVariables(fn)
      .filter((v) => v.location?.kind === 'fbreg')
      .map((v) => ({offset: /** @type {{offset: number}} */ (v.location).offset, size: Math.min(SLOT_LIMIT, sizeOf(model, v.type) ?? 0), unset: !fn.params.includes(v), text: isString(model, v.type) ? stringLayout(model) : 0, referred: referredSize(model, v.type)}))
      .filter((slot) => slot.size > 0);
    functions.push({name: fn.qualifiedName || fn.name || 'a global’s initialiser', file: fileName(file ?? ''), line: fn.line ?? own[0]?.line ?? 0, slots});
    debugFunctions.push(fn);
    /** @type {Map<number, number[]>} */
    const inserts = new Map();
    const add = (/** @type {number} */ offset, /** @type {number[]} */ bytes) => inserts.set(offset, [...(inserts.get(offset) ?? []), ...bytes]);
    const probe = (/** @type {ProbeKind} */ kind, /** @type {number} */ address, /** @type {number} */ line) => {
      probes.push({kind, fn: index, address, file: fileName(file ?? ''), line});
      return sleb(probes.length - 1);
    };
    const frameBase = fn.frameBase.kind === 'local' ? [0x20, ...uleb(fn.frameBase.index)] : [0x23, ...uleb(fn.frameBase.index)];
    const sp = [0x23, ...uleb(stackPointer)];
    const call = [0x10, ...uleb(step)];
    add(body.code, [0x41, ...probe('entry', fn.lowPc, fn.line ?? own[0]?.line ?? 0), ...sp, ...call]);
    // The line of the last row at or before an offset of the body.
    let seen = 0;
    let current = fn.line ?? 0;
    const lineAt = (/** @type {number} */ offset) => {
      while (seen < own.length && own[seen].address <= offset - code.start) {
        current = own[seen++].line;
      }
      return current;
    };
    // The rows before the prologue's end run before the frame base is set.
    const prologueEnd = own.find((row) => row.prologueEnd)?.address ?? fn.lowPc;
    for (const row of own) {
      const offset = code.start + row.address;
      // (A row of the line just probed gets its probe too: the one before
      // it may run before the frame base is set, which the recorder skips.)
      if (row.address < prologueEnd || row.address <= fn.lowPc || row.address >= fn.highPc || !starts.has(offset)) {
        continue;
      }
      add(offset, [0x41, ...probe('line', row.address, row.line), ...frameBase, ...call]);
    }
    const scratch = shape.functionParams[body.index] + localCount(wasm, body);
    let extraLocals = 0;
    for (const [at, [offset, op, callee]] of list.entries()) {
      const line = lineAt(offset);
      if (op === 0x0f) {
        add(offset, [0x41, ...probe('leave', offset - code.start, line), ...sp, ...call]);
      } else if (op === 0x10 && NEW_NAMES.has(names.get(callee) ?? '')) {
        // After the call: the block is on the stack; keep it, tell it.
        extraLocals = Math.max(extraLocals, 1);
        // (the linker writes a call's index padded to five bytes)
        const next = list[at + 1]?.[0] ?? body.end - 1;
        const id = probe('new', offset - code.start, line);
        if ((names.get(callee) ?? '').startsWith('operator new[]')) {
          probes[probes.length - 1].array = true;
        }
        add(next, [0x22, ...uleb(scratch), 0x41, ...id, 0x20, ...uleb(scratch), ...call]);
      } else if (op === 0x10 && DELETE_NAMES.has(names.get(callee) ?? '')) {
        extraLocals = 2;
        const probeId = probe('delete', offset - code.start, line);
        if (DELETE_NAMES.get(names.get(callee) ?? '') === 1) {
          add(offset, [0x22, ...uleb(scratch), 0x41, ...probeId, 0x20, ...uleb(scratch), ...call]);
        } else {
          add(offset, [0x21, ...uleb(scratch + 1), 0x22, ...uleb(scratch), 0x41, ...probeId, 0x20, ...uleb(scratch), ...call, 0x20, ...uleb(scratch + 1)]);
        }
      }
    }
    const last = body.end - 1;
    if (wasm[last] === 0x0b) {
      add(last, [0x41, ...probe('leave', last - code.start, lineAt(last)), ...sp, ...call]);
    }
    edits.push({body, inserts, extraLocals});
  }
  const learnersGlobals = model.globals.filter((v) => learnersFile(v.file) && v.location?.kind === 'addr');
  const globals = /** @type {[number, number][]} */ (
    learnersGlobals
      .map((v) => [/** @type {{address: number}} */ (v.location).address, Math.min(SLOT_LIMIT, sizeOf(model, v.type) ?? 0)])
      .filter(([, size]) => size > 0)
  );
  // Its custom sections go: the debug information, read already and stale
  // once the code has moved, and the functions' names, which Step never shows.
  const out = rewrite(wasm, edits, () => true);
  const debug = {types: [...model.types.values()], functions: debugFunctions, globals: learnersGlobals};
  return {wasm: out, plan: {probes, functions, globals, sentinel: SENTINEL, stringLayout: stringLayout(model)}, debug};
}

/**
 * A lesson's files built for Step: toolchain.js's buildProgram with full
 * debug information (`stepped`), then instrument.
 * @param {(args: string[], files: Record<string, Uint8Array | string>) => Promise<Record<string, Uint8Array | string>>} run
 * @param {Record<string, Uint8Array | string>} tree
 * @param {Record<string, string>} files
 */
export async function buildStepping(run, tree, files) {
  const wasm = /** @type {Uint8Array} */ (await toolchain.buildProgram(run, tree, files, {stepped: true}));
  return instrument(wasm);
}
