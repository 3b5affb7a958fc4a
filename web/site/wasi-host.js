// @ts-check
// Runs a console program built for WASI (wasm32-wasip1) as a terminal would:
// standard output goes to `io.write`, each read of standard input takes at
// most one line from `io.readLine` (an empty one is the end of input), and
// the console's key wait asks `io.readKey`. Each of them may answer at once
// or with a promise: then the program is suspended until it settles, with
// JSPI where the engine has it (WebAssembly.Suspending), or else by the
// asyncify transform built into the program. A program with neither (an
// edited lesson in a browser without JSPI) is run again from its start at
// each wait instead, given every earlier answer at once (see Replay), until
// the same program with the asyncify transform is at hand
// (`io.resumable()`, asked for at its first wait): the run goes on in that.
//
// The page runs it in a Worker (program-worker.js); the site's build runs the
// lessons' samples with it in Node.js, answering at once.
//
// A write happened: `io.onWrite(bytes)`, where the io has it, is called at
// the program's fd_write itself, while the program's stack is the one that
// wrote (every write, also those a run again does not show twice), and
// what it returns goes with the bytes to the write shown: io.write(bytes,
// extra). (Trace takes the call stack there, and counts the lines.) Its
// second argument gives the places stack's frames, where the build keeps
// one (where-build.js: an engine whose call stacks give no offsets), else
// null; so does the second argument of a function io.consoleImports.
//
// Memory the program has not written yet: its stack and each block from
// new start as `fill` (0, as fresh memory is, unless told). A RunRecord
// keeps what a run was given (its answers, clock readings and random bytes)
// and what it wrote, so that the page can run the program once more with
// another fill and the same answers (runAgain): output that changes was
// made from a value the program read before it set it.

import {frameSize, lineAt, namesIn, whereInStack} from './lines.js';
import {LIBRARY, PLACES_PAGES} from './where-build.js';

// WASI's numbers.
const SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_INVAL = 28;
const ERRNO_NOSYS = 52;
const ERRNO_SPIPE = 70;
const FILETYPE_CHARACTER_DEVICE = 2;
const RIGHTS_FD_READ = 0x2n;
const RIGHTS_FD_WRITE = 0x40n;
const EVENTTYPE_CLOCK = 0;
const SUBSCRIPTION_CLOCK_ABSTIME = 1;
const CLOCK_REALTIME = 0;
const CLOCK_PROCESS_CPUTIME = 2;
const CLOCK_THREAD_CPUTIME = 3;

// The asyncify transform's states, and the room for the stack it unwinds.
const ASYNCIFY_UNWINDING = 1;
const ASYNCIFY_REWINDING = 2;
const ASYNCIFY_STACK_PAGES = 1;
const PAGE = 65536;

// The most memory a program may have (the linker's --max-memory, in
// toolchain.js): at that size, a failed allocation is the program running
// out of memory.
const MEMORY_LIMIT = 3 * 2 ** 30;

