// @ts-check
// Binaryen's asyncify pass: a program that can stop in the middle of a call
// to the page (a read, the key wait) and go on from there later, in any
// browser. Where the browser has JSPI (WebAssembly.Suspending), a program
// needs none of it; the lessons' own programs carry it so that they run
// everywhere, and a browser without JSPI gets it for an edited lesson too,
// made once the edited program first waits (asyncify-pass.js).
import {moduleShape, sections} from './wasm-code.js';

// The WebAssembly features that Clang's generic target uses.
function features(binaryen) {
  const f = binaryen.Features;
  return (
    f.MVP |
    f.MutableGlobals |
    f.SignExt |
    f.NontrappingFPToInt |
    f.BulkMemory |
    f.BulkMemoryOpt |
    f.Multivalue |
    f.ReferenceTypes |
    f.CallIndirectOverlong
  );
}

// The program `bytes`, able to stop at `imports` ("module.name"). With
// `optimize`, tidied first and after (-O1: the lessons' own programs:
// smaller than -Oz after the pass, in half the time, and code that runs
// about as fast as before the pass); without it (an edited program made
// able to wait in the page's background), as quick as the pass allows, a
// seventh of the time, its own code left as it made it (about as fast in
// WebKit, two thirds slower in V8 where it loops), and the program keeps
// its function names.
export function asyncify(binaryen, bytes, imports, {optimize = true} = {}) {
  const module = binaryen.readBinary(bytes);
  try {
    module.setFeatures(features(binaryen));
    binaryen.setOptimizeLevel(optimize ? 1 : 0);
    binaryen.setShrinkLevel(optimize ? 1 : 0);
    if (optimize) {
      module.optimize();
    }
    binaryen.clearPassArguments();
    binaryen.setPassArgument('asyncify-imports', imports.join(','));
    module.runPasses(['asyncify']);
    const made = module.emitBinary();
    // Binaryen writes no names. The pass alone moves no function (what it
    // adds comes after them), so the program's own names still hold: put
    // back, for what reads them (a pure virtual function called,
    // wasi-host.js; an engine's call stacks).
    const names = optimize ? undefined : sections(bytes).find((s) => s.id === 0 && s.name === 'name');
    if (!names || !sameFunctions(bytes, made)) {
      return made;
    }
    const out = new Uint8Array(made.length + names.end - names.headerStart);
    out.set(made);
    out.set(bytes.subarray(names.headerStart, names.end), made.length);
    return out;
  } finally {
    binaryen.clearPassArguments();
    module.dispose();
  }
}

// Whether `after` has `before`'s imported functions in their order, and at
// least its defined functions, each with as many parameters: then `before`'s
// function names hold for `after`.
function sameFunctions(before, after) {
  const a = moduleShape(before, sections(before));
  const b = moduleShape(after, sections(after));
  return a.importedFunctions.join() === b.importedFunctions.join() && b.functionParams.length >= a.functionParams.length && a.functionParams.every((n, i) => b.functionParams[i] === n);
}
