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
import {decodePayload} from './payload.js';
import {steppedIo} from './step-worker.js';
import {tracedIo} from './trace-worker.js';
import {runProgram} from './wasi-host.js';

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

/* global lessonProgram, lessonStart */
// The lesson's own program, compiling.
const prepared = typeof self.lessonProgram === 'string' ? decodePayload(lessonProgram).then((bytes) => WebAssembly.compile(bytes)) : null;
prepared?.catch(() => {}); // said at the start
let answer = null; // settles the read or key wait the page is asked for
const ahead = []; // the sizes of the outputs not yet on the terminal
let aheadBytes = 0;
let caughtUp = null; // settles the write that waits for the page

/** @param {ProgramToPage} message @param {Transferable[]} transfer */
const post = (message, transfer = []) => self.postMessage(message, transfer);

/** @type {ReturnType<typeof tracedIo> | null} a traced build's side of the run */
let traced = null;
/** @type {ReturnType<typeof steppedIo> | null} a stepping build's side of the run */
let stepped = null;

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
};

// Runs `module` (none: the lesson's own) to its end; `trace`: for a traced
// build, how many writes to give their stacks; its objects are recorded.
/** @param {Omit<ProgramStart, 'type' | 'lines' | 'trace' | 'step'> & {lines?: ProgramStart['lines'], trace?: number, step?: ProgramStart['step']}} start */
async function start({module, lines = null, name, jspi, trace = 0, step = null}) {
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
  const end = await runProgram(module, io, {jspi, lines});
  traced?.ended();
  stepped?.ended();
  post(end.trap ? {type: 'trap', reason: end.trap, message: end.message, file: end.file, line: end.line, depth: end.depth} : {type: 'exit', status: end.status});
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
      resolve?.(data.type === 'input' ? data.bytes : data.byte);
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
