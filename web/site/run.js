// @ts-check
// One run of a program on a lesson page: one Worker (program-worker.js),
// made when Run is pressed (so that it starts while the program's code
// loads or compiles), started once the program is there, and ended for
// good by its exit, a trap, Stop or Ctrl-C. What it does is told through
// events that any part of the page subscribes to, xterm.js's way
// (`run.onOutput(listener)` returns a {dispose()}): each output, each wait
// for a line or a key, a traced build's objects; and its end, a promise.
// After its end, its Worker runs the program once more with other bytes in
// the memory it had not written yet, given the same answers: `again` tells
// whether it wrote something else (a value read before it was set).
// The terminal shows the output (the `show` it is made with, which paces
// the program), answers the waits with what the learner types, and stops
// it; Check and Trace listen.
import {Emitter} from './events.js';

/* global PROGRAM_WORKER_SOURCE */

/** @typedef {import('./messages.js').End} End */
/** @typedef {import('./messages.js').Program} Program */
/** @typedef {import('./messages.js').ProgramToPage} ProgramToPage */
/** @typedef {import('./messages.js').ProgramOutput} ProgramOutput */
/** @typedef {import('./messages.js').ProgramObjects} ProgramObjects */
/** @typedef {import('./messages.js').PageToProgram} PageToProgram */
/** @typedef {Worker & {early?: Array<['message', MessageEvent] | ['error', ErrorEvent]>}} ProgramWorker */

// The most memory the page gives a program (toolchain.js), in MB.
const MEMORY_MB = 3 * 1024;

// A trap of the engine in plain words: each engine names them its own way.
const TRAPS = [
  [/divi\w* by zero/i, 'division by zero'],
  [/unrepresentable|integer overflow/i, 'integer overflow in a division'],
  [/call_indirect|indirect call|function signature|table index|null function/i, 'a call through a pointer to a function that is not valid (a virtual function of an object already deleted?)'],
  [/out of bounds/i, 'a memory access outside the program’s memory, through a pointer that holds no address (one read from memory already deleted, or never set?)'],
  [/unreachable/i, 'it aborted'],
];

/** @param {string} message */
function plainTrap(message) {
  const found = TRAPS.find(([pattern]) => /** @type {RegExp} */ (pattern).test(message));
  return found ? /** @type {string} */ (found[1]) : message;
}

/**
 * The learner's call into the file a run stopped in, where that is another
 * file ('' where there is none, or it is not known).
 * @param {import('./messages.js').CalledAt | undefined} called
 */
export const calledText = (called) => (called ? `, in ${called.function || 'a function'} called at ${called.file} line ${called.line}` : '');

/**
 * How a run ended, in the words the status says it with ('' where it ended
 * without a word: started afresh, or nothing ran).
 * @param {End} end
 * @returns {string}
 */
export function endText(end) {
  if ('abandoned' in end) {
    return '';
  }
  if ('stopped' in end) {
    return end.stopped === 'ctrl-c' ? 'Stopped by Ctrl-C.' : end.stopped === 'stop' ? 'Stopped.' : '';
  }
  if ('failed' in end) {
    return end.failed;
  }
  if ('status' in end) {
    return `The program ended with exit status ${end.status}.`;
  }
  const at = end.file ? ` at ${end.file} line ${end.line}${calledText(end.called)}` : '';
  switch (end.trap) {
    case 'memory':
      return `The program ran out of memory (the page allows ${MEMORY_MB.toLocaleString('en')} MB) and was stopped.`;
    case 'stack':
      return `The program used up its stack${at}: 8 MB, as a console program has (too deep a recursion?), and was stopped.`;
    case 'engine-stack': {
      const deep = end.depth ? `, ${end.depth} calls deep` : '';
      return `The program was stopped${at}${deep}: this browser’s own stack for WebAssembly ran out, which is smaller than a console program’s 8 MB.`;
    }
    case 'abort':
      return `The program aborted${at}: it ended with exit status 134, as a console program does (SIGABRT).`;
    case 'pure-virtual':
      return `The program crashed${at}: a pure virtual function called (while its object was being made or destroyed?).`;
    case 'fault':
      return `The program was stopped${at}: ${end.message}.`;
    case 'replay':
      // Without JSPI an edited program runs again from its start at each read.
      return 'The program was stopped: run again from its start for its next input, it wrote something else than the first time, so this browser cannot go on with it. Chromium and Firefox can.';
    default:
      return `The program crashed${at}: ${plainTrap(end.message)}.`;
  }
}

