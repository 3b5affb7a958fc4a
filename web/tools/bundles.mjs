// @ts-check
// The page's scripts, made with esbuild from the ES modules in site/ into
// classic scripts, which a page opened from disk can load (it may not import
// a module), and the Workers' scripts as text for the page to start from a
// Blob (it may not start a Worker from a file either).
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import * as esbuild from 'esbuild';
import {WEB} from './toolchain.mjs';

const SITE = join(WEB, 'site');

// @yowasp/clang's runtime, changed for the compiler's Worker, where a
// learner waits for every compile (each change is found by its text, and the
// build stops if the package no longer has it):
// - a tool's instance is made ahead, while nothing runs (prepareLLVM(n) keeps
//   n ready), rather than at the start of each run: instantiating the
//   compiler's WebAssembly takes 10-15 ms, twice a build;
// - a file written in many small writes (the linker's output, in pieces of
//   4 KiB) grows in steps that double, instead of being copied whole at
//   each write;
// - the compiler's own file system (/usr) is made into the runtime's
//   folders once, not at each run;
// - its modules and file system, once loaded, can be handed to the
//   runtime of another Worker (resourcesOfLLVM, provideLLVM), which then
//   needs neither to fetch nor to compile them: the Worker that reads a
//   traced build's syntax trees while the compiler's builds it;
// - a call of an import does less: its bytes written to a stream are
//   copied by the typed array's own slice (the ArrayBuffer's takes a slow
//   path), and a call that does not wait keeps no record of its task, which
//   only a call that waits reads. The compiler's standard output has no
//   buffer (the runtime gives it no block size), so its syntax tree (a
//   Check's facts) comes in a call for every few bytes: 120,000 calls for a
//   lesson of 60 lines, which took more time than the compiler's own work.
const WRITTEN = 'var result3 = new Uint8Array(memory0.buffer.slice(ptr3, ptr3 + len3 * 1));';
const COPIED = 'var result3 = new Uint8Array(memory0.buffer, ptr3, len3).slice();';
const writeCall = (method) => `
      ${WRITTEN}
      _debugLog('[iface="wasi:io/streams@0.2.3", function="[method]output-stream.${method}"] [Instruction::CallInterface] (async? sync, @ enter)');`;
// A write and flush to one of the runtime's own streams (the standard
// output and error, which call back) goes to it at once, without the
// bookkeeping of a call to a resource: a call for every few bytes of a
// syntax tree, where the bookkeeping took as long as the tree's making.
// The callback is given a view of the tool's memory, not a copy: it reads
// the bytes before it returns (toolchain.js's runnerOver and dumperOver
// do), and may not keep the view.
const STREAM_LOOKED_UP = `      var rsc0 = captureTable3.get(rep2);
      if (!rsc0) {
        rsc0 = Object.create(OutputStream2.prototype);`;
const writeAndFlush = (looked) => `
    function trampoline47(arg0, arg1, arg2, arg3) {
      var handle1 = arg0;
      var rep2 = handleTable3[(handle1 << 1) + 1] & ~T_FLAG;
${looked}
        Object.defineProperty(rsc0, symbolRscHandle, { writable: true, value: handle1 });
        Object.defineProperty(rsc0, symbolRscRep, { writable: true, value: rep2 });
      }
      curResourceBorrows.push(rsc0);
      var ptr3 = arg1;
      var len3 = arg2;
      ${WRITTEN}
      _debugLog('[iface="wasi:io/streams@0.2.3", function="[method]output-stream.blocking-write-and-flush"] [Instruction::CallInterface] (async? sync, @ enter)');`;
const STREAM_CALLED_BACK = `      var rsc0 = captureTable3.get(rep2);
      if (rsc0 instanceof CallbackOutputStream) {
        if (rsc0.callback !== null) {
          rsc0.callback(new Uint8Array(memory0.buffer, arg1, arg2));
          rsc0.callback(null);
        }
        dataView(memory0).setInt8(arg3 + 0, 0, true);
        return;
      }
      if (!rsc0) {
        rsc0 = Object.create(OutputStream2.prototype);`;