// Where the learner's code called into the file `where` is in, if that is
// another file (a header's function called from main.cpp, which the status
// names too): {function, file, line}, or null. From the engine's call stack
// where it gives offsets, else from the places stack the build keeps.
function calledAt(module, lines, stack, host, where) {
  if (!lines) {
    return null;
  }
  const frames = [...String(stack ?? '').matchAll(/wasm-function\[(\d+)\]:0x([0-9a-f]+)/gi)].map((match) => [Number(match[1]), parseInt(match[2], 16)]);
  const chain = [];
  for (const [index, offset] of frames.length > 0 ? frames : (host.placeFrames() ?? [])) {
    const at = lineAt(lines, offset);
    if (at !== null && at.line > 0) {
      chain.push({index, ...at});
    }
  }
  if (chain.length === 0 || chain[0].file !== where.file || chain[0].line !== where.line) {
    return null;
  }
  const out = chain.findIndex((frame) => frame.file !== where.file);
  if (out < 1) {
    return null;
  }
  const [section] = WebAssembly.Module.customSections(module, 'name');
  const name = namesIn(section ? new Uint8Array(section) : null)[chain[out - 1].index] ?? '';
  return {function: name.replace(/\(.*$/, ''), file: chain[out].file, line: chain[out].line};
}

// How a program ended: its exit status, or why it stopped without one.
export class Exit {
  constructor(status) {
    this.status = status;
  }
}

// Thrown when the program calls abort() (the console layer's): a console
// ends it with SIGABRT, its exit status 134.
class Aborted extends Error {
  constructor() {
    super('aborted');
  }
}

// Thrown when the console layer's checks find a fault (a null pointer used,
// a second delete...): what it was, and where when the check knew it.
class Fault extends Error {
  constructor(message, where) {
    super(message);
    this.where = where;
  }
}

export function hasJspi() {
  return typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
}

export function isAsyncified(module) {
  return WebAssembly.Module.exports(module).some((entry) => entry.name === 'asyncify_start_unwind');
}

// Runs `module` to its end, with JSPI if the engine has it and `jspi` does
// not say otherwise. Resolves to {status} when it exits, or to
// {trap: reason, message, file, line} when it stops otherwise: reason is
// 'memory' (it ran out of memory), 'stack' (its call stack overflowed),
// 'fault' (the console layer's checks stopped it), 'replay' (run again, it
// wrote something else) or 'trap'; file and line, where known, are where
// in the learner's code (from the checks, or from `lines`, the module's
// line table: lines.js).
// A run given a RunRecord's replaying io that needs more than the record
// holds resolves to {unfinished: true}.
export async function runProgram(module, io, {jspi = hasJspi(), lines = null, fill = 0} = {}) {
  io = withProcessClock(io);
  let host = new Host(io, fill);
  // Gone on in the program with the asyncify transform: its code is not
  // where its line table says, but it keeps its places (where-build.js).
  let resumed = false;
  try {
    if (isAsyncified(module)) {
      await host.runWithAsyncify(module);
    } else if (jspi && hasJspi()) {
      await host.runWithJspi(module);
    } else {
      const replay = new Replay(io);
      /** @type {Promise<WebAssembly.Module | null> | null} */
      let resumable = null;
      try {
        for (;;) {
          host = new Host(replay.io(), fill);
          try {
            host.runDirectly(module);
            break;
          } catch (error) {
            if (!(error instanceof Waiting)) {
              throw error;
            }
            resumable ??= io.resumable ? io.resumable().catch(() => null) : Promise.resolve(null);
            const able = await replay.settle(error, resumable);
            if (able) {
              // Once more from its start, up to this wait, where it waits.
              resumed = true;
              host = new Host(replay.io({suspends: true}), fill);
              await host.runWithAsyncify(able);
              break;
            }
          }
        }
      } finally {
        replay.finished(); // the last run caught up at its end, if not before
      }
    }
    return {status: 0};
  } catch (error) {
    if (error instanceof Exit) {
      return {status: error.status};
    }
    if (error instanceof Diverged) {
      return {trap: 'replay', message: error.message};
    }
    if (error instanceof RecordEnded) {
      return {unfinished: true};
    }
    const stack = resumed ? '' : error?.stack;
    const where = error instanceof Fault && error.where ? error.where : (whereInStack(lines, stack) ?? host.lastLine(lines));
    const reason = host.reason(error, module);
    const depth = reason === 'engine-stack' ? callsDeep(lines, stack, host) : null;
    // Where the stack says it (not the check), the learner's call into it.
    const called = where && !(error instanceof Fault && error.where) && reason !== 'engine-stack' && reason !== 'stack' ? calledAt(module, lines, stack, host, where) : null;
    return {trap: reason, message: String(error?.message ?? error), ...where, ...(depth ? {depth} : {}), ...(called ? {called} : {})};
  }
}

const HALF = 2 ** 32;

// A clock reading in ns, as the two 32-bit halves of its 64 bits (Numbers):
// a loop on the clock reads it millions of times, and a BigInt made for
// each reading, at each step it goes through (the process's clock, the
// record, a run again), is garbage the engine has to collect, and
// JavaScriptCore lets much of it pile up first.
export class Reading {
  constructor() {
    this.high = 0;
    this.low = 0;
  }

  // An integer Number of ns (a double's, as Math.round gives it).
  /** @param {number} ns */
  setNs(ns) {
    const high = Math.floor(ns / HALF);
    this.high = high;
    this.low = ns - high * HALF;
  }

  // A whole number of ms (as Date.now's), exactly: ms * 1e6 is past what a
  // double holds exactly, so it is made of parts that are each exact.
  /** @param {number} ms */
  setMs(ms) {
    const upper = Math.floor(ms / 65536);
    const product = upper * 1e6; // ms * 1e6 = product * 2^16 + (ms - upper * 2^16) * 1e6
    const high = Math.floor(product / 65536);
    const low = (product - high * 65536) * 65536 + (ms - upper * 65536) * 1e6;
    const carry = Math.floor(low / HALF);
    this.high = high + carry;
    this.low = low - carry * HALF;
  }

  /** @param {bigint} ns */
  setBigInt(ns) {
    this.high = Number(BigInt.asUintN(64, ns) >> 32n);
    this.low = Number(ns & 0xffffffffn);
  }

  // Less `ns` (the halves of another reading), or 0 where that is more.
  /** @param {Reading} ns */
  subtract(ns) {
    let high = this.high - ns.high;
    let low = this.low - ns.low;
    if (low < 0) {
      low += HALF;
      high -= 1;
    }
    this.high = high < 0 ? 0 : high;
    this.low = high < 0 ? 0 : low;
  }

  get value() {
    return (BigInt(this.high) << 32n) | BigInt(this.low);
  }
}

// Reads clock `id` into `out`: `io`'s own where it has one (`time`, as the
// layers here give it; or `now(id)`, a BigInt, as a test's io may), else
// the page's.
/** @param {{time?: (id: number, out: Reading) => void, now?: (id: number) => bigint}} io @param {number} id @param {Reading} out */
function readClock(io, id, out) {
  if (io.time) {
    io.time(id, out);
  } else if (io.now) {
    out.setBigInt(io.now(id));
  } else {
    Host.time(id, out);
  }
}

// The process's clock, as a console's: the time since the program started,
// less the time it waited for its input, a key or a sleep (a console's
// process does not run while it waits). Every other clock is the page's.
// A record of a run keeps these readings as the program saw them (wrap the
// io before recording it), and a replay of it gives them back as they were.
export function withProcessClock(io) {
  if (io.processClock) {
    return io;
  }
  const started = Host.now(1);
  let waited = 0n;
  const since = new Reading(); // started + waited
  since.setBigInt(started);
  const timed = (ask) => (...args) => {
    const answer = ask(...args);
    if (!(answer instanceof Promise)) {
      return answer;
    }
    const from = Host.now(1);
    return answer.finally(() => {
      waited += Host.now(1) - from;
      since.setBigInt(started + waited);
    });
  };
  return {
    ...io,
    processClock: true,
    readLine: timed(() => io.readLine()),
    readKey: timed(() => io.readKey()),
    sleep: io.sleep ? timed((milliseconds) => io.sleep(milliseconds)) : undefined,
    now: undefined,
    /** @param {number} id @param {Reading} out */
    time: (id, out) => {
      if (id !== CLOCK_PROCESS_CPUTIME && id !== CLOCK_THREAD_CPUTIME) {
        readClock(io, id, out);
        return;
      }
      Host.time(1, out);
      out.subtract(since);
    },
  };
}

// How many calls deep the learner's code was when the engine's own stack
// ran out, as text: the frames of the learner's code in the error's call
// stack, where the engine gave them all, down to the program's start (the
// program Worker asks for every frame); or else about as many as the
// program's own stack has room for calls of the innermost function of the
// learner's ("about 12,000"); or, where the program keeps the places of
// the learner's calls itself (WebKit: where-build.js), their count.
function callsDeep(lines, stack, host) {
  if (!lines || lines.offsets.length === 0) {
    return null;
  }
  stack = typeof stack === 'string' ? stack : '';
  const frames = [...stack.matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/gi)].map((match) => parseInt(match[1], 16)).filter((offset) => lineAt(lines, offset) !== null);
  if (frames.length > 0 && /\b_start\b/.test(stack)) {
    return frames.length.toLocaleString('en');
  }
  // Else counted on the places stack, where the build keeps one
  // (where-build.js); or reckoned from the innermost of the learner's
  // functions in the stack.
  const depth = host.placesDepth();
  if (depth !== null && frames.length === 0) {
    return depth > 0 ? depth.toLocaleString('en') : null;
  }
  if (frames.length === 0) {
    return null;
  }
  const size = frameSize(lines, frames[0]);
  const used = host.stackStart !== null && host.stackPointer !== null ? host.stackStart - host.stackPointer.value : 0;
  return size > 0 && used > size ? `about ${Math.round(used / size).toLocaleString('en')}` : null;
}

