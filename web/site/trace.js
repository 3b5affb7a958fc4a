// @ts-check
// Trace: which lines of the learner's code wrote each piece of a program's
// output. A traced build (toolchain.js: tracedCompile, tracedLink) keeps its
// line tables and its functions' names; at each write, the call stack is
// taken in the fd_write import (captureStack), each WebAssembly frame as
// "wasm-function[N]:0xOFFSET" with N the function's index and OFFSET its
// place in the module, and later, when the page shows it, looked up in the
// line tables (chainOf): the statement that wrote it, the function it is in,
// and each caller down to main, the C and C++ libraries' frames and the
// console layer's left out. A destructor run at a closing brace or at a
// delete is a frame of its own, called at that line.
//
// No DOM here: the program's Worker takes the stacks, the page reads them
// (trace-view.js draws them).
import {functionNames, lineAt, lineTable} from './lines.js';

// Frames enough to reach main from the deepest write of a lesson: about 13
// of the library's come before the first of the learner's.
export const STACK_FRAMES = 100;

// The call stack here, as the engine writes it. (Error.stackTraceLimit is
// V8's; other engines keep their own depth.)
export function captureStack() {
  const limit = Error.stackTraceLimit;
  Error.stackTraceLimit = STACK_FRAMES;
  const stack = new Error().stack;
  Error.stackTraceLimit = limit;
  return stack;
}

// A stack's WebAssembly frames only, innermost first: [function index,
// module offset] each. None where the engine writes no offsets (WebKit).
export function stackFrames(stack) {
  const frames = [];
  for (const match of String(stack ?? '').matchAll(/wasm-function\[(\d+)\]:0x([0-9a-f]+)/gi)) {
    frames.push([Number(match[1]), parseInt(match[2], 16)]);
  }
  return frames;
}

// The same as "N:OFFSET" (hex) separated by spaces: what the Worker sends
// the page for each write. Empty where the engine writes no offsets.
export function compactStack(stack) {
  return stackFrames(stack)
    .map(([index, offset]) => `${index}:${offset.toString(16)}`)
    .join(' ');
}

// What a traced module's stacks are read with: its line table (`lines`,
// when the compiler's Worker read it already) and its functions' names.
export function traceTables(bytes, lines = null) {
  return {lines: lines ?? lineTable(bytes), names: functionNames(bytes)};
}

// Functions the compiler writes itself, with no line of the learner's of
// their own: the making of the globals before main and their destruction
// after it (__cxx_global_var_init, _GLOBAL__sub_I_main.cpp,
// __cxx_global_array_dtor, each maybe with a number), and the like. They
// are no place and no caller of the learner's; a line 0 is code the compiler
// wrote inside a function of the learner's.
const COMPILER_MADE = /^(__cxx_global_var_init|__cxx_global_array_dtor|_GLOBAL__(sub_)?[ID]_|__dtor_|__tls_init|__wasm_call_ctors|__static_initialization_and_destruction|__tcf_)/;

export function compilerMade(name) {
  return typeof name === 'string' && COMPILER_MADE.test(name);
}

// One frame (function index, module offset) in the learner's code: {file,
// line, column, function}, or null in the libraries' code.
export function frameAt(tables, index, offset) {
  const where = tables.lines ? lineAt(tables.lines, offset) : null;
  return where === null ? null : {...where, function: tables.names[index] ?? ''};
}

// The chain of lines of the learner's code that a compact stack went
// through, innermost first: [{file, line, function}] (the function that
// line is in, as the name section has it: "Dortgen::~Dortgen()"). The
// first is the statement that wrote; the last, in main (or, before main
// and after it, the outermost of the learner's own functions). The
// compiler's own frames are left out (compilerMade).
export function chainOf(tables, frames) {
  const chain = [];
  if (!tables || !frames) {
    return chain;
  }
  for (const frame of frames.split(' ')) {
    const [index, offset] = frame.split(':');
    const where = frameAt(tables, Number(index), parseInt(offset, 16));
    if (where !== null && where.line > 0 && !compilerMade(where.function)) {
      chain.push(where);
    }
  }
  return chain;
}
