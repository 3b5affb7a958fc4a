// @ts-check
// The run again from its start (site/wasi-host.js), which an edited program
// gets where the engine has no JSPI: each wait ends a run, and the next is
// given every answer so far at once, the same clock readings and random
// bytes; only what it writes past what was shown reaches the terminal, and
// a run that writes something else than before is stopped. Here in Node.js,
// on small programs written in WebAssembly's text, one row each; the
// browser tests run an edited lesson so in WebKit and in Chromium with JSPI
// taken away.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import binaryen from 'binaryen';
import {asyncify} from '../site/asyncify.js';
import {toolchain} from '../site/toolchain.js';
import {Reading, Readings, runProgram} from '../site/wasi-host.js';

// A program of `steps`, each one of:
//   ['write', text]  writes text (one byte a character)
//   ['read']         reads a line (at most 64 bytes) and writes it back
//   ['key']          waits for a key and writes its byte
//   ['clock']        reads the clock and writes its digit of 10^15 ns, as
//                    '0'..'9' (rounded: a run again's catch-up, left out
//                    of what it reads later, is less than that)
//   ['mark']         reads the clock and keeps the reading
//   ['since']        reads the clock and writes the tens of milliseconds
//                    since the mark, as '0'..'9' (at most 9)
//   ['spin', ms]     spins for ms milliseconds in the host (console.spin),
//                    work that a run again does again
//   ['random', n]    takes n random bytes and writes them
//   ['counter']      writes '0' + what the host's console.counter returns,
//                    an answer outside WASI, which no run again can hold
function program(steps) {
  const data = [];
  let free = 1024; // texts from here; below: the iovec, scratch and buffers
  const body = steps.map(([step, argument]) => {
    switch (step) {
      case 'write': {
        const at = free;
        const bytes = [...argument].map((character) => `\\${character.charCodeAt(0).toString(16).padStart(2, '0')}`).join('');
        data.push(`(data (i32.const ${at}) "${bytes}")`);
        free += argument.length;
        return `(call $write (i32.const ${at}) (i32.const ${argument.length}))`;
      }
      case 'read':
        return '(call $write (i32.const 64) (call $read (i32.const 64) (i32.const 64)))';
      case 'key':
        return '(i32.store8 (i32.const 32) (call $read_key)) (call $write (i32.const 32) (i32.const 1))';
      case 'clock':
        return `(drop (call $clock (i32.const 0) (i64.const 1) (i32.const 40)))
          (i32.store8 (i32.const 32) (i32.add (i32.const 48) (i32.wrap_i64 (i64.rem_u
            (i64.div_u (i64.add (i64.load (i32.const 40)) (i64.const 500000000000000)) (i64.const 1000000000000000)) (i64.const 10)))))
          (call $write (i32.const 32) (i32.const 1))`;
      case 'mark':
        return '(drop (call $clock (i32.const 1) (i64.const 1) (i32.const 48)))';
      case 'since':
        return `(drop (call $clock (i32.const 1) (i64.const 1) (i32.const 40)))
          (i64.store (i32.const 40) (i64.div_u (i64.sub (i64.load (i32.const 40)) (i64.load (i32.const 48))) (i64.const 10000000)))
          (if (i64.gt_u (i64.load (i32.const 40)) (i64.const 9)) (then (i64.store (i32.const 40) (i64.const 9))))
          (i32.store8 (i32.const 32) (i32.add (i32.const 48) (i32.wrap_i64 (i64.load (i32.const 40)))))
          (call $write (i32.const 32) (i32.const 1))`;
      case 'spin':
        return `(call $spin (i32.const ${argument}))`;
      case 'random':
        return `(drop (call $random (i32.const 128) (i32.const ${argument}))) (call $write (i32.const 128) (i32.const ${argument}))`;
      case 'counter':
        return '(i32.store8 (i32.const 32) (i32.add (i32.const 48) (call $counter))) (call $write (i32.const 32) (i32.const 1))';
      default:
        throw new Error(`no step ${step}`);
    }
  });
  const module = binaryen.parseText(`(module
    (import "wasi_snapshot_preview1" "fd_write" (func $fd_write (param i32 i32 i32 i32) (result i32)))
    (import "wasi_snapshot_preview1" "fd_read" (func $fd_read (param i32 i32 i32 i32) (result i32)))
    (import "wasi_snapshot_preview1" "clock_time_get" (func $clock (param i32 i64 i32) (result i32)))
    (import "wasi_snapshot_preview1" "random_get" (func $random (param i32 i32) (result i32)))
    (import "console" "read_key" (func $read_key (result i32)))
    (import "console" "counter" (func $counter (result i32)))
    (import "console" "spin" (func $spin (param i32)))
    (memory (export "memory") 1)
    ${data.join('\n')}
    (func $write (param $at i32) (param $length i32)
      (i32.store (i32.const 0) (local.get $at))
      (i32.store (i32.const 4) (local.get $length))
      (drop (call $fd_write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8))))
    (func $read (param $at i32) (param $length i32) (result i32)
      (i32.store (i32.const 0) (local.get $at))
      (i32.store (i32.const 4) (local.get $length))
      (drop (call $fd_read (i32.const 0) (i32.const 0) (i32.const 1) (i32.const 8)))
      (i32.load (i32.const 8)))
    (func (export "_start") ${body.join('\n')}))`);
  assert.ok(module.validate(), 'the program is valid');
  const binary = module.emitBinary();
  module.dispose();
  return binary;
}

