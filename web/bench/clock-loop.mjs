// @ts-check
// A loop on the clock (`while (time(nullptr) < start + 5) {}`, as a learner
// writes it) in a Worker of its own, in each engine the machine has: how
// many times a second it reads the clock, and the memory the browser's
// processes hold at its end against before it: their PSS, and their
// private memory (which other browsers on the machine do not change, as
// they change PSS), at its end and once PSS has settled. Each way in a fresh browser:
//
//   the site   the program as an edited one runs without JSPI: through
//              site/wasi-host.js's runProgram, its run recorded as the
//              program Worker records it, and run by its replay (Replay);
//              reading the console layer's clock, as the site's programs
//              do (console/clock_wasi.cpp), or WASI's, whose precision, a
//              64-bit integer, the engine makes a BigInt of at each call;
//   floor      the program's clock import alone, which reads Date.now and
//              writes it as two 32-bit halves, for each of the two clocks;
//              and writing a BigInt (setBigUint64), as WASI's clock;
//   no loop    the Worker and the program made, not run: what the Worker
//              itself holds.
//
// Each way is printed against the floor of the console's clock. It passes
// or fails nothing:
//
//   node bench/clock-loop.mjs [--engines chromium,webkit] [--seconds 5] [--site FOLDER]
//
// --site: a folder holding another wasi-host.js (and what it imports) to
// run the site's way with, as another commit's site/ checked out; only
// with WASI's clock (an older host has not the console's, and the loop
// would never end).
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import binaryen from 'binaryen';
import * as esbuild from 'esbuild';
import {ENGINES, launch, missingEngine} from '../tests/browser.mjs';
import {browserPid, settledPssMb, treePrivateMb, treePssMb} from './memory.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const WANTED = argument('--engines', null)?.split(',') ?? ENGINES;
const SECONDS = Number(argument('--seconds', 5));
const OTHER_SITE = argument('--site', null);
const SITE_FOLDER = resolve(OTHER_SITE ?? join(import.meta.dirname, '../site'));

// The loop, in WebAssembly's text: reads the calendar clock as time() does
// until SECONDS have passed, and writes how many times it read it (8 bytes).
// `clock`: 'console' (the console layer's clock_time_get, no precision) or
// 'wasi' (WASI's, its precision a second).
function program(clock) {
  const read = clock === 'wasi' ? '(drop (call $clock (i32.const 0) (i64.const 1000000000) (i32.const 0)))' : '(drop (call $clock (i32.const 0) (i32.const 0)))';
  const imported = clock === 'wasi' ? '"wasi_snapshot_preview1" "clock_time_get" (func $clock (param i32 i64 i32) (result i32))' : '"console" "clock_time_get" (func $clock (param i32 i32) (result i32))';
  const module = binaryen.parseText(`(module
    (import ${imported})
    (import "wasi_snapshot_preview1" "fd_write" (func $fd_write (param i32 i32 i32 i32) (result i32)))
    (memory (export "memory") 1)
    (func (export "_start") (local $end i64) (local $count i64)
      ${read}
      (local.set $end (i64.add (i64.load (i32.const 0)) (i64.const ${SECONDS * 1e9})))
      (loop $again
        ${read}
        (local.set $count (i64.add (local.get $count) (i64.const 1)))
        (br_if $again (i64.lt_u (i64.load (i32.const 0)) (local.get $end))))
      (i64.store (i32.const 16) (local.get $count))
      (i32.store (i32.const 32) (i32.const 16))
      (i32.store (i32.const 36) (i32.const 8))
      (drop (call $fd_write (i32.const 1) (i32.const 32) (i32.const 1) (i32.const 40)))))`);
  if (!module.validate()) {
    throw new Error('the loop is not valid');
  }
  const bytes = module.emitBinary();
  module.dispose();
  return bytes;
}

// The Worker: given the program and a way, runs it and answers with its
// count and how long it took; it lives on until the page ends it.
const WORKER = `
import {RunRecord, runProgram, withProcessClock} from './wasi-host.js';

function floor(module, big) {
  let view = null;
  let written = null;
  const halves = (at) => {
    const ns = Date.now() * 1e6; // not exact: the floor's only
    const high = Math.floor(ns / 4294967296);
    view.setUint32(at + 4, high, true);
    view.setUint32(at, ns - high * 4294967296, true);
    return 0;
  };
  const instance = new WebAssembly.Instance(module, {
    console: {clock_time_get: (id, at) => halves(at)},
    wasi_snapshot_preview1: {
      clock_time_get: big
        ? (id, precision, at) => {
            view.setBigUint64(at, BigInt(Date.now()) * 1000000n, true);
            return 0;
          }
        : (id, precision, at) => halves(at),
      fd_write: (fd, iovs) => {
        written = new Uint8Array(instance.exports.memory.buffer, view.getUint32(iovs, true), 8).slice();
        return 0;
      },
    },
  });
  view = new DataView(instance.exports.memory.buffer);
  instance.exports._start();
  return written;
}

onmessage = async ({data: {bytes, way}}) => {
  const module = new WebAssembly.Module(bytes);
  const started = performance.now();
  let written = null;
  if (way === 'none') {
    postMessage({count: 0, ms: 1});
    return;
  }
  if (way === 'site') {
    const io = {name: 'clock', write: (b) => void (written = b.slice()), readLine: () => new Uint8Array(0), readKey: () => -1};
    await runProgram(module, new RunRecord().recording(withProcessClock(io)), {jspi: false});
  } else {
    written = floor(module, way === 'bigint');
  }
  const ms = performance.now() - started;
  postMessage({count: Number(new DataView(written.buffer, written.byteOffset).getBigUint64(0, true)), ms});
};
`;