// Whether a program's functions include the C++ library's stand-in for a
// pure virtual function (a program built with its names: an edited one).
function hasPureVirtual(module) {
  const wanted = new TextEncoder().encode('__cxa_pure_virtual');
  for (const section of WebAssembly.Module.customSections(module, 'name')) {
    const bytes = new Uint8Array(section);
    outer: for (let at = 0; at + wanted.length <= bytes.length; ++at) {
      for (let i = 0; i < wanted.length; ++i) {
        if (bytes[at + i] !== wanted[i]) {
          continue outer;
        }
      }
      return true;
    }
  }
  return false;
}

// A run of a program that must wait and cannot: it ends there, and the
// program runs again once `answer` has settled.
// `answered`: the answer is one to give the next runs (a line, a key, a
// sleep done), not only a write the page has caught up with.
// Clock readings, in the order a run took them, kept as runs of equal
// readings: a browser's clocks are coarse (a tenth of a millisecond, or a
// millisecond), so a loop on the clock reads each value many times over, and
// five seconds of it are some thousands of runs, not millions of readings.
export class Readings {
  constructor() {
    this.highs = new Uint32Array(64); // each run's reading, as Reading's halves
    this.lows = new Uint32Array(64);
    this.counts = new Uint32Array(64);
    this.runs = 0;
    this.length = 0; // every reading
  }

  /** @param {Reading} reading */
  push(reading) {
    const last = this.runs - 1;
    if (last >= 0 && this.lows[last] === reading.low && this.highs[last] === reading.high && this.counts[last] < 0xffffffff) {
      this.counts[last] += 1;
    } else {
      if (this.runs === this.counts.length) {
        this.highs = grown(this.highs);
        this.lows = grown(this.lows);
        this.counts = grown(this.counts);
      }
      this.highs[this.runs] = reading.high;
      this.lows[this.runs] = reading.low;
      this.counts[this.runs] = 1;
      this.runs += 1;
    }
    this.length += 1;
  }

  // The readings from the first, one at a time, each into `out` (false:
  // none left yet; a reading pushed later is the next one then).
  reader() {
    let run = 0;
    let used = 0;
    return {
      /** @param {Reading} out */
      next: (out) => {
        while (run + 1 < this.runs && used >= this.counts[run]) {
          run += 1;
          used = 0;
        }
        if (run >= this.runs || used >= this.counts[run]) {
          return false;
        }
        used += 1;
        out.high = this.highs[run];
        out.low = this.lows[run];
        return true;
      },
    };
  }
}

/** @param {Uint32Array} array */
function grown(array) {
  const twice = new Uint32Array(2 * array.length);
  twice.set(array);
  return twice;
}

class Waiting extends Error {
  constructor(answer, answered = true, due = null) {
    super('waiting');
    this.answer = answer;
    this.answered = answered;
    this.due = due; // a sleep's: when it ends (ns, as Host.now's)
  }
}

class Diverged extends Error {}

// How much of what was shown is kept to hold a later run to it; past that,
// a run again only skips as many bytes.
const REPLAY_KEPT_BYTES = 4 << 20;

// A run without JSPI that took this long to come to its read waits, once
// answered, for the program able to wait (the asyncify pass, a second at
// the least) rather than running again at once: shorter runs are cheaper
// run again than waited for.
const PASS_WAITED_FROM_MS = 1000;

