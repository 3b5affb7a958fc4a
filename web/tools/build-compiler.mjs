// @ts-check
// The compiler for the lesson pages' Edit: @yowasp/clang's WebAssembly, its
// file system (pruned to what a lesson can use), the console layer built for
// it, and the compiler's Worker; each in a script under OUT/assets/compiler,
// loaded only when a learner asks for Edit.
//
//   node tools/build-compiler.mjs --console DIR --out DIR
import {mkdirSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {asyncifyWorkerScript, binaryenScript, compilerWorkerScript} from './bundles.mjs';
import {commentPayloadScript, CORE_MODULES, coreModule, packFiles, prunedResources, RESOURCES, sourceScript} from './compiler-assets.mjs';
import {readTree} from './toolchain.mjs';

// Which script carries what (the editor's COMPILER_ASSETS); `withoutJspi`:
// the scripts loaded too where the page has no JSPI, for the asyncify pass
// of an edited program: binaryen (a payload) and the pass's own Worker.
export const COMPILER_ASSETS = {
  scripts: ['compiler/compiler-worker.js', ...[...CORE_MODULES, RESOURCES, 'console'].map((name) => `compiler/${name}.js`)],
  payloads: [...CORE_MODULES, RESOURCES, 'console'],
  withoutJspi: ['compiler/binaryen.js', 'compiler/asyncify-worker.js'],
};

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`usage: build-compiler.mjs --console DIR --out DIR (missing ${name})`);
  }
  return resolve(process.argv[at + 1]);
}

// The console layer's tree, its headers as text (the learner's program
// includes them).
function consoleTree(folder) {
  const decoder = new TextDecoder();
  return Object.fromEntries(Object.entries(readTree(folder)).map(([file, bytes]) => [file, /\.h$/.test(file) ? decoder.decode(bytes) : bytes]));
}

async function main() {
  const consoleDir = option('--console');
  const out = join(option('--out'), 'assets/compiler');
  mkdirSync(out, {recursive: true});
  const write = (name, text) => writeFileSync(join(out, name), text);
  write('compiler-worker.js', sourceScript('compiler-worker', await compilerWorkerScript()));
  for (const name of CORE_MODULES) {
    write(`${name}.js`, commentPayloadScript(name, coreModule(name)));
  }
  write(`${RESOURCES}.js`, commentPayloadScript(RESOURCES, prunedResources()));
  write('console.js', commentPayloadScript('console', packFiles(consoleTree(consoleDir))));
  write('binaryen.js', commentPayloadScript('binaryen', Buffer.from(binaryenScript())));
  write('asyncify-worker.js', sourceScript('asyncify-worker', await asyncifyWorkerScript()));
  console.log(`compiler: ${out}`);
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) {
  await main();
}
