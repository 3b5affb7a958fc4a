// @ts-check
// Step's side of the program's Worker: the probes of a stepping build
// (step-build.js) call console.step, and this records the run as a log the
// page reads (step-state.js): each line about to run, each call's entry and
// return, each block of the lesson's `new` and `delete`, and what changed
// in memory since the step before, in every variable of every call on the
// stack, in the lesson's globals and in its blocks.
//
// The log is words (Int32Array) with the changed bytes beside them:
//   STEP probe                 a line is about to run (the step's number
//                              is its order among the STEP words)
//   PUSH function top          a call begins; `top`: the stack pointer
//   POP                        the innermost call returns
//   BASE frame                 where the innermost call keeps its locals
//   BYTES address length at    memory from `address` is now these bytes
//   NEW address size probe     a block of the lesson's `new`, at a probe
//   DELETE address probe       a block given to `delete`, at a probe
//   OUTPUT bytes               how many bytes the program has written
//   STOPPED why                the recording stops here, at one of its
//                              limits (STOP: steps, bytes or calls)
//   END                        the run ended
//
// A local's slot is filled with the plan's sentinel when its call begins,
// and a new block when `new` returns it, so that the page can say a value
// that was never set as such.

import {STRING_LAYOUTS} from './step-strings.js';

/** @typedef {import('./step-build.js').StepPlan} StepPlan */

export const LOG = Object.freeze({STEP: 1, PUSH: 2, POP: 3, BASE: 4, BYTES: 5, NEW: 6, DELETE: 7, OUTPUT: 8, STOPPED: 9, END: 10});

// How much a run records at most: past any, it runs on unrecorded. The
// calls on the stack at once are limited too: each step compares every
// call's variables, so an endless recursion would record ever more slowly,
// for as long as the engine's own stack lets it go on (in WebKit, a very
// long time).
export const STEP_LIMIT = 300_000;
export const BYTE_LIMIT = 32 << 20;
export const CALL_LIMIT = 5_000;
export const STOP = Object.freeze({steps: 1, bytes: 2, calls: 3});

// The most of a long std::string's text that is watched.
const TEXT_LIMIT = 256;

// A run that neither writes nor waits still sends its log this often, so
// that the page shows its steps as it goes and keeps them if it is stopped.
const FLUSH_WORDS = 1 << 15;

class Growing {
  /** @param {typeof Int32Array | typeof Uint8Array} Type */
  constructor(Type) {
    this.Type = Type;
    this.data = new Type(1024);
    this.length = 0;
  }

  /** @param {number} extra */
  room(extra) {
    if (this.length + extra > this.data.length) {
      const grown = new this.Type(Math.max(2 * this.data.length, this.length + extra));
      grown.set(this.data.subarray(0, this.length));
      this.data = grown;
    }
  }

  /** @param {number[]} values */
  push(...values) {
    this.room(values.length);
    for (const value of values) {
      this.data[this.length++] = value;
    }
  }

  /** @param {ArrayLike<number>} values */
  append(values) {
    this.room(values.length);
    this.data.set(values, this.length);
    this.length += values.length;
  }

  /** @param {number} from */
  since(from) {
    return this.data.slice(from, this.length);
  }
}

/** @typedef {{fn: number, top: number, base: number | null, line: number}} Frame */

export class StepRecorder {
  /** @param {StepPlan} plan @param {{stepLimit?: number, byteLimit?: number, callLimit?: number}} [limits] */
  constructor(plan, {stepLimit = STEP_LIMIT, byteLimit = BYTE_LIMIT, callLimit = CALL_LIMIT} = {}) {
    this.plan = plan;
    this.stepLimit = stepLimit;
    this.byteLimit = byteLimit;
    this.callLimit = callLimit;
    /** @type {() => (WebAssembly.Memory | null)} */
    this.memory = () => null;
    /** Called when much of the log is not taken yet, and when it stops at its limit. */
    this.onFull = () => {};
    this.restart();
  }