// The program run again from its start at each wait: a program with neither
// JSPI nor asyncify cannot stop in the middle of a call, so a wait ends that
// run, and the next one is given every answer so far at once (lines, keys,
// the sleeps done), the same clock readings and the same random bytes. What
// it writes is shown only past what the learner has already seen, and that
// earlier part must be the same as before. A console program that reads
// nothing but its input is the same program every run.
//
// A run again costs the work of all the runs before it, which a console
// would not have done twice: the clocks it reads after it has caught up
// (done something the run before had not) leave that time out, as does the
// process's clock, so that a program timing a wait across a read gets what
// the learner waited; and the io is told how long it took to catch up
// (`io.caughtUpAfter(milliseconds, output)`), for the page to say; `output`:
// the run before ended at a write, not at a wait for an answer. A write
// never waits for the terminal unless the io says it must (`io.mustWait()`:
// the output is so far ahead that it has to), so output alone does not make
// a run begin again until then. (A run that cannot wait hears nothing from
// the page while it runs: what is ahead of the terminal is then every
// write of that run, and an endless flood of output reaches it.)
//
// Once the program able to wait (the asyncify transform) is at hand at a
// wait, the last run again is that one (`io({suspends: true})`): begun at
// once, while the learner is still typing, it catches up and then waits
// for the answer as a JSPI run would, and never begins again. Only the
// part of its catching up after the answer was given (`io.answeredAt()`,
// in ns as Host.now's, where the io knows it) counts as time behind, and
// where it began after the answer, the wait for it too.
class Replay {
  constructor(io) {
    this.outer = io;
    this.answers = []; // each wait's answer, in order
    this.clocks = new Readings(); // each clock reading, in order
    this.randoms = []; // each random_get's bytes, in order
    this.kept = new Uint8Array(1024); // the first bytes shown, up to REPLAY_KEPT_BYTES
    this.keptLength = 0;
    this.shownLength = 0; // every byte shown
    this.runs = 0;
    this.behind = 0n; // the time runs again took to catch up, in ns
    this.behindHalves = new Reading(); // the same, to take off a reading
    this.finished = () => {}; // the run's end
    this.pending = null; // the answer the next run is to wait for itself
    this.pendingDue = null; // where that is a sleep's end, when it ends
    this.started = 0n; // when the last run began
    this.answerCame = null; // when the last answer came, where the program able to wait was waited for past it
    this.forOutput = false; // the last run ended at a write, not at a wait for an answer
  }

  // A run again caught up, `took` ns after the learner's last answer.
  behindBy(took) {
    this.behind += took;
    this.behindHalves.setBigInt(this.behind);
    this.outer.caughtUpAfter?.(Number(took / 1000n) / 1000, this.forOutput);
  }

  // Resolves once the run that stopped at `waiting` may be followed by the
  // next: to the program able to wait, where `resumable` gives it before
  // the answer comes (the next run waits for that answer itself), else to
  // null once the answer is there. A run again would take about as long as
  // this one took to come here, and the program able to wait has to do all
  // of that once, too, when it comes: so, where that is long (seconds of
  // work before a read), it is waited for that long past the answer before
  // the program runs again (its work, once more). A run that came here
  // sooner than the pass could end runs again at once, as quick as before.
  /** @param {Waiting} waiting @param {Promise<WebAssembly.Module | null> | null} resumable */
  async settle(waiting, resumable = null) {
    this.forOutput = !waiting.answered;
    if (resumable) {
      const took = Number((Host.now(1) - this.started) / 1000000n);
      const hold = took >= PASS_WAITED_FROM_MS ? took : 0;
      const runAgain = waiting.answer.then(() => {
        this.answerCame = Host.now(1);
        return hold === 0 ? null : new Promise((resolve) => setTimeout(() => resolve(null), hold));
      });
      const able = await Promise.race([resumable, runAgain]);
      if (able) {
        this.pending = waiting.answered ? waiting.answer : null;
        this.pendingDue = waiting.due;
        return able;
      }
    }
    const answer = await waiting.answer;
    if (waiting.answered) {
      this.answers.push(answer);
    }
    return null;
  }

  // The io of one run; with `suspends`, of a program that can wait in the
  // middle of a call (the asyncify transform): it is given promises.
  io({suspends = false} = {}) {
    const outer = this.outer;
    this.runs += 1;
    const started = (this.started = Host.now(1));
    // Where the answer came before this run began (the program able to wait
    // was waited for first), the time behind counts from the answer.
    const behindFrom = this.answerCame !== null && this.answerCame < started ? this.answerCame : started;
    this.answerCame = null;
    let caughtUp = this.runs === 1;
    // The first thing this run does that the one before did not: the time
    // it took to get there, since it began, or since the answer it is to
    // wait for itself was given (none where it came later).
    const fresh = (this.finished = () => {
      if (caughtUp) {
        return;
      }
      caughtUp = true;
      const now = Host.now(1);
      if (this.pending === null) {
        this.behindBy(now - behindFrom);
        return;
      }
      const due = this.pendingDue;
      this.pending.then(
        () => {
          // From the answer: where it came before this run began (the
          // program able to wait was waited for), that wait is time behind too.
          const at = due ?? outer.answeredAt?.() ?? Host.now(1);
          this.behindBy(now > at ? now - at : 0n);
        },
        () => {},
      );
    });
    let answered = 0;
    const clocks = this.clocks.reader();
    let randomized = 0;
    let written = 0;
    const wait = (ask, due = null) => {
      if (answered < this.answers.length) {
        return this.answers[answered++];
      }
      fresh();
      let answer;
      if (this.pending !== null) {
        answer = this.pending; // asked for by the run before
        this.pending = null;
      } else {
        answer = ask();
      }
      if (answer instanceof Promise) {
        if (!suspends) {
          throw new Waiting(answer, true, due);
        }
        return answer.then((value) => {
          this.answers.push(value);
          answered += 1;
          return value;
        });
      }
      this.answers.push(answer);
      answered += 1;
      return answer;
    };
    outer.startedAgain?.(); // what the run before recorded is written again
    return {
      name: outer.name,
      consoleImports: outer.consoleImports,
      onWrite: outer.onWrite,
      processClock: outer.processClock,
      readLine: () => wait(() => outer.readLine()),
      readKey: () => wait(() => outer.readKey()),
      sleep: (milliseconds) => wait(() => outer.sleep?.(milliseconds), Host.now(1) + BigInt(Math.round(milliseconds * 1e6))),
      /** @param {number} id @param {Reading} out */
      time: (id, out) => {
        if (clocks.next(out)) {
          return;
        }
        fresh();
        readClock(outer, id, out);
        out.subtract(this.behindHalves);
        this.clocks.push(out);
        clocks.next(out);
      },
      random: (bytes) => {
        if (randomized === this.randoms.length) {
          fresh();
          if (outer.random) {
            outer.random(bytes);
          } else {
            crypto.getRandomValues(bytes);
          }
          this.randoms.push(bytes.slice());
        }
        bytes.set(this.randoms[randomized++].subarray(0, bytes.length));
      },
      write: (bytes, extra) => {
        const old = Math.max(0, Math.min(bytes.length, this.shownLength - written));
        this.hold(written, bytes.subarray(0, old));
        written += bytes.length;
        if (old === bytes.length) {
          return undefined;
        }
        fresh();
        const fresher = bytes.slice(old);
        this.keep(fresher);
        const shown = outer.write(fresher, extra);
        if (shown instanceof Promise && suspends) {
          return shown;
        }
        if (shown instanceof Promise && (outer.mustWait?.() ?? true)) {
          throw new Waiting(shown, false);
        }
        return undefined;
      },
    };
  }