/**
 * What the compiler warned of, in the words the status says after the
 * run's end ('' where it warned of nothing): how many warnings, and the
 * first one's file, line and message (its flag's name left off).
 * @param {readonly import('./messages.js').Diagnostic[]} warnings
 * @returns {string}
 */
export function warningsText(warnings) {
  const first = warnings[0];
  if (!first) {
    return '';
  }
  const message = first.message.replace(/\s*\[-W[^\]]*\]$/, '');
  const count = warnings.length === 1 ? 'a warning' : `${warnings.length} warnings`;
  return `The compiler gave ${count} (first: ${first.file} line ${first.line}: ${message}).`;
}

/**
 * The first of the compiler's warnings of a variable used before it was
 * set, which the run again's finding names, if any.
 * @param {readonly import('./messages.js').Diagnostic[]} warnings
 */
export const uninitWarning = (warnings) => warnings.find((said) => /\[-W(sometimes-)?uninitialized\]/.test(said.message));

/**
 * What the run again found: `differs`, where its output changed (null: it
 * did not); `deleted`, a number in the output that deleted memory reads as.
 * @typedef {{differs: import('./messages.js').AgainDiffers | null, deleted: string | null}} AgainFound
 */

/**
 * The words for a number in the output that memory filled by a delete reads
 * as: a hint, since a program may print it for its own reasons.
 * @param {string} number
 */
export const deletedFinding = (number) =>
  `Its output shows ${number}, which memory reads as once a delete has filled it (bytes 0xDE): was a value read from an object already deleted?`;

// How long the run again may take before nothing is said of it.
const AGAIN_LIMIT_MS = 4000;

// How long a run without JSPI lasts before the page begins to make it able
// to wait in the middle of a call (the asyncify pass, in a Worker of its own):
// a run that has lasted a second is likely to go on; one that ends or stops
// at a fault sooner loads no binaryen (some 100 MB, which WebKit is slow to
// give back) beside the next.
const PASS_BEGUN_AFTER_MS = 1000;

/**
 * What the run again found (again.differs from the Worker), in words: the
 * status says it after the end's, as "But it read a value before it was
 * set: " and this; `warnings`, the compiler's about a variable used before
 * it was set, the first of them named.
 * @param {import('./messages.js').AgainDiffers} differs
 * @param {readonly import('./messages.js').Diagnostic[]} warnings
 * @returns {string}
 */
export function againFinding(differs, warnings = []) {
  const quote = (line) => {
    if (line === null) {
      return 'nothing';
    }
    return JSON.stringify(line.length > 60 ? `${line.slice(0, 60)}…` : line);
  };
  const where =
    differs.line === 0
      ? 'the same output, but it ended otherwise'
      : `line ${differs.line} was ${quote(differs.again)} instead of ${quote(differs.first)}`;
  const warning = uninitWarning(warnings);
  const told = warning ? ` The compiler warned of it: ${warning.file} line ${warning.line}: ${warning.message.replace(/\s*\[-W[\w-]+\]$/, '')}.` : '';
  return `its output changes with what memory held (run again, ${where}).${told}`;
}

export const pageHasJspi = () => typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';

/** @returns {any} */
const assets = () => /** @type {any} */ (self).lessonAssets;

export const hasLessonProgram = () => typeof assets()?.program === 'string';

