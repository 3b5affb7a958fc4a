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
//
// The same script is the Worker that reads those syntax trees while the
// compiler builds, on another core (a trees' Worker, one for each traced
// build, ended once its build's model is made; the next waits for the next
// traced build, with its files but no instance of the compiler): the page
// starts it and gives each of the two one end of a channel
// (TreesToCompiler, CompilerToTrees), over which the compiler hands it its
// file system and then the learner's files. Its modules, compiled, come
// from the page, which the compiler gave them as it loaded: Chromium does
// not carry a WebAssembly.Module over a channel between two Workers (the
// message is lost, as one that cannot be read), while from a Worker to the
// page and from the page to a Worker every engine does.
import {served} from './fetch-shim.js';
import {runLLVM, prepareLLVM, resourcesOfLLVM, provideLLVM, Exit} from '@yowasp/clang';
import {letGo, packFiles, unpackBytes, unpackFiles} from './payload.js';
import {lineTable} from './lines.js';
import {stacksGivePlaces, withPlaces} from './where-build.js';
import {buildStepping} from './step-build.js';
import {buildTraced, readTrees} from './trace-build.js';
import {quickModel} from './trace-classes.js';
import {toolchain} from './toolchain.js';

/** @typedef {import('./messages.js').PageToCompiler} PageToCompiler */
/** @typedef {import('./messages.js').CompilerToPage} CompilerToPage */
/** @typedef {import('./messages.js').CompilerBuild} CompilerBuild */
/** @typedef {import('./messages.js').CompilerToTrees} CompilerToTrees */
/** @typedef {import('./messages.js').TreesToCompiler} TreesToCompiler */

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

// A trees' Worker that has said nothing for this long, once the build is
// made and waits for it, is given up on: the trees are read here instead
// (as late as they were before a Worker read them). It speaks as it
// starts and then every HEARD_MS of the syntax tree's output (toolchain.js's
// dumperOver); the longest it is silent is cc1 reading the code before its
// first output, under a second for a lesson with the precompiled header (or
// precompiling a preamble of more headers, about as long, which it says
// before and after).
const QUIET_MS = 5000;

// The trees' Worker that the next traced build is to use (the compiler's
// end of its channel), given its kit already or about to be; and those of
// builds that the page saw fail (the build's id).
let spareTrees = null;
const lostTrees = new Set();

// The files that cc1 reads for a syntax tree, packed in one buffer: the
// compiler's headers (not its libraries) and the console layer's, with the
// precompiled header. Some 22 MB, copied once here and handed over, for as
// long as the trees' Worker lives: given to it while the compiler has
// nothing else to do (the copy takes 10 to 30 ms), before the traced build
// that uses it.
function treeKit() {
  const kit = {};
  for (const [path, content] of Object.entries(toolchain.flatten(resourcesOfLLVM()?.filesystem ?? {}))) {
    if (!path.startsWith('usr/lib/')) {
      kit[path] = content;
    }
  }
  for (const [path, content] of Object.entries(consoleTree)) {
    if (!path.startsWith('obj/')) {
      kit[path] = content;
    }
  }
  return packFiles(kit);
}

/** @param {MessagePort} port */
function giveKit(port) {
  try {
    const kit = treeKit();
    /** @type {CompilerToTrees} */
    const message = {type: 'kit', kit};
    port.postMessage(message, [kit.buffer]);
  } catch {
    // Not handed over: the Worker, asked to read, answers that it cannot.
  }
}

// A tree kit's files again: the compiler's file system ({usr}) and the
// console layer's files.
function unpackTreeKit(kit) {
  const filesystem = {};
  const tree = {};
  for (const [path, content] of Object.entries(unpackFiles(kit))) {
    (path.startsWith('usr/') ? filesystem : tree)[path] = content;
  }
  return {filesystem: toolchain.nest(filesystem), tree};
}

// What buildTraced's `elsewhere` is with a trees' Worker at the other end
// of `port`: the learner's files are sent at once, and the trees waited
// for once the build is made.
/** @param {MessagePort} port @param {number} id */
function treesOver(port, id) {
  return (files) => {
    let heard = performance.now();
    /** @type {TreesToCompiler | null} */
    let answer = null;
    let answered = () => {};
    port.onmessage = (/** @type {MessageEvent<TreesToCompiler>} */ {data}) => {
      heard = performance.now();
      if (data.type === 'trees') {
        answer = data;
        answered();
      }
    };
    /** @type {CompilerToTrees} */
    const message = {type: 'read', files};
    port.postMessage(message);
    return () =>
      new Promise((resolve, reject) => {
        heard = Math.max(heard, performance.now());
        const end = (/** @type {(() => void)} */ then) => {
          clearInterval(watch);
          port.close();
          lostTrees.delete(id);
          then();
        };
        answered = () => end(() => (answer?.type === 'trees' && answer.model ? resolve(answer.model) : reject(new Error(answer?.type === 'trees' ? answer.error : 'no trees'))));
        const watch = setInterval(() => {
          if (lostTrees.has(id) || performance.now() - heard > QUIET_MS) {
            end(() => reject(new Error("the trees' Worker said nothing")));
          }
        }, 100);
        if (answer !== null) {
          answered();
        }
      });
  };
}