  // Bytes written again at `at`: they must be those shown there before.
  hold(at, bytes) {
    const length = Math.max(0, Math.min(bytes.length, this.keptLength - at));
    for (let i = 0; i < length; ++i) {
      if (this.kept[at + i] !== bytes[i]) {
        throw new Diverged('run again from its start, the program wrote something else than before');
      }
    }
  }

  keep(bytes) {
    const room = Math.min(bytes.length, REPLAY_KEPT_BYTES - this.keptLength);
    if (room > 0) {
      if (this.keptLength + room > this.kept.length) {
        const grown = new Uint8Array(Math.min(REPLAY_KEPT_BYTES, Math.max(2 * this.kept.length, this.keptLength + room)));
        grown.set(this.kept.subarray(0, this.keptLength));
        this.kept = grown;
      }
      this.kept.set(bytes.subarray(0, room), this.keptLength);
      this.keptLength += room;
    }
    this.shownLength += bytes.length;
  }
}

// A run again that asks for more than its record holds (an answer, a clock
// reading, random bytes) or writes more than was kept: it stops there.
class RecordEnded extends Error {}

// How much of a run's output is kept to hold a run again to it.
const RECORD_KEPT_BYTES = 1 << 20;

// What one run was given and what it wrote, to run the program again just
// so: recording(io) is the io of the run recorded, replaying(io) that of a
// run again, which answers at once from the record (also the sleeps) and
// keeps what it writes in `written`.
export class RunRecord {
  constructor() {
    this.answers = []; // each wait's answer, in order: {kind: 'line' | 'key' | 'sleep', value}
    this.clocks = new Readings();
    this.randoms = [];
    this.output = new Bytes(RECORD_KEPT_BYTES);
  }

  recording(io) {
    const keep = (kind, answer) => {
      const kept = (value) => {
        this.answers.push({kind, value});
        return value;
      };
      return answer instanceof Promise ? answer.then(kept) : kept(answer);
    };
    return {
      ...io,
      readLine: () => keep('line', io.readLine()),
      readKey: () => keep('key', io.readKey()),
      sleep: (milliseconds) => keep('sleep', io.sleep?.(milliseconds)),
      now: undefined,
      /** @param {number} id @param {Reading} out */
      time: (id, out) => {
        readClock(io, id, out);
        this.clocks.push(out);
      },
      random: (bytes) => {
        if (io.random) {
          io.random(bytes);
        } else {
          crypto.getRandomValues(bytes);
        }
        this.randoms.push(bytes.slice());
      },
      write: (bytes, extra) => {
        this.output.add(bytes); // before the io hands the bytes on
        return extra === undefined ? io.write(bytes) : io.write(bytes, extra);
      },
    };
  }

  /** @param {{name?: string, consoleImports?: any, onWrite?: any}} io */
  replaying(io, written = new Bytes(RECORD_KEPT_BYTES)) {
    let answered = 0;
    const clocks = this.clocks.reader();
    let randomized = 0;
    const next = (kind) => {
      const answer = this.answers[answered];
      if (answer?.kind !== kind) {
        throw new RecordEnded('the record ends here');
      }
      answered += 1;
      return answer.value;
    };
    return {
      name: io.name,
      consoleImports: io.consoleImports,
      onWrite: io.onWrite,
      written,
      processClock: true, // its readings are the record's
      readLine: () => next('line'),
      readKey: () => next('key'),
      sleep: () => next('sleep'),
      /** @param {number} id @param {Reading} out */
      time: (id, out) => {
        if (!clocks.next(out)) {
          throw new RecordEnded('the record ends here');
        }
      },
      random: (bytes) => {
        const kept = this.randoms[randomized++];
        if (kept === undefined || kept.length < bytes.length) {
          throw new RecordEnded('the record ends here');
        }
        bytes.set(kept.subarray(0, bytes.length));
      },
      write: (bytes) => {
        if (!written.add(bytes)) {
          throw new RecordEnded('more written than kept');
        }
      },
    };
  }
}

// Bytes kept up to a limit.
export class Bytes {
  constructor(limit) {
    this.limit = limit;
    this.bytes = new Uint8Array(256);
    this.length = 0;
    this.full = false; // some were not kept
  }