// The same program able to wait in the middle of a call, as the page makes
// it for an edited program once it first waits.
const able = (binary) => new WebAssembly.Module(asyncify(binaryen, binary, toolchain.SUSPENDING_IMPORTS, {optimize: false}));

// Runs `steps` without JSPI, each answer coming later (a promise), as the
// page's terminal gives it: `lines` (none left: the end of input), `keys`;
// `slow`: each write one the terminal has still to catch up with, `ahead`:
// and yet not so far behind that the program must wait for it (the io's
// mustWait); `clock`: the clock's readings, one after another (none: the
// real clock's); `resume`: the program able to wait is at hand this many
// ms after it is asked for (none: never); `answerAfter`: each answer comes
// this many ms after it is asked for. Gives how it ended, every byte
// shown, how many runs it took, and how long each run again took to catch
// up.
async function replayed(steps, {lines = [], keys = [], slow = false, ahead = false, clock = null, resume = null, answerAfter = 1} = {}) {
  let shown = '';
  let runs = 0;
  let counter = 0;
  const caughtUp = [];
  const later = (value, after = 1) => new Promise((resolve) => setTimeout(() => resolve(value), after));
  // An answer given `answerAfter` ms after it is asked for, whatever the
  // program does meanwhile (as the learner types in the page).
  let answeredAt = 0n;
  const typed = (value) => {
    answeredAt = BigInt(Math.round((performance.timeOrigin + performance.now() + answerAfter) * 1e6));
    return later(value, answerAfter);
  };
  const binary = program(steps);
  const resumed = resume === null ? null : able(binary); // made beforehand, as the page makes it in another Worker
  const io = {
    name: 'replayed',
    write(bytes) {
      for (const byte of bytes) {
        shown += String.fromCharCode(byte);
      }
      return slow ? later() : undefined;
    },
    readLine: () => typed(new TextEncoder().encode(lines.shift() ?? '')),
    readKey: () => typed(keys.shift() ?? -1),
    answeredAt: () => answeredAt,
    now: () => clock?.shift() ?? BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6)),
    startedAgain: () => ++runs,
    caughtUpAfter: (milliseconds) => caughtUp.push(milliseconds),
    ...(ahead ? {mustWait: () => false} : {}),
    ...(resume === null ? {} : {resumable: () => (resume === 0 ? Promise.resolve(resumed) : later(resumed, resume))}),
    consoleImports: {
      counter: () => ++counter,
      spin: (milliseconds) => {
        const until = performance.now() + milliseconds;
        while (performance.now() < until) {
          // the program's work
        }
      },
    },
  };
  const end = await runProgram(new WebAssembly.Module(binary), io, {jspi: false});
  return {end, shown, runs, caughtUp};
}

const ENDED = {status: 0};
const DIVERGED = {trap: 'replay', message: 'run again from its start, the program wrote something else than before'};

