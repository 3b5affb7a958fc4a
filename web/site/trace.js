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
import {lineAt, lineTable} from './lines.js';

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

// A stack's WebAssembly frames only, innermost first, as "N:OFFSET" (hex)
// separated by spaces: what the Worker sends the page for each write. Empty
// where the engine writes no offsets (WebKit).
export function compactStack(stack) {
  let frames = '';
  for (const match of String(stack ?? '').matchAll(/wasm-function\[(\d+)\]:0x([0-9a-f]+)/gi)) {
    frames += (frames ? ' ' : '') + match[1] + ':' + match[2];
  }
  return frames;
}

// The functions' names of a module (its "name" section), by index.
export function functionNames(bytes) {
  const names = new Map();
  const decoder = new TextDecoder();
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8;
  const uleb = () => {
    let value = 0;
    let shift = 0;
    let byte;
    do {
      byte = view.getUint8(at++);
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return value;
  };
  while (at < bytes.length) {
    const id = view.getUint8(at++);
    const size = uleb();
    const end = at + size;
    if (id === 0) {
      const length = uleb();
      const name = decoder.decode(bytes.subarray(at, at + length));
      at += length;
      while (name === 'name' && at < end) {
        const kind = view.getUint8(at++);
        const subsectionEnd = uleb() + at;
        if (kind === 1) {
          for (let count = uleb(); count > 0; --count) {
            const index = uleb();
            const nameLength = uleb();
            names.set(index, decoder.decode(bytes.subarray(at, at + nameLength)));
            at += nameLength;
          }
        }
        at = subsectionEnd;
      }
    }
    at = end;
  }
  return names;
}

// What a traced module's stacks are read with: its line table and its
// functions' names.
export function traceTables(bytes) {
  return {lines: lineTable(bytes), names: functionNames(bytes)};
}

// The chain of lines of the learner's code that a compact stack went
// through, innermost first: [{file, line, function}] (the function that
// line is in, as the name section has it: "Dortgen::~Dortgen()"). The
// first is the statement that wrote; the last, in main.
export function chainOf(tables, frames) {
  const chain = [];
  if (!tables || !frames) {
    return chain;
  }
  for (const frame of frames.split(' ')) {
    const [index, offset] = frame.split(':');
    const where = lineAt(tables.lines, parseInt(offset, 16));
    if (where !== null) {
      chain.push({...where, function: tables.names.get(Number(index)) ?? ''});
    }
  }
  return chain;
}