// As a trees' Worker: given its kit, then asked once to read the trees of
// the learner's files, as the compiler would read them (trace-build.js's
// readTrees); its answer posted, and the Worker ended. `modules`: the
// compiler's, from the page.
/** @param {import('./messages.js').CompilerTrees} trees */
function readTreesFor({port, modules}) {
  /** @param {TreesToCompiler} message */
  const say = (message) => port.postMessage(message);
  let tree = null;
  port.onmessage = async (/** @type {MessageEvent<CompilerToTrees>} */ {data}) => {
    if (data.type === 'kit') {
      const unpacked = unpackTreeKit(data.kit);
      provideLLVM({modules, filesystem: unpacked.filesystem});
      tree = unpacked.tree;
      return;
    }
    try {
      if (tree === null) {
        throw new Error('no files to read with');
      }
      const model = await readTrees(toolchain.dumperOver(runLLVM, Exit, () => say({type: 'heard'})), tree, data.files);
      say({type: 'trees', model});
    } catch (error) {
      say({type: 'trees', model: null, error: String(error?.message ?? error)});
    }
    self.close();
  };
  say({type: 'heard'});
}

// The tools' instances for the next build (a compile and a link), made
// while the learner reads or edits, so that a build does not wait for them.
const SPARE_INSTANCES = 2;

// One build at a time, in the order asked: a build that a newer one has
// replaced before it began is not made.
let latest = 0;
let builds = Promise.resolve();

// The last program built as Run builds it (its files as JSON, the module
// as the linker made it, and what the tools said), for a Check of the
// code's facts on the same files: the compiler makes the same bytes of the
// same files, so it is not run again.
/** @type {{key: string, wasm: Uint8Array, messages: string} | null} */
let lastPlain = null;

// The program as the linker made it: where the engine has no JSPI, the
// page runs it again from its start at its first wait (wasi-host.js), and
// makes it able to wait only then, in a Worker of its own
// (asyncify-pass.js). Its line tables say where a fault happened.
// `traced`: Trace's build (trace-build.js's buildTraced).
/** @param {CompilerBuild} build */
// `stepped`: Step's build (step-build.js's buildStepping), with its plan
// and debug information.
// `trees`, for a traced build: the channel to its trees' Worker (treesOver).
async function build({id, files, traced = false, stepped = false, facts = false, warm = false, trees = undefined}) {
  if (id !== latest) {
    trees?.close();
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
      ({wasm, details} = await buildTraced(run, dump, consoleTree, files, {}, {facts, elsewhere: trees ? treesOver(trees, id) : null}));
    } else if (stepped) {
      const made = await buildStepping(run, consoleTree, files);
      wasm = made.wasm;
      step = {plan: made.plan, debug: made.debug};
    } else {
      // `facts` without Trace (a Check that asks what the code is): Run's
      // own build, its syntax trees read beside it as a traced build's are;
      // the program itself as the last such build made it, where that was
      // of the same files (Run, then Check).
      const early = facts && trees ? treesOver(trees, id)(files) : null;
      const key = JSON.stringify(files);
      if (facts && lastPlain?.key === key) {
        wasm = lastPlain.wasm.slice();
        messages = lastPlain.messages;
      } else {
        lastPlain = null;
        wasm = await toolchain.buildProgram(run, consoleTree, files, {lines: true});
        lastPlain = {key, wasm: wasm.slice(), messages};
      }
      if (facts) {
        const read = () => readTrees(dump, consoleTree, files);
        details = () => (early ? early().catch(read) : read());
      }
    }
    const lines = stepped ? null : lineTable(wasm);
    // Where the engine's call stacks give no places, the program keeps
    // its own (the line table stays the one made before).
    if (lines !== null && !stacksGivePlaces()) {
      wasm = withPlaces(wasm, lines);
    }
    post({type: 'built', id, wasm, lines, messages, traced, step}, [wasm.buffer]);
    // The model first, then the tools' instances for the next build: they
    // take this thread some 30 to 70 ms, while a trees' Worker's answer,
    // come already, would wait for them, and a Check's verdict for it.
    if (details) {
      let model = null;
      if (id === latest) {
        model = await details().catch(() => null);
      }
      post({type: 'model', id, model});
    }
  } catch (error) {
    if (error instanceof toolchain.ToolFailed && !error.crashed) {
      post({type: 'failed', id, messages: toolchain.explainedLinkErrors(messages, files)});
    } else {
      post({type: 'crashed', id, message: String(error?.message ?? error), messages});
    }
  }
  prepareLLVM(SPARE_INSTANCES);
  if (warm && !traced && !stepped) {
    // Its answer is not kept: only its code made ready.
    setTimeout(() => {
      try {
        quickModel(files);
      } catch {
        // Nothing is kept of it.
      }
    });
  }
}

self.onmessage = async (/** @type {MessageEvent<PageToCompiler>} */ {data}) => {
  if (data.type === 'load') {
    try {
      await load(data.assets);
      prepareLLVM(SPARE_INSTANCES);
      // Its modules, for the page to hand to a trees' Worker.
      post({type: 'ready', modules: resourcesOfLLVM()?.modules ?? null});
    } catch (error) {
      post({type: 'crashed', message: String(error?.message ?? error)});
    }
  } else if (data.type === 'trees') {
    readTreesFor(data);
  } else if (data.type === 'trees-worker') {
    // The next traced build's, its kit given as soon as the builds before
    // it are made.
    const port = data.port;
    spareTrees = port;
    builds = builds.then(() => giveKit(port));
  } else if (data.type === 'trees-lost') {
    lostTrees.add(data.id);
  } else if (data.type === 'build') {
    lostTrees.clear(); // those of builds that this one replaces
    latest = data.id;
    if (data.traced || data.facts) {
      data.trees = spareTrees ?? undefined;
      spareTrees = null;
    }
    builds = builds.then(() => build(data));
  }
};
