// @ts-check
// Binaryen's asyncify pass: a program that can stop in the middle of a call
// to the page (a read, the key wait) and go on from there later, in any
// browser. Where the browser has JSPI (WebAssembly.Suspending), a program
// needs none of it; the lessons' own programs carry it so that they run
// everywhere, and a browser without JSPI gets it for an edited lesson too.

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
// `optimize`, tidied first (the lessons' own programs: -O1 there makes them
// smaller than -Oz after the pass, in half the time); without it, as quick
// as the pass allows (an edited lesson).
export function asyncify(binaryen, bytes, imports, {optimize = true} = {}) {
  const module = binaryen.readBinary(bytes);
  try {
    module.setFeatures(features(binaryen));
    if (optimize) {
      binaryen.setOptimizeLevel(1);
      binaryen.setShrinkLevel(1);
      module.optimize();
    }
    binaryen.setPassArgument('asyncify-imports', imports.join(','));
    module.runPasses(['asyncify']);
    return module.emitBinary();
  } finally {
    module.dispose();
  }
}
