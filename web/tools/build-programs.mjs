// @ts-check
// Builds the lessons' own programs for the site with the page's toolchain:
// first what every program shares (the console layer's objects and the
// precompiled header), then each lesson, compiled and linked exactly as the
// page does it, and made able to run in every browser by the asyncify pass.
//
//   node tools/build-programs.mjs --console DIR
//       the console layer's objects and the precompiled header, into DIR
//   node tools/build-programs.mjs --console DIR --out DIR SUBSYSTEM/PROGRAM...
//       each program, into OUT/PROGRAM.wasm, and its traced build (the
//       page's Trace: trace-build.js's buildTraced, with toolchain.js's
//       tracedCompile and tracedLink) into OUT/PROGRAM.trace.wasm, as the
//       linker made it, with what Trace's timeline reads of the lesson's
//       classes in OUT/PROGRAM.trace.json; and its stepping build (the
//       page's Step: step-build.js's buildStepping) into OUT/PROGRAM.step.wasm,
//       with its probes and debug information in OUT/PROGRAM.step.json
import {mkdirSync, writeFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {lessonSources} from './lessons.mjs';
import {asyncify, buildConsole, makeDumper, makeRunner, readTree, toolchain} from './toolchain.mjs';
import {buildStepping} from '../site/step-build.js';
import {buildTraced} from '../site/trace-build.js';

function option(name) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? resolve(process.argv[at + 1]) : null;
}

function writeTree(folder, tree) {
  for (const [path, content] of Object.entries(tree)) {
    mkdirSync(dirname(join(folder, path)), {recursive: true});
    writeFileSync(join(folder, path), content);
  }
}

const consoleDir = option('--console');
const out = option('--out');
const programs = process.argv.slice(2).filter((argument, i, all) => !argument.startsWith('--') && !all[i - 1]?.startsWith('--'));
if (consoleDir === null) {
  throw new Error('usage: build-programs.mjs --console DIR [--out DIR SUBSYSTEM/PROGRAM...]');
}

const run = await makeRunner();
if (out === null) {
  writeTree(consoleDir, await buildConsole(run));
  console.log(`console layer and precompiled header: ${consoleDir}`);
} else {
  const {default: binaryen} = await import('binaryen');
  const tree = readTree(consoleDir);
  const dump = await makeDumper();
  mkdirSync(out, {recursive: true});
  for (const program of programs) {
    const [subsystem, name] = program.split('/');
    const files = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
    const wasm = await toolchain.buildProgram(run, tree, files);
    const runnable = asyncify(binaryen, wasm, toolchain.SUSPENDING_IMPORTS);
    writeFileSync(join(out, `${name}.wasm`), runnable);
    const {wasm: traced, details} = await buildTraced(run, dump, tree, files);
    writeFileSync(join(out, `${name}.trace.wasm`), traced);
    writeFileSync(join(out, `${name}.trace.json`), JSON.stringify(await details()));
    const stepping = await buildStepping(run, tree, files);
    writeFileSync(join(out, `${name}.step.wasm`), stepping.wasm);
    writeFileSync(join(out, `${name}.step.json`), JSON.stringify({plan: stepping.plan, debug: stepping.debug}));
    console.log(`${name}: ${runnable.length} bytes (traced: ${traced.length}, stepping: ${stepping.wasm.length})`);
  }
}