// The program Worker's script, carried in this one (a page opened from disk
// may not load a Worker from a file); for the lesson's own program, with
// that program's payload before it, so that the Worker starts decoding and
// compiling it as soon as it runs, without waiting for a message from this
// page (which may be busy making itself meanwhile).
/** @type {Map<boolean, string>} */
const workerUrls = new Map();
/** @param {boolean} withProgram */
function workerUrl(withProgram) {
  let url = workerUrls.get(withProgram);
  if (url === undefined) {
    const parts = withProgram ? [`self.lessonProgram = ${JSON.stringify(assets().program)};\n`, PROGRAM_WORKER_SOURCE] : [PROGRAM_WORKER_SOURCE];
    url = URL.createObjectURL(new Blob(parts, {type: 'text/javascript'}));
    workerUrls.set(withProgram, url);
  }
  return url;
}

/**
 * A Worker for the next program. For the lesson's own program, it decodes
 * and compiles that program at once, beside the page's own work.
 * @param {boolean} prepare
 * @returns {ProgramWorker}
 */
export function programWorker(prepare = true) {
  return new Worker(workerUrl(prepare && hasLessonProgram()));
}

/**
 * A Worker that runs the lesson's own program at once, as soon as it has
 * compiled it, before this page has its terminal: what it says until then
 * is kept in its `early`, for the run it is given to.
 * @returns {ProgramWorker}
 */
export function startedWorker() {
  const start = {name: assets().programName, jspi: pageHasJspi()};
  const source = [`self.lessonProgram = ${JSON.stringify(assets().program)};\nself.lessonStart = ${JSON.stringify(start)};\n`, PROGRAM_WORKER_SOURCE];
  const url = URL.createObjectURL(new Blob(source, {type: 'text/javascript'}));
  /** @type {ProgramWorker} */
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  /** @type {NonNullable<ProgramWorker['early']>} */
  const early = [];
  worker.early = early;
  worker.onmessage = (event) => early.push(['message', event]);
  worker.onerror = (event) => {
    event.preventDefault();
    early.push(['error', event]);
  };
  return worker;
}

export class ProgramRun {
  /**
   * @param {ProgramWorker} worker the run's Worker, made early
   * @param {{show: (bytes: Uint8Array) => Promise<void>}} display what shows
   *   the output (the terminal), and resolves once it is shown
   */
  constructor(worker, {show}) {
    this.worker = worker;
    this.show = show;
    this.started = false; // the program was given to the Worker
    this.done = false;
    /** @type {Emitter<ProgramOutput>} */
    this.outputs = new Emitter();
    /** @type {Emitter<{kind: 'line' | 'key'}>} */
    this.waits = new Emitter();
    /** @type {Emitter<ProgramObjects>} */
    this.objectEvents = new Emitter();
    /** @type {Emitter<import('./messages.js').ProgramSteps>} */
    this.stepLogs = new Emitter();
    /** @type {Emitter<{kind: 'line' | 'key', bytes: Uint8Array}>} */
    this.answers = new Emitter();
    /** @type {Emitter<void>} */
    this.starts = new Emitter();
    /** @type {Emitter<{milliseconds: number, output: boolean}>} */
    this.catchUps = new Emitter();
    /** @type {Emitter<Uint8Array[]>} */
    this.repeats = new Emitter();
    /** Each output, before the terminal shows it: {bytes, frames}. */
    this.onOutput = this.outputs.event;
    /** Each wait of the program: for a line ({kind: 'line'}) or a key. */
    this.onWait = this.waits.event;
    /** A traced build's objects' events, in batches. */
    this.onObjects = this.objectEvents.event;
    /** Each answer given to a wait: a line typed (its bytes, the line end
     *  included; none at the end of input) or a key. */
    this.onAnswer = this.answers.event;
    /** A stepping build's log of its steps, in batches. */
    this.onSteps = this.stepLogs.event;
    /** The program is given to its Worker (after its build, if it had one). */
    this.onStart = this.starts.event;
    /** Run again from its start (an engine without JSPI), the program has
     *  caught up with the run before: how many milliseconds that took, and
     *  whether that run had ended at its output (far ahead of the
     *  terminal), not at a wait. */
    this.onCaughtUp = this.catchUps.event;
    /** The outputs of the runs after the first that its program's `repeat`
     *  asked for (after the end, before what the run again found). */
    this.onRepeated = this.repeats.event;
    /** @type {(end: End) => void} */
    let resolve = () => {};
    /** @type {Promise<End>} how it ended */
    this.ended = new Promise((settle) => (resolve = settle));
    this.resolveEnd = resolve;
    /** @type {(found: AgainFound | null) => void} */
    let told = () => {};
    /** @type {Promise<AgainFound | null>}
     *  what the run again found (differs null: the same output), or null
     *  where there was none, or none in time */
    this.again = new Promise((settle) => (told = settle));
    this.tellAgain = told;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    this.againTimer = undefined;
    /** @type {import('./messages.js').Diagnostic[]} the compiler's warnings of a variable used before it was set */
    this.warnings = [];
    /** @type {(() => Promise<WebAssembly.Module | null>) | null} */
    this.resumable = null;
    /** @type {Promise<WebAssembly.Module | null> | null} the program able to wait, being made */
    this.making = null;
    this.resumed = false; // the program able to wait was given to the Worker
    /** @type {string | null} why the program able to wait could not be made */
    this.unresumable = null;
  }