  // The run starts over (without JSPI, at each wait): nothing of the run
  // before is kept.
  restart() {
    this.words = new Growing(Int32Array);
    this.bytes = new Growing(Uint8Array);
    this.takenWords = 0;
    this.takenBytes = 0;
    this.steps = 0;
    this.stopped = false;
    this.output = 0;
    this.outputLogged = 0;
    /** @type {Frame[]} */
    this.frames = [];
    /** @type {Map<number, Uint8Array>} the last bytes logged of each watched place */
    this.shadow = new Map();
    /** @type {Map<number, number>} the lesson's live blocks: address to size */
    this.blocks = new Map();
  }

  /** The import the probes call, over the memory `memory()` gives.
   * @param {() => (WebAssembly.Memory | null)} memory */
  imports(memory) {
    this.memory = memory;
    return {step: (/** @type {number} */ probe, /** @type {number} */ frame) => this.probe(probe, frame >>> 0)};
  }

  /** The program wrote `count` bytes. @param {number} count */
  wrote(count) {
    this.output += count;
  }

  /** @param {number} id @param {number} frame */
  probe(id, frame) {
    if (this.stopped || id < 0) {
      return;
    }
    const probe = this.plan.probes[id];
    const memory = this.memory();
    if (!probe || !memory) {
      return;
    }
    const heap = new Uint8Array(memory.buffer);
    switch (probe.kind) {
      case 'entry':
        this.frames.push({fn: probe.fn, top: frame, base: null, line: -1});
        this.words.push(LOG.PUSH, probe.fn, frame | 0);
        break;
      case 'leave': {
        const at = this.frames.findLastIndex((f) => f.fn === probe.fn);
        if (at >= 0) {
          this.pop(at);
        }
        break;
      }
      case 'new': {
        const size = frame === 0 ? 0 : new DataView(memory.buffer).getUint32(frame - 12, true);
        if (frame !== 0) {
          heap.fill(this.plan.sentinel, frame, frame + size);
          this.blocks.set(frame, size);
          this.words.push(LOG.NEW, frame | 0, size, id);
        }
        break;
      }
      case 'delete':
        if (this.blocks.has(frame)) {
          this.blocks.delete(frame);
          this.shadow.delete(frame);
          this.words.push(LOG.DELETE, frame | 0, id);
        }
        break;
      case 'line':
        if (frame !== 0) {
          this.line(probe, id, frame, heap); // (0: a frame base not set yet)
        }
        break;
    }
    this.limit();
  }

  /** Pops the frames from `at` up. @param {number} at */
  pop(at) {
    while (this.frames.length > at) {
      const frame = /** @type {Frame} */ (this.frames.pop());
      if (frame.base !== null) {
        for (const slot of this.plan.functions[frame.fn].slots) {
          this.shadow.delete(frame.base + slot.offset);
        }
      }
      this.words.push(LOG.POP);
    }
  }

  /** @param {import('./step-build.js').Probe} probe @param {number} id @param {number} base @param {Uint8Array} heap */
  line(probe, id, base, heap) {
    let at = this.frames.findLastIndex((f) => f.fn === probe.fn);
    if (at < 0) {
      this.frames.push({fn: probe.fn, top: base, base: null, line: -1});
      this.words.push(LOG.PUSH, probe.fn, base | 0);
      at = this.frames.length - 1;
    }
    this.pop(at + 1);
    const frame = this.frames[at];
    if (frame.base === null) {
      frame.base = base;
      for (const slot of this.plan.functions[frame.fn].slots) {
        if (slot.unset) {
          heap.fill(this.plan.sentinel, base + slot.offset, base + slot.offset + slot.size);
        }
      }
      this.words.push(LOG.BASE, base | 0);
    }
    if (frame.line === probe.line) {
      return; // the same line, further on: one step
    }
    frame.line = probe.line;
    this.changes(heap);
    if (this.output !== this.outputLogged) {
      this.outputLogged = this.output;
      this.words.push(LOG.OUTPUT, this.output);
    }
    this.words.push(LOG.STEP, id);
    this.steps += 1;
    if (this.words.length - this.takenWords >= FLUSH_WORDS) {
      this.onFull();
    }
  }

