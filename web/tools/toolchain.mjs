// @ts-check
// The site's toolchain in Node.js: @yowasp/clang (Clang and LLD compiled to
// WebAssembly) running the command lines of site/toolchain.js, the same ones
// the page runs, and binaryen's asyncify pass for the lessons' own programs.
import {readdirSync, readFileSync, statSync} from 'node:fs';
import {dirname, join, relative, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {toolchain} from '../site/toolchain.js';

export {toolchain};
export {asyncify} from '../site/asyncify.js';

export const WEB = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const ROOT = resolve(WEB, '..');

// One tool of @yowasp/clang over a flat file map; its messages go to the
// standard error.
export async function makeRunner() {
  const {runLLVM, Exit} = await import('@yowasp/clang');
  return toolchain.runnerOver(runLLVM, Exit, (text) => process.stderr.write(text));
}

// cc1's syntax tree of a file, as Trace's build reads it (toolchain.js's
// astDumpCommand).
export async function makeDumper() {
  const {runLLVM, Exit} = await import('@yowasp/clang');
  return toolchain.dumperOver(runLLVM, Exit);
}

// The console layer's files: its headers, as a learner's program includes
// them, and its sources.
export function consoleFiles() {
  const files = {};
  for (const path of [...toolchain.CONSOLE_HEADERS, ...toolchain.TRACED_HEADERS, ...toolchain.CONSOLE_SOURCES, ...toolchain.TRACED_SOURCES, ...toolchain.STEPPED_SOURCES]) {
    files[path] = readFileSync(join(ROOT, path), 'utf8');
  }
  return files;
}

// What every program is built with, made once: the console layer's headers
// and objects (a traced build's own among them: the tracker's header and
// unbuffered output), and the precompiled header with its source and its
// object.
export async function buildConsole(run) {
  const sources = consoleFiles();
  let files = {...sources, [toolchain.PCH_HEADER]: toolchain.PCH_HEADER_TEXT, [toolchain.CHECKS_IGNORED]: toolchain.CHECKS_IGNORED_TEXT};
  for (const source of [...toolchain.CONSOLE_SOURCES, ...toolchain.TRACED_SOURCES, ...toolchain.STEPPED_SOURCES]) {
    files = await run(toolchain.compileCommand(source, {optimization: toolchain.CONSOLE_OPTIMIZATION}), files);
  }
  files = await run(toolchain.pchCommand(), files);
  files = await run(toolchain.pchObjectCommand(), files);
  const tree = {};
  for (const path of [...toolchain.CONSOLE_HEADERS, ...toolchain.TRACED_HEADERS, ...toolchain.CONSOLE_OBJECTS, ...toolchain.TRACED_OBJECTS, ...toolchain.STEPPED_OBJECTS, toolchain.PCH_HEADER, toolchain.PCH, toolchain.PCH_OBJECT]) {
    tree[path] = files[path];
  }
  return tree;
}

// A folder's files as a flat map of their paths (with /) to their bytes: the
// console layer's tree, as buildConsole made it.
export function readTree(folder, base = folder, tree = {}) {
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      readTree(path, base, tree);
    } else {
      tree[relative(base, path).split('\\').join('/')] = new Uint8Array(readFileSync(path));
    }
  }
  return tree;
}
