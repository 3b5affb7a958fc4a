// @ts-check
// The Worker that runs one program for a lesson page: a fresh one each run,
// so that ending it (Stop, Ctrl-C) is at once, whatever the program does.
// Reads and the key wait are answered by the page; output goes to the page
// at each of the program's writes, which are its flush points, and when the
// page falls behind (an endless flood of output) the program waits for it.
//
// A Worker made for the lesson's own program has that program's payload
// (self.lessonProgram, base64 of gzip) put before this script by the page:
// it decodes and compiles it as soon as it starts, before it is told to run.
// On a page opened to run at once, self.lessonStart ({name, jspi}) is there
// too, and the program starts as soon as it is compiled: the page takes what
// it said meanwhile once its terminal is made.
//
// What the page and the Worker say to each other: messages.js
// (PageToProgram, ProgramToPage). A traced build (trace > 0 in its start)
// has Trace's side of the Worker too (trace-worker.js): the stacks of its
// writes, and its objects' events.
//
// Once the program has ended (or when the page asks, having stopped it at a
// wait), the Worker runs it once more with what memory not yet written holds
// changed (FIRST_FILL, then AGAIN_FILL), given the same answers, clock
// readings and random bytes, and tells the page whether it wrote the same
// ('again'): a difference is a value read before it was set. The page ends
// the Worker when it has heard, or has waited long enough.
import {consoleText} from './console-text.js';
import {decodePayload} from './payload.js';
import {steppedIo} from './step-worker.js';
import {tracedIo} from './trace-worker.js';
import {runProgram, RunRecord, withProcessClock} from './wasi-host.js';

/** @typedef {import('./messages.js').PageToProgram} PageToProgram */
/** @typedef {import('./messages.js').ProgramToPage} ProgramToPage */
/** @typedef {import('./messages.js').ProgramStart} ProgramStart */

// How much output may be on its way to the terminal before the program
// waits for it.
// A trap's call stack with every frame, so that a stack that ran out can
// say how deep it was (wasi-host.js).
Error.stackTraceLimit = Infinity;

const OUTPUT_MESSAGES_AHEAD = 64;
const OUTPUT_BYTES_AHEAD = 1 << 20;
// A run that cannot wait in the middle of a call (no JSPI: wasi-host.js's
// Replay) writes on past that, and waits (begins again from its start) only
// this far ahead: output alone does not make it run again, and a flood
// still cannot fill the page's memory.
const REPLAY_MESSAGES_AHEAD = 1 << 16;
const REPLAY_BYTES_AHEAD = 64 << 20;

// What the program's stack and each block from new hold before it writes
// them: as fresh memory in the run the learner sees, another byte in the
// run again.
const FIRST_FILL = 0x00;
const AGAIN_FILL = 0xa5;

/* global lessonProgram, lessonStart */
// The lesson's own program, compiling.
const prepared = typeof self.lessonProgram === 'string' ? decodePayload(lessonProgram).then((bytes) => WebAssembly.compile(bytes)) : null;
prepared?.catch(() => {}); // said at the start
let answer = null; // settles the read or key wait the page is asked for
const ahead = []; // the sizes of the outputs not yet on the terminal
let aheadBytes = 0;
let caughtUp = null; // settles the write that waits for the page
let resumed = null; // settles with the program able to wait, once asked for
let answeredAt = null; // when the page gave the last answer, in ns (Host.now's clock)

/** @param {ProgramToPage} message @param {Transferable[]} transfer */
const post = (message, transfer = []) => self.postMessage(message, transfer);

/** @type {ReturnType<typeof tracedIo> | null} a traced build's side of the run */
let traced = null;
/** @type {ReturnType<typeof steppedIo> | null} a stepping build's side of the run */
let stepped = null;
/** @type {{module: WebAssembly.Module, lines: any, record: RunRecord, plain: () => object, end?: any} | null} the run, to run again */
let first = null;
let ranAgain = false;

