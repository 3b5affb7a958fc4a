// The compiler for the lesson pages' Edit: @yowasp/clang's WebAssembly, its
// file system (pruned to what a lesson can use), the console layer built for
// it, the compiler's Worker, and binaryen for browsers without JSPI; each in
// a script under OUT/assets/compiler, loaded only when a learner asks for Edit.
//
//   node tools/build-compiler.mjs --console DIR --out DIR
import {mkdirSync, readdirSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {join, relative, resolve} from 'node:path';
import {binaryenScript, compilerWorkerScript} from './bundles.mjs';
import {CORE_MODULES, coreModule, packFiles, payloadScript, prunedResources, RESOURCES, sourceScript} from './compiler-assets.mjs';

// Which script carries what (the editor's COMPILER_ASSETS).
export const COMPILER_ASSETS = {
  scripts: ['compiler/compiler-worker.js', ...[...CORE_MODULES, RESOURCES, 'console'].map((name) => `compiler/${name}.js`)],
  asyncify: ['compiler/binaryen.js'],
  payloads: [...CORE_MODULES, RESOURCES, 'console'],
};

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`usage: build-compiler.mjs --console DIR --out DIR (missing ${name})`);
  }
  return resolve(process.argv[at + 1]);
}

function readTree(folder, base = folder, tree = {}) {
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      readTree(path, base, tree);
    } else {
      const file = relative(base, path).split('\\').join('/');
      tree[file] = /\.h$/.test(file) ? readFileSync(path, 'utf8') : new Uint8Array(readFileSync(path));
    }
  }
  return tree;
}

async function main() {
  const consoleDir = option('--console');
  const out = join(option('--out'), 'assets/compiler');
  mkdirSync(out, {recursive: true});
  const write = (name, text) => writeFileSync(join(out, name), text);
  write('compiler-worker.js', sourceScript('compiler-worker', await compilerWorkerScript()));
  write('binaryen.js', payloadScript('binaryen', Buffer.from(binaryenScript(), 'utf8')));
  for (const name of CORE_MODULES) {
    write(`${name}.js`, payloadScript(name, coreModule(name)));
  }
  write(`${RESOURCES}.js`, payloadScript(RESOURCES, prunedResources()));
  write('console.js', payloadScript('console', packFiles(readTree(consoleDir))));
  console.log(`compiler: ${out}`);
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(import.meta.filename)) {
  await main();
}