  /** Logs what changed in every watched place since it was last logged.
   * @param {Uint8Array} heap */
  changes(heap) {
    for (const frame of this.frames) {
      if (frame.base !== null) {
        for (const slot of this.plan.functions[frame.fn].slots) {
          this.watch(heap, frame.base + slot.offset, slot.size);
          if (slot.text) {
            this.watchText(heap, frame.base + slot.offset, slot.text);
          }
          if (slot.referred) {
            this.watchReferred(heap, frame.base + slot.offset, slot.referred);
          }
        }
      }
    }
    for (const [address, size] of this.plan.globals) {
      this.watch(heap, address, size);
    }
    for (const [address, size] of this.blocks) {
      this.watch(heap, address, size);
    }
  }

  /** A long std::string's text, in a block of the C++ library's.
   * @param {Uint8Array} heap @param {number} address @param {number} version its layout (step-build.js) */
  watchText(heap, address, version) {
    const layout = STRING_LAYOUTS[version];
    if (!layout || address + 12 > heap.length) {
      return;
    }
    const bytes = heap.subarray(address, address + 12);
    if (!layout.long(bytes)) {
      return; // a short one: its text is in it
    }
    const view = new DataView(heap.buffer, heap.byteOffset + address, 12);
    const size = view.getUint32(layout.longSize, true);
    const data = view.getUint32(layout.longData, true);
    if (data !== 0 && data + size <= heap.length) {
      this.watch(heap, data, Math.min(size, TEXT_LIMIT));
    }
  }

  /** What a reference refers to, unless that place is watched already (a
   *  variable, which may be of another size at the same address).
   * @param {Uint8Array} heap @param {number} address @param {number} size */
  watchReferred(heap, address, size) {
    if (address + 4 > heap.length) {
      return;
    }
    const target = new DataView(heap.buffer, heap.byteOffset + address, 4).getUint32(0, true);
    if (target !== 0 && target !== this.plan.sentinel * 0x01010101 && target + size <= heap.length && (this.shadow.get(target)?.length ?? size) === size) {
      this.watch(heap, target, size);
    }
  }

  /** @param {Uint8Array} heap @param {number} address @param {number} size */
  watch(heap, address, size) {
    if (address + size > heap.length) {
      return;
    }
    // (Compared in place: this runs for every watched place at every step.)
    const before = this.shadow.get(address);
    let first = 0;
    let last = size - 1;
    if (before && before.length === size) {
      while (first < size && before[first] === heap[address + first]) {
        first++;
      }
      if (first === size) {
        return;
      }
      while (last > first && before[last] === heap[address + last]) {
        last--;
      }
      before.set(heap.subarray(address + first, address + last + 1), first);
    } else {
      this.shadow.set(address, heap.slice(address, address + size));
    }
    this.words.push(LOG.BYTES, (address + first) | 0, last + 1 - first, this.bytes.length);
    this.bytes.append(heap.subarray(address + first, address + last + 1));
  }

  limit() {
    if (this.stopped) {
      return;
    }
    const why = this.steps >= this.stepLimit ? STOP.steps : this.words.length * 4 + this.bytes.length >= this.byteLimit ? STOP.bytes : this.frames.length > this.callLimit ? STOP.calls : 0;
    if (why !== 0) {
      this.stopped = true;
      this.words.push(LOG.STOPPED, why);
      // The page has it all at once: nothing more is logged until the end,
      // which a run stopped by the learner never reaches.
      this.onFull();
    }
  }

  // The run ended: what changed since the last step, and its end.
  ended() {
    const memory = this.memory();
    if (!this.stopped && memory) {
      this.changes(new Uint8Array(memory.buffer));
      if (this.output !== this.outputLogged) {
        this.outputLogged = this.output;
        this.words.push(LOG.OUTPUT, this.output);
      }
    }
    this.words.push(LOG.END);
  }

  /** What was logged since the last take. */
  take() {
    const words = /** @type {Int32Array} */ (this.words.since(this.takenWords));
    const bytes = /** @type {Uint8Array} */ (this.bytes.since(this.takenBytes));
    this.takenWords = this.words.length;
    this.takenBytes = this.bytes.length;
    return {words, bytes};
  }
}