  /**
   * Runs `program` (null: the lesson's own, which its Worker prepared);
   * `trace`, for a traced build, how many writes to give their stacks;
   * `step`, for a stepping build, its plan.
   * @param {Program | null} program
   * @param {{name: string, trace?: number, step?: import('./step-build.js').StepPlan | null}} options
   */
  start(program, {name, trace = 0, step = null}) {
    if (this.done || this.started) {
      return;
    }
    this.started = true;
    performance.mark('run:started');
    this.warnings = program?.warnings ?? [];
    this.resumable = program?.resumable ?? null;
    this.starts.fire();
    if (this.resumable) {
      // Without JSPI, the program able to wait in the middle of a call is
      // made from the run's start, in a Worker of its own on another core
      // (the pass takes seconds): a program that reads has it the sooner at
      // its first wait, and runs again from its start the fewer times. Begun
      // once the run has lasted a moment, or at its first wait if sooner: a
      // run that ends (or stops at a fault) at once loads no binaryen beside
      // the next build. The pass's Worker ends with the run.
      setTimeout(() => {
        if (!this.done) {
          this.making ??= this.resumable?.() ?? null;
          this.making?.catch(() => {}); // said at the first wait
        }
      }, PASS_BEGUN_AFTER_MS);
    }
    const worker = this.worker;
    const early = worker.early; // what a Worker that started at once said so far
    delete worker.early;
    const onMessage = (/** @type {MessageEvent<ProgramToPage>} */ {data}) => this.take(data);
    const onError = (/** @type {ErrorEvent} */ event) => {
      event.preventDefault();
      this.end({failed: `The program could not run: ${event.message || 'its Worker failed'}.`});
    };
    worker.onmessage = onMessage;
    worker.onerror = onError;
    if (early) {
      for (const [kind, event] of early) {
        if (kind === 'message') {
          onMessage(/** @type {MessageEvent<ProgramToPage>} */ (event));
        } else {
          onError(/** @type {ErrorEvent} */ (event));
        }
      }
      return;
    }
    // The Worker waits for the terminal as this page can: with JSPI where
    // the page has it.
    this.post({type: 'start', module: program?.module ?? null, lines: program?.lines ?? null, name, jspi: pageHasJspi(), trace, step, ...(program?.repeat ? {repeat: program.repeat} : {})});
  }

  /** @param {PageToProgram} message */
  post(message) {
    if (!this.done) {
      this.worker.postMessage(message);
    }
  }