const PAGE = `<!doctype html><meta charset="utf-8"><title>clock loop</title>
<script id="worker" type="text/plain">WORKER</script>
<script>
window.loop = (bytes, way) => {
  const text = document.getElementById('worker').textContent;
  window.worker = new Worker(URL.createObjectURL(new Blob([text], {type: 'text/javascript'})));
  window.done = null;
  window.worker.onmessage = ({data}) => (window.done = data);
  window.worker.onerror = (event) => (window.done = {error: String(event.message)});
  window.worker.postMessage({bytes: new Uint8Array(bytes), way});
};
</script>`;

const WAYS = [
  {way: 'site', label: 'the site', clock: 'console'},
  {way: 'site', label: 'the site, WASI’s clock', clock: 'wasi'},
  {way: 'number', label: 'floor', clock: 'console'},
  {way: 'number', label: 'floor, WASI’s clock', clock: 'wasi'},
  {way: 'bigint', label: 'floor, WASI’s clock, a BigInt', clock: 'wasi'},
  {way: 'none', label: 'no loop', clock: 'console'},
].filter(({way, clock}) => OTHER_SITE === null || way !== 'site' || clock === 'wasi');

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

async function measure(engine, url, bytes, way) {
  const browser = await launch(engine);
  try {
    const pid = browserPid(browser);
    const page = await browser.newPage();
    await page.goto(url);
    await sleep(500);
    const before = pid === null ? null : await settledPssMb(pid);
    const privateBefore = pid === null ? null : treePrivateMb(pid);
    await page.evaluate((b, w) => /** @type {any} */ (window).loop(b, w), [...bytes], way);
    await page.waitForFunction(() => /** @type {any} */ (window).done !== null, {polling: 100, timeout: 1000 * (SECONDS + 60)});
    const done = await page.evaluate(() => /** @type {any} */ (window).done);
    const end = pid === null ? null : treePssMb(pid);
    const privateEnd = pid === null ? null : treePrivateMb(pid);
    const settled = pid === null ? null : await settledPssMb(pid);
    const privateSettled = pid === null ? null : treePrivateMb(pid);
    await page.close();
    if (done.error) {
      throw new Error(done.error);
    }
    const less = (after, was) => (after === null || was === null ? null : after - was);
    return {
      perSecond: (done.count / done.ms) * 1000,
      atEnd: less(end, before),
      settled: less(settled, before),
      privateAtEnd: less(privateEnd, privateBefore),
      privateSettled: less(privateSettled, privateBefore),
    };
  } finally {
    await browser.close();
  }
}

const folder = mkdtempSync(join(tmpdir(), 'clock-loop-'));
try {
  const bundled = await esbuild.build({
    stdin: {contents: WORKER, resolveDir: SITE_FOLDER, loader: 'js'},
    bundle: true,
    format: 'iife',
    write: false,
  });
  writeFileSync(join(folder, 'index.html'), PAGE.replace('WORKER', () => bundled.outputFiles[0].text));
  const url = pathToFileURL(join(folder, 'index.html')).href;
  const fixed = (value, digits = 0) => (value === null || !Number.isFinite(value) ? '–' : value.toFixed(digits));
  console.log(`A ${SECONDS} s loop on the calendar clock in a Worker: reads a second (millions), and the memory the browser holds at its end and settled after, against before (MB: PSS, and private memory).\n`);
  console.log('| engine | way | reads/s (M) | × floor | PSS at its end | settled | private at its end | settled |');
  console.log('| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |');
  for (const engine of WANTED) {
    const missing = missingEngine(engine);
    if (missing) {
      console.log(`| ${engine} | not measured: ${missing} | | | | | | |`);
      continue;
    }
    const found = [];
    for (const {way, label, clock} of WAYS) {
      found.push({label, ...(await measure(engine, url, program(clock), way))});
    }
    const floor = found.find((each) => each.label === 'floor').perSecond;
    for (const {label, perSecond, atEnd, settled, privateAtEnd, privateSettled} of found) {
      const figures = [fixed(perSecond / 1e6, 2), fixed(perSecond / floor, 2), fixed(atEnd), fixed(settled), fixed(privateAtEnd), fixed(privateSettled)];
      console.log(`| ${engine} | ${label} | ${figures.join(' | ')} |`);
    }
  }
} finally {
  rmSync(folder, {recursive: true, force: true});
}
