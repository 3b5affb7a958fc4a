// @ts-check
// The process's clock (WASI's CLOCK_PROCESS_CPUTIME_ID, which clock()
// reads): the time the program ran, without the time it waited for a line,
// as a console's. Here in Node.js, on a program in WebAssembly's text that
// reads both clocks and the calendar clock, waits for a line the host
// answers later, and reads the first two again; run without JSPI, so run
// again from its start for the line. Through WASI's clock_time_get and
// through the console layer's, which the site's programs call
// (console/clock_wasi.cpp).
import assert from 'node:assert/strict';
import {test} from 'node:test';
import binaryen from 'binaryen';
import {runProgram} from '../site/wasi-host.js';

const PROCESS = 2;
const MONOTONIC = 1;
const REALTIME = 0;
const WAITED_MS = 150;

function program(clock) {
  const reading = (id, at) =>
    clock === 'wasi' ? `(drop (call $clock (i32.const ${id}) (i64.const 1) (i32.const ${at})))` : `(drop (call $clock (i32.const ${id}) (i32.const ${at})))`;
  const imported = clock === 'wasi' ? '"wasi_snapshot_preview1" "clock_time_get" (func $clock (param i32 i64 i32) (result i32))' : '"console" "clock_time_get" (func $clock (param i32 i32) (result i32))';
  const module = binaryen.parseText(`(module
    (import "wasi_snapshot_preview1" "fd_write" (func $fd_write (param i32 i32 i32 i32) (result i32)))
    (import "wasi_snapshot_preview1" "fd_read" (func $fd_read (param i32 i32 i32 i32) (result i32)))
    (import ${imported})
    (memory (export "memory") 1)
    (func (export "_start")
      ${reading(PROCESS, 256)} ${reading(MONOTONIC, 264)} ${reading(REALTIME, 288)}
      (i32.store (i32.const 0) (i32.const 512))
      (i32.store (i32.const 4) (i32.const 64))
      (drop (call $fd_read (i32.const 0) (i32.const 0) (i32.const 1) (i32.const 8)))
      ${reading(PROCESS, 272)} ${reading(MONOTONIC, 280)}
      (i32.store (i32.const 0) (i32.const 256))
      (i32.store (i32.const 4) (i32.const 40))
      (drop (call $fd_write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8)))))`);
  assert.ok(module.validate(), 'the program is valid');
  const binary = module.emitBinary();
  module.dispose();
  return new WebAssembly.Module(binary);
}

for (const clock of ['wasi', 'console']) {
  test(`the process clock leaves out the wait for a line, which the monotonic clock counts (${clock}'s clock_time_get)`, async () => {
    const written = [];
    const before = Date.now();
    const end = await runProgram(
      program(clock),
      {
        write: (bytes) => {
          written.push(...bytes);
        },
        readLine: () => new Promise((resolve) => setTimeout(() => resolve(new TextEncoder().encode('3\n')), WAITED_MS)),
        readKey: () => -1,
      },
      {jspi: false},
    );
    const after = Date.now();
    assert.deepEqual(end, {status: 0});
    const view = new DataView(Uint8Array.from(written).buffer);
    const [ran0, wall0, ran1, wall1, calendar] = [0, 8, 16, 24, 32].map((at) => view.getBigUint64(at, true));
    const ms = (/** @type {bigint} */ ns) => Number(ns) / 1e6;
    assert.ok(ms(wall1 - wall0) >= WAITED_MS - 1, `the monotonic clock waited: ${ms(wall1 - wall0)} ms`);
    assert.ok(ms(ran1 - ran0) < WAITED_MS / 3, `the process clock ran ${ms(ran1 - ran0)} ms of the ${ms(wall1 - wall0)}`);
    assert.ok(ran1 >= ran0, 'it never goes back');
    // The calendar clock, before the read (after it, the time the run again
    // took to catch up is left out): Date.now's ms, to the ns.
    assert.equal(calendar % 1000000n, 0n, `${calendar} ns`);
    assert.ok(calendar >= BigInt(before) * 1000000n && calendar <= BigInt(after) * 1000000n, `${calendar} ns, between ${before} and ${after} ms`);
  });
}