  /** @param {ProgramToPage} data */
  take(data) {
    if (data.type === 'again') {
      performance.mark('run:again');
      this.endAgain({differs: data.differs, deleted: data.deleted ?? null});
      return;
    }
    if (data.type === 'repeated') {
      this.repeats.fire(data.outputs);
      return;
    }
    if (this.done) {
      return;
    }
    switch (data.type) {
      case 'output':
        this.outputs.fire(data);
        this.show(data.bytes).then(() => this.post({type: 'shown'}));
        break;
      case 'read':
        this.waits.fire({kind: 'line'});
        break;
      case 'key':
        this.waits.fire({kind: 'key'});
        break;
      case 'caught-up':
        this.catchUps.fire({milliseconds: data.milliseconds, output: data.output === true});
        break;
      case 'resumable':
        // A run without JSPI at its first wait: the program able to wait,
        // being made since the run began (see start), for it to go on in.
        // Where it cannot be made, the run goes on as it was, and the
        // status says why.
        (this.making ??= this.resumable?.() ?? Promise.resolve(null)).then(
          (module) => {
            if (this.done) {
              return;
            }
            this.resumed = module !== null; // (for the tests)
            this.post({type: 'resume', module});
          },
          (error) => {
            if (this.done) {
              return;
            }
            this.unresumable = String(error?.message ?? error);
            this.post({type: 'resume', module: null});
          },
        );
        break;
      case 'objects':
        this.objectEvents.fire(data);
        break;
      case 'steps':
        this.stepLogs.fire(data);
        break;
      // The end is said at once: the terminal shows the output before it,
      // in order, as soon as it has taken it in (its settled() waits).
      case 'exit':
        this.end({status: data.status}, data.type);
        break;
      case 'trap':
        this.end({trap: data.reason, message: data.message, file: data.file, line: data.line, ...(data.depth ? {depth: data.depth} : {}), ...(data.called ? {called: data.called} : {})}, data.reason === 'replay' ? null : data.type);
        break;
      case 'failed':
        this.end({failed: `The program could not start: ${data.message}.`});
        break;
    }
  }

  /**
   * The line the program waits for (its bytes, '\n' included; none: the end
   * of input).
   * @param {Uint8Array} bytes
   */
  answerLine(bytes) {
    if (!this.done) {
      this.answers.fire({kind: 'line', bytes});
    }
    this.post({type: 'input', bytes, at: performance.timeOrigin + performance.now()});
  }

  /** @param {number} byte the key the program waits for */
  answerKey(byte) {
    if (!this.done) {
      this.answers.fire({kind: 'key', bytes: Uint8Array.of(byte)});
    }
    this.post({type: 'key', byte, at: performance.timeOrigin + performance.now()});
  }

  /**
   * Ends it at once, whatever it is doing; `why` is how it ended.
   * @param {End} why
   */
  stop(why = {stopped: 'stop'}, {again = false} = {}) {
    if (this.done) {
      this.endAgain(null); // a run again still going says nothing now
      return;
    }
    this.end(why, again && this.started ? 'asked' : null);
  }

  /**
   * Nothing is to run after all: its build said why.
   * @param {'refused' | 'stopped' | 'crashed'} why
   */
  abandon(why) {
    this.end({abandoned: why});
  }

  /**
   * @param {End} end
   * @param {'exit' | 'trap' | 'asked' | null} again whether the Worker runs
   *   the program again now (it does after its exit or trap; 'asked': it is
   *   asked to, the run stopped at a wait)
   */
  end(end, again = null) {
    if (this.done) {
      return;
    }
    this.done = true;
    performance.mark('run:ended');
    if (again === null) {
      this.endAgain(null);
    } else {
      if (again === 'asked') {
        this.worker.postMessage({type: 'again'});
      }
      this.againTimer = setTimeout(() => this.endAgain(null), AGAIN_LIMIT_MS);
    }
    for (const emitter of [this.outputs, this.waits, this.objectEvents, this.starts]) {
      emitter.dispose();
    }
    this.resolveEnd(end);
  }

  /** @param {AgainFound | null} found */
  endAgain(found) {
    clearTimeout(this.againTimer);
    this.repeats.dispose();
    this.worker.terminate();
    this.tellAgain(found);
  }
}
