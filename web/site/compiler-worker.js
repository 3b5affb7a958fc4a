// @ts-check
// The compiler's Worker: @yowasp/clang (Clang and LLD as WebAssembly) with
// the command lines of toolchain.js, the same that built the lesson's own
// program, so an unedited lesson becomes the same program here. It lives
// while the page does; a compile never runs on the page's thread.
//
// What the page and the Worker say to each other: messages.js
// (PageToCompiler, CompilerToPage). A traced build's answer is followed,
// while the program already runs, by what Trace's timeline reads of the
// lesson's classes from the compiler's syntax tree.
import {served} from './fetch-shim.js';
import {runLLVM, prepareLLVM, Exit} from '@yowasp/clang';
import {letGo, unpackBytes, unpackFiles} from './payload.js';
import {lineTable} from './lines.js';
import {stacksGivePlaces, withPlaces} from './where-build.js';
import {buildStepping} from './step-build.js';
import {buildTraced} from './trace-build.js';
import {toolchain} from './toolchain.js';

/** @typedef {import('./messages.js').PageToCompiler} PageToCompiler */
/** @typedef {import('./messages.js').CompilerToPage} CompilerToPage */
/** @typedef {import('./messages.js').CompilerBuild} CompilerBuild */

/** @param {CompilerToPage} message @param {Transferable[]} transfer */
const post = (message, transfer = []) => self.postMessage(message, transfer);

let consoleTree = null;

// The payloads (gzip) are unpacked one at a time, each let go of once
// used: the compiler's modules first, each into a buffer of its size and
// compiled from it, then its file system and the console layer. Their
// memory is freed at once (letGo), not left to the garbage collector: a
// module's bytes as soon as its compile has begun, which copies them.
async function load(assets) {
  const names = Object.keys(assets).sort((a, b) => Number(b.endsWith('.wasm')) - Number(a.endsWith('.wasm')));
  for (const name of names) {
    const bytes = assets[name];
    delete assets[name];
    const unpacked = await unpackBytes(bytes);
    letGo(bytes);
    if (name === 'console') {
      consoleTree = unpackFiles(unpacked);
    } else if (name.endsWith('.wasm')) {
      const compiling = WebAssembly.compile(unpacked);
      letGo(unpacked);
      served.set(name, await compiling);
    } else {
      served.set(name, unpacked);
    }
  }
  // With no command, the compiler only loads: its modules and its file
  // system taken from `served`, ready for the first build.
  await runLLVM(null, {}, {fetchProgress() {}});
  served.clear();
}

// The syntax trees that Trace's build reads.
const dump = toolchain.dumperOver(runLLVM, Exit);

// The tools' instances for the next build (a compile and a link), made
// while the learner reads or edits, so that a build does not wait for them.
const SPARE_INSTANCES = 2;

// One build at a time, in the order asked: a build that a newer one has
// replaced before it began is not made.
let latest = 0;
let builds = Promise.resolve();

// The program as the linker made it: where the engine has no JSPI, the
// page runs it again from its start at its first wait (wasi-host.js), and
// makes it able to wait only then, in a Worker of its own
// (asyncify-pass.js). Its line tables say where a fault happened.
// `traced`: Trace's build (trace-build.js's buildTraced).
/** @param {CompilerBuild} build */
// `stepped`: Step's build (step-build.js's buildStepping), with its plan
// and debug information.
async function build({id, files, traced = false, stepped = false, facts = false}) {
  if (id !== latest) {
    return; // Run again asked for a newer one while this one waited
  }
  let messages = '';
  const run = toolchain.runnerOver(runLLVM, Exit, (text) => {
    messages = toolchain.plainMessages(messages + text);
  });
  try {
    let wasm;
    let details = null;
    let step = null;
    if (traced) {
      ({wasm, details} = await buildTraced(run, dump, consoleTree, files, {}, {facts}));
    } else if (stepped) {
      const made = await buildStepping(run, consoleTree, files);
      wasm = made.wasm;
      step = {plan: made.plan, debug: made.debug};
    } else {
      wasm = await toolchain.buildProgram(run, consoleTree, files, {lines: true});
    }
    const lines = stepped ? null : lineTable(wasm);
    // Where the engine's call stacks give no places, the program keeps
    // its own (the line table stays the one made before).
    if (lines !== null && !stacksGivePlaces()) {
      wasm = withPlaces(wasm, lines);
    }
    post({type: 'built', id, wasm, lines, messages, traced, step}, [wasm.buffer]);
    if (details) {
      prepareLLVM(SPARE_INSTANCES);
      let model = null;
      if (id === latest) {
        model = await details().catch(() => null);
      }
      post({type: 'model', id, model});
    }
  } catch (error) {
    if (error instanceof toolchain.ToolFailed && !error.crashed) {
      post({type: 'failed', id, messages});
    } else {
      post({type: 'crashed', id, message: String(error?.message ?? error), messages});
    }
  }
  prepareLLVM(SPARE_INSTANCES);
}

self.onmessage = async (/** @type {MessageEvent<PageToCompiler>} */ {data}) => {
  if (data.type === 'load') {
    try {
      await load(data.assets);
      prepareLLVM(SPARE_INSTANCES);
      post({type: 'ready'});
    } catch (error) {
      post({type: 'crashed', message: String(error?.message ?? error)});
    }
  } else if (data.type === 'build') {
    latest = data.id;
    builds = builds.then(() => build(data));
  }
};