  // Whether all of `bytes` were kept.
  add(bytes) {
    const room = Math.min(bytes.length, this.limit - this.length);
    if (this.length + room > this.bytes.length) {
      const grown = new Uint8Array(Math.min(this.limit, Math.max(2 * this.bytes.length, this.length + room)));
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    this.bytes.set(bytes.subarray(0, room), this.length);
    this.length += room;
    this.full ||= room < bytes.length;
    return !this.full;
  }

  get kept() {
    return this.bytes.subarray(0, this.length);
  }
}

class Host {
  constructor(io, fill = 0) {
    this.io = io;
    this.fill = fill; // the byte memory not yet written holds
    this.memory = null;
    this.stackPointer = null; // the program's __stack_pointer, where it exports it
    this.places = null; // the places stack, where the build keeps one (where-build.js): {top, here, base}
    this.stackStart = null; // its value at the start
    this.unread = new Uint8Array(0);
    this.encoder = new TextEncoder();
    this.dataView = null; // over the memory's buffer, until it grows
    this.reading = new Reading(); // clock_time_get's
  }

  view() {
    const buffer = this.memory.buffer;
    if (this.dataView?.buffer !== buffer) {
      this.dataView = new DataView(buffer);
    }
    return this.dataView;
  }

  // The stack below the stack pointer (it is first in memory, and grows
  // down: below it, nothing is in use), filled before _start and again as
  // the console layer asks (console.fill, before main); each block from new
  // the program fills itself.
  fillStack() {
    const top = Number(this.stackPointer?.value ?? 0);
    if (this.fill !== 0 && top > 0) {
      new Uint8Array(this.memory.buffer, 0, top).fill(this.fill);
    }
  }

  // The places stack of a build that keeps one (where-build.js): its room,
  // past the program's memory as it is now (its allocator grows beyond).
  preparePlaces(exports) {
    this.places = null;
    const {console_places: top, console_place: here} = exports;
    if (top instanceof WebAssembly.Global && typeof here === 'function') {
      const base = this.memory.grow(PLACES_PAGES) * PAGE;
      top.value = base;
      this.places = {top, here, base};
    }
  }

  // The places stack's frames, innermost first, at most `limit`: [function
  // index, place] each, as an engine's call stack gives them (trace.js's
  // stackFrames); a frame whose first line has not begun yet is left out.
  // Null without a places stack.
  placeFrames(limit = Infinity) {
    if (!this.places) {
      return null;
    }
    const view = this.view();
    const frames = [];
    const innermost = this.places.top.value - 8;
    for (let at = innermost; at >= this.places.base && frames.length < limit; at -= 8) {
      const fn = view.getUint32(at, true);
      // The innermost learner's function's place is in its global; a
      // frame below it had its place written as it called.
      const place = at === innermost && !(fn & LIBRARY) ? this.places.here() >>> 0 : view.getUint32(at + 4, true);
      if (place > 0) {
        frames.push([(fn & ~LIBRARY) >>> 0, place]);
      }
    }
    return frames;
  }

  // How many of the learner's calls are going on, from the places stack
  // (the library's frames on it left out), or null without one.
  placesDepth() {
    if (!this.places) {
      return null;
    }
    const view = this.view();
    let depth = 0;
    for (let at = this.places.top.value - 8; at >= this.places.base; at -= 8) {
      depth += view.getUint32(at, true) & LIBRARY ? 0 : 1;
    }
    return depth;
  }

  // The learner's line that ran last, from the places stack, or null.
  lastLine(lines) {
    for (const [, place] of this.placeFrames(8) ?? []) {
      const where = lines ? lineAt(lines, place) : null;
      if (where !== null) {
        return where;
      }
    }
    return null;
  }

  bytes(address, length) {
    return new Uint8Array(this.memory.buffer, address, length);
  }

  string(address) {
    const bytes = new Uint8Array(this.memory.buffer, address);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  *buffers(iovs, count) {
    const view = this.view();
    for (let i = 0; i < count; ++i) {
      yield [view.getUint32(iovs + 8 * i, true), view.getUint32(iovs + 8 * i + 4, true)];
    }
  }

  // ---- standard output ---------------------------------------------------------

  fdWrite(fd, iovs, count, written) {
    if (fd !== 1 && fd !== 2) {
      return ERRNO_BADF;
    }
    let total = 0;
    for (const [, length] of this.buffers(iovs, count)) {
      total += length;
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const [address, length] of this.buffers(iovs, count)) {
      bytes.set(this.bytes(address, length), at);
      at += length;
    }
    this.view().setUint32(written, total, true);
    if (total === 0) {
      return SUCCESS;
    }
    const extra = this.io.onWrite?.(bytes, (limit) => this.placeFrames(limit)); // every byte, also those a run again does not show twice
    const shown = extra === undefined ? this.io.write(bytes) : this.io.write(bytes, extra);
    return shown instanceof Promise ? shown.then(() => SUCCESS) : SUCCESS;
  }

  // ---- standard input --------------------------------------------------------------

  // As a terminal in canonical mode: a read returns at most one line, and
  // waits for one when none is left; the end of input (Ctrl-D on an empty
  // line) is one read that returns nothing.
  takeInput(iovs, count, read) {
    let total = 0;
    for (const [address, length] of this.buffers(iovs, count)) {
      const part = this.unread.subarray(0, length);
      this.bytes(address, part.length).set(part);
      this.unread = this.unread.subarray(part.length);
      total += part.length;
      if (part.length < length) {
        break;
      }
    }
    this.view().setUint32(read, total, true);
    return SUCCESS;
  }

  fdRead(fd, iovs, count, read) {
    if (fd !== 0) {
      return ERRNO_BADF;
    }
    if (this.unread.length > 0) {
      return this.takeInput(iovs, count, read);
    }
    const take = (line) => {
      this.unread = line;
      return this.takeInput(iovs, count, read);
    };
    const line = this.io.readLine();
    return line instanceof Promise ? line.then(take) : take(line);
  }

  // ---- the rest of WASI that a console program may ask for -------------------------------

  static now(id) {
    if (id === CLOCK_REALTIME) {
      return BigInt(Date.now()) * 1000000n;
    }
    return BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6));
  }

