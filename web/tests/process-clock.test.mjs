// @ts-check
// The process's clock (WASI's CLOCK_PROCESS_CPUTIME_ID, which clock()
// reads): the time the program ran, without the time it waited for a line,
// as a console's. Here in Node.js, on a program in WebAssembly's text that
// reads both clocks, waits for a line the host answers later, and reads
// them again; run without JSPI, so run again from its start for the line.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import binaryen from 'binaryen';
import {runProgram} from '../site/wasi-host.js';

const PROCESS = 2;
const MONOTONIC = 1;
const WAITED_MS = 150;

function program() {
  const reading = (clock, at) => `(drop (call $clock (i32.const ${clock}) (i64.const 1) (i32.const ${at})))`;
  const module = binaryen.parseText(`(module
    (import "wasi_snapshot_preview1" "fd_write" (func $fd_write (param i32 i32 i32 i32) (result i32)))
    (import "wasi_snapshot_preview1" "fd_read" (func $fd_read (param i32 i32 i32 i32) (result i32)))
    (import "wasi_snapshot_preview1" "clock_time_get" (func $clock (param i32 i64 i32) (result i32)))
    (memory (export "memory") 1)
    (func (export "_start")
      ${reading(PROCESS, 256)} ${reading(MONOTONIC, 264)}
      (i32.store (i32.const 0) (i32.const 512))
      (i32.store (i32.const 4) (i32.const 64))
      (drop (call $fd_read (i32.const 0) (i32.const 0) (i32.const 1) (i32.const 8)))
      ${reading(PROCESS, 272)} ${reading(MONOTONIC, 280)}
      (i32.store (i32.const 0) (i32.const 256))
      (i32.store (i32.const 4) (i32.const 32))
      (drop (call $fd_write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8)))))`);
  assert.ok(module.validate(), 'the program is valid');
  const binary = module.emitBinary();
  module.dispose();
  return new WebAssembly.Module(binary);
}

test('the process clock leaves out the wait for a line, which the monotonic clock counts', async () => {
  const written = [];
  const end = await runProgram(
    program(),
    {
      write: (bytes) => {
        written.push(...bytes);
      },
      readLine: () => new Promise((resolve) => setTimeout(() => resolve(new TextEncoder().encode('3\n')), WAITED_MS)),
      readKey: () => -1,
    },
    {jspi: false},
  );
  assert.deepEqual(end, {status: 0});
  const view = new DataView(Uint8Array.from(written).buffer);
  const [ran0, wall0, ran1, wall1] = [0, 8, 16, 24].map((at) => view.getBigUint64(at, true));
  const ms = (/** @type {bigint} */ ns) => Number(ns) / 1e6;
  assert.ok(ms(wall1 - wall0) >= WAITED_MS - 1, `the monotonic clock waited: ${ms(wall1 - wall0)} ms`);
  assert.ok(ms(ran1 - ran0) < WAITED_MS / 3, `the process clock ran ${ms(ran1 - ran0)} ms of the ${ms(wall1 - wall0)}`);
  assert.ok(ran1 >= ran0, 'it never goes back');
});