const io = {
  /**
   * @param {Uint8Array} bytes
   * @param {string} [frames] a traced write's stack
   */
  write(bytes, frames) {
    traced?.writing(frames);
    stepped?.before();
    post(frames === undefined ? {type: 'output', bytes} : {type: 'output', bytes, frames}, [bytes.buffer]);
    ahead.push(bytes.length);
    aheadBytes += bytes.length;
    if (ahead.length <= OUTPUT_MESSAGES_AHEAD && aheadBytes <= OUTPUT_BYTES_AHEAD) {
      return undefined;
    }
    return new Promise((resolve) => {
      caughtUp = resolve;
    });
  },
  readLine() {
    return new Promise((resolve) => {
      answer = resolve;
      stepped?.before();
      post({type: 'read'});
    });
  },
  readKey() {
    return new Promise((resolve) => {
      answer = resolve;
      stepped?.before();
      post({type: 'key'});
    });
  },
  sleep: (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds)),
  mustWait: () => ahead.length > REPLAY_MESSAGES_AHEAD || aheadBytes > REPLAY_BYTES_AHEAD,
  /** @param {number} milliseconds @param {boolean} output */
  caughtUpAfter: (milliseconds, output) => post({type: 'caught-up', milliseconds, output}),
  answeredAt: () => answeredAt,
  // Without JSPI: the same program able to wait in the middle of a call,
  // asked of the page once (null: there is none).
  resumable: () =>
    new Promise((resolve) => {
      resumed = resolve;
      post({type: 'resumable'});
    }),
};

// Runs `module` (none: the lesson's own) to its end; `trace`: for a traced
// build, how many writes to give their stacks; its objects are recorded.
/** @param {Omit<ProgramStart, 'type' | 'lines' | 'trace' | 'step'> & {lines?: ProgramStart['lines'], trace?: number, step?: ProgramStart['step']}} start */
async function start({module, lines = null, name, jspi, trace = 0, step = null, repeat = 0}) {
  io.name = name;
  if (trace > 0) {
    traced = tracedIo(trace, post);
    io.consoleImports = traced.consoleImports;
    io.onWrite = traced.onWrite;
    io.startedAgain = traced.startedAgain;
  } else if (step) {
    stepped = steppedIo(step, post);
    io.consoleImports = stepped.consoleImports;
    io.onWrite = stepped.onWrite;
    io.startedAgain = stepped.startedAgain;
  }
  try {
    module ??= await (prepared ?? Promise.reject(new Error('the program’s script is missing')));
  } catch (error) {
    post({type: 'failed', message: error.message});
    return;
  }
  const record = new RunRecord();
  // The run again has Trace's or Step's side too (the program calls it),
  // saying nothing to the page.
  const plain = () => {
    const quiet = trace > 0 ? tracedIo(trace, () => {}) : step ? steppedIo(step, () => {}) : null;
    return {name, consoleImports: quiet?.consoleImports, onWrite: quiet?.onWrite};
  };
  first = {module, lines, record, plain};
  const end = await runProgram(module, record.recording(withProcessClock(io)), {jspi, lines, fill: FIRST_FILL});
  traced?.ended();
  stepped?.ended();
  post(end.trap ? {type: 'trap', reason: end.trap, message: end.message, file: end.file, line: end.line, depth: end.depth, ...(end.called ? {called: end.called} : {})} : {type: 'exit', status: end.status});
  if ('status' in end && repeat > 0) {
    await runRepeated(module, record, name, repeat);
  }
  if (end.trap !== 'replay') {
    first.end = end;
    runAgain();
  }
}

// The program run `times` more, quietly, each with the calendar clock a
// second later than the run before (a program seeded from it draws other
// numbers) and the answers the first run was given; the outputs of those
// that exit are told to the page.
async function runRepeated(module, record, name, times) {
  const outputs = [];
  for (let k = 1; k <= times; ++k) {
    const chunks = [];
    const lines = record.answers.filter((each) => each.kind === 'line').map((each) => each.value);
    const keys = record.answers.filter((each) => each.kind === 'key').map((each) => each.value);
    const io = {
      name,
      write(bytes) {
        chunks.push(bytes.slice());
      },
      readLine: () => lines.shift() ?? new Uint8Array(0),
      readKey: () => keys.shift() ?? -1,
      sleep: () => undefined,
      /** @param {number} id @param {import('./wasi-host.js').Reading} out */
      time: (id, out) => (id === 0 ? out.setMs(Date.now() + 1000 * k) : out.setNs(Math.round((performance.timeOrigin + performance.now()) * 1e6))),
    };
    const end = await runProgram(module, io, {jspi: false});
    if ('status' in end) {
      const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      outputs.push(bytes);
    }
  }
  post({type: 'repeated', outputs}, outputs.map((bytes) => bytes.buffer));
}