  // The same reading into `out`, made without a BigInt.
  /** @param {number} id @param {Reading} out */
  static time(id, out) {
    if (id === CLOCK_REALTIME) {
      out.setMs(Date.now());
    } else {
      out.setNs(Math.round((performance.timeOrigin + performance.now()) * 1e6));
    }
  }

  sizes(countAddress, sizeAddress, strings) {
    const view = this.view();
    view.setUint32(countAddress, strings.length, true);
    view.setUint32(sizeAddress, strings.reduce((sum, text) => sum + this.encoder.encode(text).length + 1, 0), true);
    return SUCCESS;
  }

  strings(pointers, buffer, strings) {
    let at = buffer;
    strings.forEach((text, i) => {
      const bytes = this.encoder.encode(text);
      this.view().setUint32(pointers + 4 * i, at, true);
      this.bytes(at, bytes.length).set(bytes);
      this.view().setUint8(at + bytes.length, 0);
      at += bytes.length + 1;
    });
    return SUCCESS;
  }

  clockTimeGet(id, time) {
    const reading = this.reading;
    readClock(this.io, id, reading);
    const view = this.view();
    view.setUint32(time + 4, reading.high, true); // first: out of memory, it writes nothing
    view.setUint32(time, reading.low, true);
    return SUCCESS;
  }

  // Only the clock is waited for (sleep and its kin): the earliest time of
  // the subscriptions.
  pollOneoff(subscriptions, events, count, eventCount) {
    const view = this.view();
    let wait = null;
    let chosen = 0;
    for (let i = 0; i < count; ++i) {
      const at = subscriptions + 48 * i;
      if (view.getUint8(at + 8) !== EVENTTYPE_CLOCK) {
        return ERRNO_NOSYS;
      }
      const id = view.getUint32(at + 16, true);
      const timeout = view.getBigUint64(at + 24, true);
      const absolute = (view.getUint16(at + 40, true) & SUBSCRIPTION_CLOCK_ABSTIME) !== 0;
      const milliseconds = Math.max(0, Number(absolute ? timeout - Host.now(id) : timeout) / 1e6);
      if (wait === null || milliseconds < wait) {
        wait = milliseconds;
        chosen = at;
      }
    }
    if (wait === null) {
      return ERRNO_INVAL;
    }
    const report = () => {
      const out = this.view();
      out.setBigUint64(events, out.getBigUint64(chosen, true), true); // its userdata
      out.setUint16(events + 8, SUCCESS, true);
      out.setUint8(events + 10, EVENTTYPE_CLOCK);
      out.setUint32(eventCount, 1, true);
      return SUCCESS;
    };
    const slept = this.io.sleep?.(wait);
    return slept instanceof Promise ? slept.then(report) : report();
  }

  wasi() {
    const name = this.io.name ?? 'program';
    return {
      args_sizes_get: (count, size) => this.sizes(count, size, [name]),
      args_get: (pointers, buffer) => this.strings(pointers, buffer, [name]),
      environ_sizes_get: (count, size) => this.sizes(count, size, []),
      environ_get: () => SUCCESS,
      clock_res_get: (id, resolution) => {
        this.view().setBigUint64(resolution, id === CLOCK_REALTIME ? 1000000n : 1000n, true);
        return SUCCESS;
      },
      clock_time_get: (id, precision, time) => this.clockTimeGet(id, time),
      random_get: (buffer, length) => {
        for (let at = 0; at < length; at += PAGE) {
          const bytes = this.bytes(buffer + at, Math.min(PAGE, length - at));
          if (this.io.random) {
            this.io.random(bytes);
          } else {
            crypto.getRandomValues(bytes);
          }
        }
        return SUCCESS;
      },
      fd_close: (fd) => (fd <= 2 ? SUCCESS : ERRNO_BADF),
      fd_fdstat_get: (fd, stat) => {
        if (fd > 2) {
          return ERRNO_BADF;
        }
        // A terminal: a character device, which cannot seek.
        const view = this.view();
        view.setUint8(stat, FILETYPE_CHARACTER_DEVICE);
        view.setUint16(stat + 2, 0, true);
        view.setBigUint64(stat + 8, fd === 0 ? RIGHTS_FD_READ : RIGHTS_FD_WRITE, true);
        view.setBigUint64(stat + 16, 0n, true);
        return SUCCESS;
      },
      fd_fdstat_set_flags: (fd) => (fd <= 2 ? SUCCESS : ERRNO_BADF),
      fd_prestat_get: () => ERRNO_BADF, // no folders: a lesson has no files
      fd_prestat_dir_name: () => ERRNO_BADF,
      fd_seek: (fd) => (fd <= 2 ? ERRNO_SPIPE : ERRNO_BADF),
      fd_read: (...args) => this.fdRead(...args),
      fd_write: (...args) => this.fdWrite(...args),
      poll_oneoff: (...args) => this.pollOneoff(...args),
      sched_yield: () => SUCCESS,
      proc_exit: (status) => {
        throw new Exit(status);
      },
    };
  }