// Each: the program, its answers, and how it ends, what is shown (a
// pattern where random bytes are in it), and in how many runs.
/** @type {Record<string, [[string, (string | number)?][], {lines?: string[], keys?: number[], slow?: boolean, ahead?: boolean, clock?: bigint[], resume?: number}, [object, string | RegExp, number]]>} */
const CASES = {
  'a program that waits for nothing runs once': [[['write', 'hi\n']], {}, [ENDED, 'hi\n', 1]],
  'each read ends a run; the next is given the lines so far, and only what is new is shown': [
    [['write', 'a? '], ['read'], ['write', 'b? '], ['read'], ['write', 'end']],
    {lines: ['1\n', '22\n']},
    [ENDED, 'a? 1\nb? 22\nend', 3],
  ],
  'the end of input is an answer as a line is': [[['read'], ['write', 'x'], ['read'], ['write', 'y']], {}, [ENDED, 'xy', 3]],
  'a key wait ends a run as a read does': [[['write', 'k? '], ['key'], ['write', '!'], ['read']], {keys: [0x71], lines: ['z\n']}, [ENDED, 'k? q!z\n', 3]],
  'the clock reads in each run as it did in the first': [
    [['clock'], ['read'], ['clock'], ['read'], ['clock']],
    {lines: ['\n', '\n'], clock: [1000000000000000n, 2n * 1000000000000000n, 3n * 1000000000000000n]},
    [ENDED, '1\n2\n3', 3],
  ],
  'a clock read the same many times over gives each run the same readings': [
    [...Array(4).fill(['clock']), ['read'], ['clock']],
    {lines: ['\n'], clock: [...Array(4).fill(1000000000000000n), 2n * 1000000000000000n]},
    [ENDED, '1111\n2', 2],
  ],
  'random bytes are in each run those of the first': [[['random', 8], ['read'], ['write', 'ok']], {lines: ['\n']}, [ENDED, /^[\s\S]{8}\nok$/, 2]],
  'a write the terminal has to catch up with ends a run, and nothing is shown twice': [
    [['write', 'a'], ['write', 'b'], ['read'], ['write', 'c']],
    {lines: ['\n'], slow: true},
    [ENDED, 'ab\nc', 6],
  ],
  'a write the terminal has yet to show, but not too far behind, runs on': [
    [['write', 'a'], ['write', 'b'], ['read'], ['write', 'c']],
    {lines: ['\n'], slow: true, ahead: true},
    [ENDED, 'ab\nc', 2],
  ],
  'a run that writes something else than before is stopped': [[['counter'], ['read'], ['write', 'x']], {lines: ['\n']}, [DIVERGED, '1', 2]],
  // The program able to wait, at hand before the first answer: the run
  // goes on in it, and never begins again.
  'with the program able to wait at hand, the second run is the last': [
    [['write', 'a? '], ['read'], ['write', 'b? '], ['read'], ['key'], ['clock'], ['read'], ['write', 'end']],
    {lines: ['1\n', '22\n'], keys: [0x71], clock: [5n * 1000000000000000n], resume: 0},
    [ENDED, 'a? 1\nb? 22\nq5end', 2],
  ],
  'an answer before the program able to wait runs it again as before, until it is at hand': [
    [['read'], ['spin', 60], ['read'], ['read'], ['read'], ['write', 'end']],
    {lines: ['1\n', '2\n', '3\n', '4\n'], resume: 30},
    [ENDED, '1\n2\n3\n4\nend', 3],
  ],
  'an answer before the program able to wait, which comes sooner than a run again would, waits for it': [
    [['spin', 1000], ['read'], ['read'], ['write', 'end']],
    {lines: ['1\n', '2\n'], resume: 30},
    [ENDED, '1\n2\nend', 2],
  ],
  'an answer before the program able to wait, after a short run, runs again at once': [
    [['spin', 200], ['read'], ['read'], ['write', 'end']],
    {lines: ['1\n', '2\n'], resume: 30},
    [ENDED, '1\n2\nend', 3],
  ],
  'with the program able to wait, a write waits for the terminal in the middle of its call': [
    [['write', 'a'], ['write', 'b'], ['read'], ['write', 'c']],
    {lines: ['\n'], slow: true, resume: 0},
    [ENDED, 'ab\nc', 2],
  ],
  'the program able to wait is held to what was shown too': [[['counter'], ['read'], ['write', 'x']], {lines: ['\n'], resume: 0}, [DIVERGED, '1', 2]],
};

