// The page's scripts, made with esbuild from the ES modules in site/ into
// classic scripts, which a page opened from disk can load (it may not import
// a module), and the Workers' scripts as text for the page to start from a
// Blob (it may not start a Worker from a file either).
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import * as esbuild from 'esbuild';
import {WEB} from './toolchain.mjs';

const SITE = join(WEB, 'site');

async function bundle(entry, {define = {}, minify = false} = {}) {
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

// The compiler's Worker: @yowasp/clang, made a classic script (it finds its
// files beside `import.meta.url`, which fetch-shim.js answers for).
export function compilerWorkerScript() {
  return bundle('compiler-worker.js', {define: {'import.meta.url': '"file:///compiler/"'}, minify: true});
}