  // The imports, the waiting ones passed through `suspend`; anything else
  // the program imports answers "not supported".
  imports(module, suspend) {
    const wasi = this.wasi();
    for (const name of ['fd_read', 'fd_write', 'poll_oneoff']) {
      wasi[name] = suspend(wasi[name]);
    }
    const imports = {
      wasi_snapshot_preview1: wasi,
      console: {
        read_key: suspend(() => this.io.readKey()),
        // WASI's clock_time_get without its precision, a 64-bit integer
        // that the engine would make a BigInt of at each call
        // (console/clock_wasi.cpp): the C library's clocks call this one.
        clock_time_get: (id, time) => this.clockTimeGet(id, time),
        abort: () => {
          throw new Aborted();
        },
        fill: () => {
          this.fillStack();
          return this.fill;
        },
        page_bytes: () => (this.places ? PLACES_PAGES * PAGE : 0),
        fault: (what, file, line) => {
          const where = file === 0 ? null : {file: this.string(file).replace(/^(\.\/)+/, ''), line};
          throw new Fault(this.string(what), where);
        },
        // What a traced build adds (Trace's objects: trace-run.js), and a
        // stepping build (Step's probe: step-record.js), which reads the
        // program's memory.
        // (Both are given what the program's memory is, and where the
        // learner's calls are: placeFrames.)
        ...(typeof this.io.consoleImports === 'function' ? this.io.consoleImports(() => this.memory, (limit) => this.placeFrames(limit)) : this.io.consoleImports),
      },
    };
    for (const {module: from, name, kind} of WebAssembly.Module.imports(module)) {
      if (kind === 'function') {
        imports[from] ??= {};
        imports[from][name] ??= () => ERRNO_NOSYS;
      }
    }
    return imports;
  }

  /** @param {WebAssembly.Module} module */
  async runWithJspi(module) {
    const instance = await WebAssembly.instantiate(module, this.imports(module, (fn) => new WebAssembly.Suspending(fn)));
    this.memory = instance.exports.memory;
    this.stackPointer = instance.exports.__stack_pointer ?? null;
    this.preparePlaces(instance.exports);
    this.stackStart = this.stackPointer?.value ?? null;
    this.fillStack();
    await WebAssembly.promising(/** @type {Function} */ (instance.exports._start))();
  }

  // Each wait unwinds the program's stack into memory of its own and returns
  // from _start; once the answer is there, _start is called again and the
  // stack rewound, and the waiting import returns the answer.
  /** @param {WebAssembly.Module} module */
  async runWithAsyncify(module) {
    let exports = null;
    let stack = 0;
    let pending = null;
    let answer;
    const suspend = (fn) => (...args) => {
      if (exports.asyncify_get_state() === ASYNCIFY_REWINDING) {
        exports.asyncify_stop_rewind();
        return answer;
      }
      const result = fn(...args);
      if (!(result instanceof Promise)) {
        return result;
      }
      pending = result;
      exports.asyncify_start_unwind(stack);
      return 0;
    };
    const instance = await WebAssembly.instantiate(module, this.imports(module, suspend));
    exports = instance.exports;
    this.memory = exports.memory;
    this.stackPointer = exports.__stack_pointer ?? null;
    this.preparePlaces(exports);
    this.stackStart = this.stackPointer?.value ?? null;
    this.fillStack();
    // Past the program's memory as it is now: its allocator grows beyond.
    stack = this.memory.grow(ASYNCIFY_STACK_PAGES) * PAGE;
    const view = this.view();
    view.setUint32(stack, stack + 8, true);
    view.setUint32(stack + 4, stack + ASYNCIFY_STACK_PAGES * PAGE, true);
    for (;;) {
      exports._start();
      if (exports.asyncify_get_state() !== ASYNCIFY_UNWINDING) {
        return;
      }
      exports.asyncify_stop_unwind();
      answer = await pending;
      pending = null;
      exports.asyncify_start_rewind(stack);
    }
  }

  // Neither JSPI nor asyncify: every answer must come at once (Replay's io
  // gives it, or ends the run by throwing).
  /** @param {WebAssembly.Module} module */
  runDirectly(module) {
    const refuse = (fn) => (...args) => {
      const result = fn(...args);
      if (result instanceof Promise) {
        throw new Error('this program cannot wait here: the engine has no JSPI and the program no asyncify');
      }
      return result;
    };
    const instance = new WebAssembly.Instance(module, this.imports(module, refuse));
    this.memory = instance.exports.memory;
    this.stackPointer = instance.exports.__stack_pointer ?? null;
    this.preparePlaces(instance.exports);
    this.stackStart = this.stackPointer?.value ?? null;
    this.fillStack();
    /** @type {() => void} */ (instance.exports._start)();
  }

  // Why a program stopped that did not exit.
  reason(error, module) {
    const message = String(error?.message ?? error);
    if (error instanceof Fault) {
      return 'fault';
    }
    if (error instanceof Aborted) {
      return 'abort';
    }
    // The program's own stack, as large as a console's: it is first in
    // memory and grows down, so a frame too large for what is left takes
    // the stack pointer below address 0, and the access traps. Or the
    // engine's own, which each browser keeps smaller.
    if (this.stackPointer?.value < 0) {
      return 'stack';
    }
    if (error instanceof RangeError || /call stack|too much recursion/i.test(message)) {
      return 'engine-stack';
    }
    // A call through a table entry of another type: in a program whose
    // classes have a pure virtual function, the entry that stands for one
    // (the C++ library's __cxa_pure_virtual, which no call can have the
    // type of), called while its object was being made or destroyed.
    if (/signature/i.test(message) && hasPureVirtual(module)) {
      return 'pure-virtual';
    }
    if (this.memory !== null && this.memory.buffer.byteLength + 2 * PAGE >= MEMORY_LIMIT) {
      return 'memory';
    }
    return 'trap';
  }
}