/** @param {Uint8Array} bytes */
function lineList(bytes) {
  const lines = [];
  let from = 0;
  for (let at = bytes.indexOf(10); at !== -1; at = bytes.indexOf(10, from)) {
    lines.push(bytes.subarray(from, at + 1));
    from = at + 1;
  }
  if (from < bytes.length) {
    lines.push(bytes.subarray(from));
  }
  return lines;
}

const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

/** @param {any} end */
const endKind = (end) => ('status' in end ? `status ${end.status}` : `trap ${end.trap}`);

// What a number read from memory a delete has filled (its bytes 0xDE) prints
// as: an int, an unsigned, a float, a double, a long long.
const DELETED_READS = /(?<![\w.+-])(-555819298|3739147998|-8\.02976e\+18|-9\.86831e\+148|-2387225703656530210)(?![\w.])/;

// The first such number in what the run wrote, or null.
const deletedRead = (bytes) => DELETED_READS.exec(consoleText(bytes))?.[1] ?? null;

// The run again, once: with the first run ended, its output and end are
// held to the second's; with the first stopped at a wait (the page asks),
// only the output both wrote. What the record did not keep is not held.
async function runAgain() {
  if (first === null || ranAgain) {
    return;
  }
  ranAgain = true;
  const {module, lines, record, plain} = first;
  const deleted = deletedRead(record.output.kept);
  const io = record.replaying(plain());
  const second = await runProgram(module, io, {jspi: false, lines, fill: AGAIN_FILL});
  // Where the browser's own stack ran out, the two runs (one with JSPI, one
  // without) had stacks of different depths: only what both wrote is held.
  const engineStack = (end) => end?.trap === 'engine-stack';
  const ended = first.end !== undefined && !record.output.full && !engineStack(first.end);
  const finished = !('unfinished' in second) && !io.written.full && !engineStack(second);
  const whole = ended && finished;
  // Where one run was cut short, as much of the other as it wrote.
  let was = record.output.kept;
  let now = io.written.kept;
  if (!whole) {
    const length = Math.min(was.length, now.length);
    was = was.subarray(0, length);
    now = now.subarray(0, length);
  }
  const before = lineList(was);
  const after = lineList(now);
  const text = (line) => (line === undefined ? null : consoleText(line).replace(/\r?\n$/, ''));
  for (let i = 0; i < Math.max(before.length, after.length); ++i) {
    if (before[i] === undefined || after[i] === undefined || !sameBytes(before[i], after[i])) {
      post({type: 'again', differs: {line: i + 1, first: text(before[i]), again: text(after[i])}, deleted});
      return;
    }
  }
  if (whole && endKind(first.end) !== endKind(second)) {
    post({type: 'again', differs: {line: 0, first: endKind(first.end), again: endKind(second)}, deleted});
    return;
  }
  post({type: 'again', differs: null, deleted});
}

self.onmessage = async (/** @type {MessageEvent<PageToProgram>} */ {data}) => {
  switch (data.type) {
    case 'start':
      await start(data);
      break;
    case 'input':
    case 'key': {
      const resolve = answer;
      answer = null;
      answeredAt = typeof data.at === 'number' ? BigInt(Math.round(data.at * 1e6)) : null;
      resolve?.(data.type === 'input' ? data.bytes : data.byte);
      break;
    }
    case 'again':
      runAgain();
      break;
    case 'resume': {
      const resolve = resumed;
      resumed = null;
      resolve?.(data.module);
      break;
    }
    case 'shown':
      aheadBytes -= ahead.shift() ?? 0;
      if (caughtUp !== null && ahead.length <= OUTPUT_MESSAGES_AHEAD / 4 && aheadBytes <= OUTPUT_BYTES_AHEAD / 4) {
        const resolve = caughtUp;
        caughtUp = null;
        resolve();
      }
      break;
  }
};

if (typeof self.lessonStart === 'object') {
  start({module: null, name: lessonStart.name, jspi: lessonStart.jspi});
}
