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
// The page sends:   {type: 'start', module, lines, name, jspi, trace} (no
//                   module: the lesson's own; lines: its line table, or
//                   null; jspi: whether the page has JSPI, and so the
//                   Worker; trace: for a traced build, how many writes to
//                   give their stacks, see trace.js), then the answers
//                   {type: 'input', bytes} (one line; none at the end of
//                   input), {type: 'key', byte}, and {type: 'shown'} for
//                   each output once it is on the terminal.
// The Worker sends: {type: 'output', bytes, frames} (frames: the stack of a
//                   traced write, trace.js's compactStack; '' where the
//                   engine gives no offsets; none past the writes asked
//                   for), {type: 'read'}, {type: 'key'}, for a traced
//                   build {type: 'objects', events, dropped, again} (its
//                   objects' events, trace-objects.js; again: the run
//                   starts over, without JSPI),
//                   and at the end {type: 'exit', status},
//                   {type: 'trap', reason, message, file, line} (file and
//                   line where known), or {type: 'failed',
//                   message} when the prepared program cannot be made.
import {decodePayload} from './payload.js';
import {ObjectEvents, objectImports} from './trace-objects.js';
import {runProgram} from './wasi-host.js';
import {compactStack} from './trace.js';

// How much output may be on its way to the terminal before the program
// waits for it.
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

// A traced program's objects (trace-objects.js): their events go to the
// page before each output, and at the end.
let objects = null;
let linesWritten = 0; // the output's lines so far, for the events' places beside it
function sendObjects(always = false) {
  const events = objects?.take() ?? [];
  if (objects && (events.length > 0 || always)) {
    self.postMessage({type: 'objects', events, dropped: objects.dropped});
  }
}

const io = {
  traced: false,
  tracedWrites: 0, // how many more writes are given their stacks
  write(bytes, stack) {
    sendObjects();
    if (stack === undefined) {
      self.postMessage({type: 'output', bytes}, [bytes.buffer]);
    } else {
      self.postMessage({type: 'output', bytes, frames: compactStack(stack)}, [bytes.buffer]);
      io.traced = --io.tracedWrites > 0;
    }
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
      self.postMessage({type: 'read'});
    });
  },
  readKey() {
    return new Promise((resolve) => {
      answer = resolve;
      self.postMessage({type: 'key'});
    });
  },
  sleep: (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds)),
};

// Runs `module` (none: the lesson's own) to its end; `trace`: for a traced
// build, how many writes to give their stacks; its objects are recorded.
async function start({module, lines, name, jspi, trace = 0}) {
  io.name = name;
  io.tracedWrites = trace;
  io.traced = trace > 0;
  if (trace > 0) {
    objects = new ObjectEvents();
    io.consoleImports = objectImports(
      (event) => objects.record(event) && sendObjects(true),
      () => linesWritten,
      () => objects.count < objects.limit,
    );
    io.programWrote = (bytes) => {
      for (const byte of bytes) {
        linesWritten += byte === 10 ? 1 : 0;
      }
    };
    io.startedAgain = () => {
      objects.restart();
      linesWritten = 0;
      self.postMessage({type: 'objects', again: true, events: [], dropped: 0});
    };
  }
  try {
    module ??= await (prepared ?? Promise.reject(new Error('the program’s script is missing')));
  } catch (error) {
    self.postMessage({type: 'failed', message: error.message});
    return;
  }
  const end = await runProgram(module, io, {jspi, lines});
  sendObjects(true);
  self.postMessage(
    end.trap ? {type: 'trap', reason: end.trap, message: end.message, file: end.file, line: end.line} : {type: 'exit', status: end.status},
  );
}

self.onmessage = async ({data}) => {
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