describe('a program run again from its start at each wait', () => {
  for (const [title, [steps, answers, [end, shown, runs]]] of Object.entries(CASES)) {
    // A run again that never ends (the same wait, again and again) fails
    // here rather than hangs.
    test(title, {timeout: 20000}, async () => {
      const got = await replayed(steps, answers);
      assert.deepEqual(got.end, end);
      if (shown instanceof RegExp) {
        assert.match(got.shown, shown);
      } else {
        assert.equal(got.shown, shown);
      }
      assert.equal(got.runs, runs, 'runs');
    });
  }
});

describe('the time a run again took to catch up', () => {
  test('is left out of the clock it reads after, and told', {timeout: 20000}, async () => {
    // 60 ms of work before a read: the clock read after the read, less the
    // one before it, is the wait alone (under 10 ms), as on a console,
    // though the run again did the 60 ms once more.
    const got = await replayed([['spin', 60], ['mark'], ['read'], ['since']], {lines: ['\n']});
    assert.deepEqual(got.end, ENDED);
    assert.equal(got.shown, '\n0');
    assert.equal(got.caughtUp.length, 1, 'told once, by the one run again');
    assert.ok(got.caughtUp[0] >= 60, `caught up in ${got.caughtUp[0]} ms`);
  });
});

describe('the run that goes on in the program able to wait', () => {
  // 60 ms of work before a read, done again by the program able to wait.
  const steps = [['spin', 60], ['mark'], ['read'], ['since']];

  test('catching up after the answer came is time behind, left out of the clock and told', {timeout: 20000}, async () => {
    const got = await replayed(steps, {lines: ['\n'], resume: 0, answerAfter: 1});
    assert.deepEqual(got.end, ENDED);
    assert.equal(got.shown, '\n0', 'the wait alone, under 10 ms');
    assert.equal(got.runs, 2);
    assert.ok(got.caughtUp[0] >= 40, `caught up ${got.caughtUp[0]} ms after the answer`);
  });

  test('catching up while the learner still types is not: the clock gives the whole wait', {timeout: 20000}, async () => {
    const got = await replayed(steps, {lines: ['\n'], resume: 0, answerAfter: 85});
    assert.deepEqual(got.end, ENDED);
    assert.equal(got.runs, 2);
    assert.ok(got.caughtUp[0] < 20, `caught up ${got.caughtUp[0]} ms after the answer`);
    // 85 ms waited, 8 tens of ms, where the 60 ms of catching up taken off
    // it would leave 2.
    assert.match(got.shown, /^\n[6-9]$/);
  });
});

test('a million equal clock readings are kept as one run of them', () => {
  const readings = new Readings();
  const reading = new Reading();
  reading.setBigInt(7n);
  for (let i = 0; i < 1e6; ++i) {
    readings.push(reading);
  }
  reading.setBigInt(7n + (5n << 32n)); // its low half the same
  readings.push(reading);
  assert.equal(readings.length, 1e6 + 1);
  assert.equal(readings.runs, 2);
  const reader = readings.reader();
  let sum = 0n;
  while (reader.next(reading)) {
    sum += reading.value;
  }
  assert.equal(sum, 7n * 1000000n + 7n + (5n << 32n));
});

test('a reading kept as halves is the clock\'s to the ns', () => {
  const reading = new Reading();
  for (const ms of [0, 1, 65535, 65536, 2 ** 32 + 1, 1767225600123, 2 ** 44 - 1]) {
    reading.setMs(ms);
    assert.equal(reading.value, BigInt(ms) * 1000000n, `${ms} ms`);
  }
  for (const ns of [0, 2 ** 32 - 1, 2 ** 32, 2 ** 53 - 1, Math.round((1767225600123 + 0.456789) * 1e6), 2 ** 63 + 2 ** 11]) {
    reading.setNs(ns);
    assert.equal(reading.value, BigInt(ns), `${ns} ns`);
  }
  // Less another, or 0 where that is more.
  for (const [from, less, is] of [
    [5n << 32n, 1n, (5n << 32n) - 1n],
    [(5n << 32n) + 3n, 2n << 32n, (3n << 32n) + 3n],
    [7n, 7n, 0n],
    [7n, 8n, 0n],
    [5n << 32n, (5n << 32n) + 1n, 0n],
  ]) {
    const other = new Reading();
    other.setBigInt(less);
    reading.setBigInt(from);
    reading.subtract(other);
    assert.equal(reading.value, is, `${from} - ${less}`);
  }
});