const CLANG_CHANGES = [
  [writeCall('write'), writeCall('write').replace(WRITTEN, COPIED)],
  [writeAndFlush(STREAM_LOOKED_UP), writeAndFlush(STREAM_CALLED_BACK).replace(WRITTEN, COPIED)],
  [
    'const newTask = new AsyncTask({ id: nextId, componentIdx, isAsync, entryFnName });',
    'const newTask = isAsync ? new AsyncTask({ id: nextId, componentIdx, isAsync, entryFnName }) : null;',
  ],
  [
    `  write(contents) {
    const offset = Number(this.offset);
    const newData = new Uint8Array(Math.max(this.file.data.length, offset + contents.length));
    newData.set(this.file.data);
    newData.subarray(offset).set(contents);
    this.file.data = newData;
    this.offset += BigInt(contents.length);
  }`,
    `  write(contents) {
    const offset = Number(this.offset);
    const end = offset + contents.length;
    let data = this.file.data;
    if (end > data.length) {
      if (grownBy.get(data.buffer) === this.file && data.byteOffset === 0 && end <= data.buffer.byteLength) {
        const length = data.length;
        data = new Uint8Array(data.buffer, 0, end);
        data.fill(0, length, offset);
      } else {
        const grown = new Uint8Array(Math.max(end, 2 * data.length, 65536));
        grown.set(data);
        grownBy.set(grown.buffer, this.file);
        data = grown.subarray(0, end);
      }
    }
    data.set(contents, offset);
    this.file.data = data;
    this.offset += BigInt(contents.length);
  }`,
  ],
  ['var WriteStream = class extends OutputStream {', 'var grownBy = new WeakMap();\nvar WriteStream = class extends OutputStream {'],
  [
    `  get argv0() {
    return this.#argv0;
  }`,
    `  get argv0() {
    return this.#argv0;
  }
  spares = [];
  resourceFolders = {};
  prepare(count) {
    while (this.#resourceData !== null && this.spares.length < count) {
      const environment = new Environment();
      const command = this.#instantiate((filename) => this.#resourceData.modules[filename], { runtime: environment.exports });
      command.catch(() => {});
      this.spares.push({ environment, command });
    }
  }
  get resources() {
    return this.#resourceData;
  }
  provide(resources) {
    this.#resourceData = resources;
  }`,
  ],
  [
    `    const environment = new Environment();
    environment.args = [this.#argv0].concat(args);`,
    `    const spare = options.synchronously ? undefined : this.spares.shift();
    const environment = spare?.environment ?? new Environment();
    environment.args = [this.#argv0].concat(args);`,
  ],
  [
    '      environment.root.files[dirName] = directoryFromTree(dirContents);',
    '      environment.root.files[dirName] = this.resourceFolders[dirName] ??= directoryFromTree(dirContents);',
  ],
  ['      return this.#instantiate(getCoreModule, imports).then(runCommand);', '      return (spare?.command ?? this.#instantiate(getCoreModule, imports)).then(runCommand);'],
  [
    'var runLLVM = llvm.run.bind(llvm);',
    'var runLLVM = llvm.run.bind(llvm);\nvar prepareLLVM = (count) => llvm.prepare(count);\nvar resourcesOfLLVM = () => llvm.resources;\nvar provideLLVM = (resources) => llvm.provide(resources);',
  ],
  ['export {\n  Exit,', 'export {\n  prepareLLVM,\n  resourcesOfLLVM,\n  provideLLVM,\n  Exit,'],
];

const changedClang = {
  name: 'changed-yowasp-clang',
  setup(build) {
    build.onLoad({filter: /@yowasp[\\/]clang[\\/]gen[\\/]bundle\.js$/}, ({path}) => {
      let text = readFileSync(path, 'utf8');
      for (const [from, to] of CLANG_CHANGES) {
        if (text.split(from).length !== 2) {
          throw new Error(`@yowasp/clang has changed: ${path} no longer has, once, ${JSON.stringify(from.slice(0, 80))}`);
        }
        text = text.replace(from, () => to);
      }
      return {contents: text, loader: 'js'};
    });
  },
};

async function bundle(entry, {define = {}, minify = false, plugins = []} = {}) {
  const result = await esbuild.build({
    entryPoints: [join(SITE, entry)],
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: 'es2022',
    write: false,
    minify,
    legalComments: 'none',
    external: ['node:*'],
    define,
    plugins,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

// A lesson page's own script, with the program Worker inside.
export async function lessonScript() {
  const worker = await bundle('program-worker.js', {minify: true});
  return bundle('lesson.js', {define: {PROGRAM_WORKER_SOURCE: JSON.stringify(worker)}});
}

// The editor, loaded on Edit; `assets` says which scripts carry the compiler.
export function editorScript(assets) {
  return bundle('editor.js', {define: {COMPILER_ASSETS: JSON.stringify(assets)}, minify: true});
}

// Trace's view, loaded when Trace is first pressed.
export function traceScript() {
  return bundle('trace-view.js', {minify: true});
}

// Step's page side: loaded when the learner first presses Step.
export function stepScript() {
  return bundle('step.js', {minify: true});
}

// binaryen.js (an ES module that awaits its own start) as a classic script
// for the asyncify pass's Worker, made only where the page has no JSPI:
// its start left in self.binaryenLoading (a promise of binaryen) instead
// of its export.
export function binaryenScript() {
  const path = join(WEB, 'node_modules/binaryen/index.js');
  const text = readFileSync(path, 'utf8');
  const end = /var (\w+)=await ([\w$]+)\(\),([\w$]+)=\1;export\{\3 as default\};\s*$/;
  if (!end.test(text) || text.split('import.meta.url').length !== 3) {
    throw new Error(`binaryen has changed: ${path} no longer ends as this build expects`);
  }
  return text.replace(end, (_, _name, start) => `self.binaryenLoading=${start}();\n`).replaceAll('import.meta.url', '"file:///binaryen/"');
}

// The asyncify pass's Worker (binaryen's text is handed to it).
export function asyncifyWorkerScript() {
  return bundle('asyncify-worker.js', {minify: true});
}

// The compiler's Worker: @yowasp/clang, made a classic script (it finds its
// files beside `import.meta.url`, which fetch-shim.js answers for).
export function compilerWorkerScript() {
  return bundle('compiler-worker.js', {define: {'import.meta.url': '"file:///compiler/"'}, minify: true, plugins: [changedClang]});
}
