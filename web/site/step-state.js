// @ts-check
// Step on the page: the log of a stepped run (step-record.js) read back
// into steps, and any step's state rebuilt from it: the line, the calls on
// the stack with every variable in scope, the lesson's globals and its
// blocks from `new`, each value as the view draws it (step-view.js). The
// variables' places and types are the build's debug information
// (step-build.js's StepDebug). Pure: no page, no Worker.
import {typeName} from './dwarf.js';
import {BYTE_LIMIT, CALL_LIMIT, LOG, STEP_LIMIT, STOP} from './step-record.js';
import {STRING_LAYOUTS, STRING_SIZE} from './step-strings.js';

/** @typedef {import('./step-build.js').StepPlan} StepPlan */
/** @typedef {import('./step-build.js').StepDebug} StepDebug */
/** @typedef {import('./dwarf.js').Type} Type */
/** @typedef {import('./dwarf.js').Var} Var */

/**
 * @typedef {{
 *   index: number, count: number,
 *   file: string, line: number, function: string,
 *   frames: StepFrame[], globals: StepVar[], heap: HeapBlock[],
 *   changed: string[], said: string, end: string | null, stopped: string | null,
 * }} StepState
 * @typedef {{id: string, function: string, file: string, line: number, vars: StepVar[]}} StepFrame
 * @typedef {{id: string, name: string, type: string, value: StepValue, parameter: boolean}} StepVar
 * @typedef {{id: string, type: string, file: string, line: number, count: number, value: StepValue, deleted: number | null, leaked: boolean, pointedBy: string[]}} HeapBlock
 * @typedef {{kind: 'scalar', id: string, text: string}
 *   | {kind: 'unset', id: string}
 *   | {kind: 'pointer', id: string, text: string, state: 'null' | 'points' | 'dangling' | 'past-end' | 'elsewhere', target: string | null, deletedAt: number | null}
 *   | {kind: 'reference', id: string, target: string, text: string}
 *   | {kind: 'string', id: string, text: string}
 *   | {kind: 'array', id: string, elements: StepValue[]}
 *   | {kind: 'object', id: string, type: string, bases: StepValue[], members: {name: string, value: StepValue}[]}} StepValue
 */

/** A call on the stack, as the log makes it: each step keeps its innermost.
 * @typedef {{id: number, fn: number, top: number, base: number | null, parent: FrameNode | null, callerLine: number, callerProbe: number, depth: number}} FrameNode */

/** @typedef {{probe: number, frame: FrameNode, output: number, log: number}} Step */

/** A block's type, from the first pointer at it: its elements' type, and
 *  where they begin in it (after the count new[] keeps before objects with
 *  a destructor, else 0).
 * @typedef {{type: number | null, from: string, offset: number}} BlockType */

// What a recording stopped at one of its limits kept, after so many steps;
// what the last step says of it (the program ran on past it, to its end or
// until the learner stopped it); and the same in a sentence of how the run went.
/** @type {Record<'steps' | 'bytes' | 'calls', (count: number) => string>} */
export const STOPPED_KEPT = {
  steps: (count) => `The first ${count.toLocaleString('en')} steps are recorded, the most a run keeps; the program ran on past them`,
  bytes: () => `The recording stopped at ${BYTE_LIMIT >> 20} MB of log, the most a run keeps; the program ran on past it`,
  calls: () => `The recording stopped at a call ${CALL_LIMIT.toLocaleString('en')} deep, the deepest it follows; the program ran on past it`,
};
/** @type {Record<'steps' | 'bytes' | 'calls', (count: number) => string>} */
export const STOPPED_TEXT = {
  steps: (count) => `${STOPPED_KEPT.steps(count)}.`,
  bytes: (count) => `${STOPPED_KEPT.bytes(count)}.`,
  calls: (count) => `${STOPPED_KEPT.calls(count)}.`,
};
/** @type {Record<'steps' | 'bytes' | 'calls', string>} */
export const STOPPED_WHY = {
  steps: `a run keeps at most ${STEP_LIMIT.toLocaleString('en')} steps`,
  bytes: `a run keeps at most ${BYTE_LIMIT >> 20} MB of log`,
  calls: `it follows calls at most ${CALL_LIMIT.toLocaleString('en')} deep`,
};

/** @typedef {{id: number, address: number, size: number, step: number, file: string, line: number, array: boolean, deletedStep: number | null, deletedLine: number | null}} Block */

const PAGE_BITS = 12;
const PAGE = 1 << PAGE_BITS;
// A copy of memory is kept every so many steps: a move rebuilds a step
// from the copy before it.
const KEY_EVERY = 64;

// Memory as the log has written it: pages of 4 KiB, shared between the
// copies kept and copied when written (a copy costs only its map).
class Pages {
  constructor() {
    /** @type {Map<number, Uint8Array>} */
    this.pages = new Map();
    /** @type {Map<number, Uint8Array>} bytes known (1) per page */
    this.known = new Map();
    /** @type {Set<number>} pages this copy owns */
    this.owned = new Set();
  }

  copy() {
    const other = new Pages();
    other.pages = new Map(this.pages);
    other.known = new Map(this.known);
    this.owned = new Set();
    return other;
  }

  /** @param {number} address @param {Uint8Array} bytes */
  write(address, bytes) {
    let done = 0;
    while (done < bytes.length) {
      const at = address + done;
      const index = at >>> PAGE_BITS;
      const offset = at & (PAGE - 1);
      const length = Math.min(bytes.length - done, PAGE - offset);
      if (!this.owned.has(index)) {
        this.pages.set(index, this.pages.get(index)?.slice() ?? new Uint8Array(PAGE));
        this.known.set(index, this.known.get(index)?.slice() ?? new Uint8Array(PAGE));
        this.owned.add(index);
      }
      /** @type {Uint8Array} */ (this.pages.get(index)).set(bytes.subarray(done, done + length), offset);
      /** @type {Uint8Array} */ (this.known.get(index)).fill(1, offset, offset + length);
      done += length;
    }
  }

  /** The bytes at `address`, or null where any of them was never logged.
   * @param {number} address @param {number} size */
  read(address, size) {
    const out = new Uint8Array(size);
    for (let i = 0; i < size; ) {
      const at = address + i;
      const index = at >>> PAGE_BITS;
      const offset = at & (PAGE - 1);
      const length = Math.min(size - i, PAGE - offset);
      const page = this.pages.get(index);
      const known = this.known.get(index);
      if (!page || !known) {
        return null;
      }
      for (let k = offset; k < offset + length; k++) {
        if (!known[k]) {
          return null;
        }
      }
      out.set(page.subarray(offset, offset + length), i);
      i += length;
    }
    return out;
  }
}

/** The words of a log, as many messages bring them, read once. */
export class StepLog {
  /** @param {StepPlan} plan @param {StepDebug} debug */
  constructor(plan, debug) {
    this.plan = plan;
    this.debug = debug;
    /** @type {Map<number, Type>} */
    this.types = new Map(debug.types.map((type) => [type.offset, type]));
    this.reset();
  }

  reset() {
    /** @type {Int32Array} */
    this.words = new Int32Array(0);
    /** @type {Uint8Array} */
    this.bytes = new Uint8Array(0);
    this.wordStore = new Int32Array(0);
    this.byteStore = new Uint8Array(0);
    this.wordsLength = 0;
    this.bytesLength = 0;
    this.read = 0;
    /** @type {Step[]} */
    this.steps = [];
    /** @type {Block[]} */
    this.blocks = [];
    /** @type {FrameNode | null} */
    this.frame = null;
    this.frames = 0;
    this.output = 0;
    this.memory = new Pages();
    /** @type {Pages[]} */
    this.keys = [];
    /** @type {false | 'steps' | 'bytes' | 'calls'} whether the recording stopped before the run's end, at which limit */
    this.stopped = false;
    this.ended = false;
    this.halted = false; // the learner stopped the run (Stop, Ctrl-C): its last step is the last
    this.lastLine = new Map();
    /** @type {Map<number, BlockType>} each block's type, once a pointer at it gave one */
    this.blockTypes = new Map();
    /** @type {Map<number, {count: number, result: ReturnType<Decoder['run']>}>} steps decoded lately */
    this.decoded = new Map();
  }

  /** More of the log. @param {Int32Array} words @param {Uint8Array} bytes @param {boolean} [again] */
  add(words, bytes, again = false) {
    if (again) {
      this.reset();
    }
    this.wordsLength = append(this, 'words', this.wordsLength, words);
    this.bytesLength = append(this, 'bytes', this.bytesLength, bytes);
    this.parse();
  }

  parse() {
    const w = this.words;
    while (this.read < w.length) {
      const at = this.read;
      const op = w[at];
      if (op === LOG.STEP) {
        const probe = w[at + 1];
        if (this.frame === null) {
          this.read += 2;
          continue;
        }
        if (this.steps.length % KEY_EVERY === 0) {
          this.keys.push(this.memory.copy());
        }
        this.steps.push({probe, frame: this.frame, output: this.output, log: at + 2});
        this.lastLine.set(this.frame.id, probe);
        this.read += 2;
      } else if (op === LOG.PUSH) {
        const parent = this.frame;
        const callerProbe = parent ? this.lastLine.get(parent.id) ?? -1 : -1;
        this.frame = {
          id: this.frames++,
          fn: w[at + 1],
          top: w[at + 2] >>> 0,
          base: null,
          parent,
          callerProbe,
          callerLine: callerProbe >= 0 ? this.plan.probes[callerProbe].line : 0,
          depth: (parent?.depth ?? 0) + 1,
        };
        this.read += 3;
      } else if (op === LOG.POP) {
        this.frame = this.frame?.parent ?? null;
        this.read += 1;
      } else if (op === LOG.BASE) {
        if (this.frame) {
          this.frame.base = w[at + 1] >>> 0;
        }
        this.read += 2;
      } else if (op === LOG.BYTES) {
        const address = w[at + 1] >>> 0;
        const length = w[at + 2];
        const from = w[at + 3];
        this.memory.write(address, this.bytes.subarray(from, from + length));
        this.read += 4;
      } else if (op === LOG.NEW) {
        const probe = this.plan.probes[w[at + 3]];
        const line = probe?.line ?? this.currentLine();
        const file = probe?.file ?? this.currentFile();
        this.blocks.push({id: this.blocks.length, address: w[at + 1] >>> 0, size: w[at + 2], step: this.steps.length, file, line, array: probe?.array === true, deletedStep: null, deletedLine: null});
        this.read += 4;
      } else if (op === LOG.DELETE) {
        const address = w[at + 1] >>> 0;
        const block = this.blocks.findLast((b) => b.address === address && b.deletedStep === null);
        if (block) {
          block.deletedStep = this.steps.length;
          block.deletedLine = this.deleteLine(this.plan.probes[w[at + 2]]);
        }
        this.read += 3;
      } else if (op === LOG.OUTPUT) {
        this.output = w[at + 1];
        this.read += 2;
      } else if (op === LOG.STOPPED) {
        this.stopped = w[at + 1] === STOP.calls ? 'calls' : w[at + 1] === STOP.bytes ? 'bytes' : 'steps';
        this.read += 2;
      } else if (op === LOG.END) {
        this.ended = true;
        this.read += 1;
      } else {
        throw new Error(`a log word ${op} at ${at}`);
      }
    }
  }

  // The line that deletes a block: a delete probe's own, but where it is
  // in a destructor (the deleting one, which a `delete` through a virtual
  // destructor calls) the line of the call that deleted it.
  /** @param {import('./step-build.js').Probe | undefined} probe */
  deleteLine(probe) {
    if (!probe) {
      return this.currentLine();
    }
    let frame = this.frame;
    while (frame && frame.fn === probe.fn && /::~/.test(this.plan.functions[probe.fn].name) && frame.parent) {
      frame = frame.parent;
      const last = this.lastLine.get(frame.id);
      if (last !== undefined && !/::~/.test(this.plan.functions[frame.fn].name)) {
        return this.plan.probes[last].line;
      }
    }
    return probe.line;
  }

  currentLine() {
    const last = this.steps[this.steps.length - 1];
    return last ? this.plan.probes[last.probe].line : 0;
  }

  currentFile() {
    const last = this.steps[this.steps.length - 1];
    return last ? this.plan.probes[last.probe].file : '';
  }

  /** The steps as the moves need them (step-moves.js). */
  outline() {
    return this.steps.map((step) => {
      const probe = this.plan.probes[step.probe];
      return {file: probe.file, line: probe.line, depth: step.frame.depth};
    });
  }

  /** Memory as it was at step `index`. @param {number} index */
  memoryAt(index) {
    const key = Math.floor(index / KEY_EVERY);
    const memory = this.keys[key].copy();
    const from = this.steps[key * KEY_EVERY].log;
    const to = this.steps[index].log;
    const w = this.words;
    for (let at = from; at < to; ) {
      const op = w[at];
      if (op === LOG.BYTES) {
        const address = w[at + 1] >>> 0;
        const length = w[at + 2];
        const start = w[at + 3];
        memory.write(address, this.bytes.subarray(start, start + length));
      }
      at += op === LOG.STEP || op === LOG.BASE || op === LOG.OUTPUT || op === LOG.STOPPED ? 2 : op === LOG.PUSH || op === LOG.DELETE ? 3 : op === LOG.BYTES || op === LOG.NEW ? 4 : 1;
    }
    return memory;
  }

  /** The state at step `index`, with what changed since `before` (the
   *  state of the step before it, when the caller has it).
   * @param {number} index @param {{end?: string | null}} [options] @returns {StepState} */
  state(index, {end = null} = {}) {
    const previous = index > 0 ? this.decode(index - 1) : null;
    const current = this.decode(index);
    const changed = [];
    /** @type {string[]} */
    const said = [];
    if (previous) {
      for (const [id, text] of current.texts) {
        const was = previous.texts.get(id);
        if (was !== undefined && was !== text) {
          changed.push(id);
          if (current.named.has(id)) {
            said.push(`${current.named.get(id)} = ${current.spoken.get(id) ?? text}`);
          }
        }
      }
    }
    const step = this.steps[index];
    const probe = this.plan.probes[step.probe];
    const fn = this.plan.functions[probe.fn];
    const entered = previous !== null && this.steps[index - 1].frame.id !== step.frame.id && step.frame.depth > this.steps[index - 1].frame.depth;
    const last = index === this.steps.length - 1 && (this.ended || this.halted);
    return {
      index,
      count: this.steps.length,
      file: probe.file,
      line: probe.line,
      function: fn.name,
      frames: current.frames,
      globals: current.globals,
      heap: current.heap,
      changed,
      said: `line ${probe.line}${entered ? `, in ${fn.name}` : ''}${said.length > 0 ? `: ${said.slice(0, 6).join(', ')}` : ''}`,
      end: last ? end : null,
      stopped: this.stopped && index === this.steps.length - 1 ? (this.halted ? `${this.limitText()}, not recorded, until it was stopped.` : STOPPED_TEXT[this.stopped](this.steps.length)) : null,
    };
  }

  // What the recording kept, once it stopped at one of its limits.
  limitText() {
    return this.stopped ? STOPPED_KEPT[this.stopped](this.steps.length) : '';
  }

  /** @param {number} index */
  decode(index) {
    // The last few kept: a move decodes the step it leaves and the one it
    // goes to, and the next move one of them again.
    const kept = this.decoded.get(index);
    if (kept && kept.count === this.steps.length) {
      return kept.result;
    }
    const result = new Decoder(this, index).run();
    this.decoded.set(index, {count: this.steps.length, result});
    if (this.decoded.size > 8) {
      this.decoded.delete(/** @type {number} */ (this.decoded.keys().next().value));
    }
    return result;
  }
}

/** Appends `more` to the log's array `key`, which grows by doubling, and
 *  leaves the array a view of what is filled; returns the new length.
 * @param {any} log @param {'words' | 'bytes'} key @param {number} length @param {Int32Array | Uint8Array} more */
function append(log, key, length, more) {
  const store = key === 'words' ? 'wordStore' : 'byteStore';
  /** @type {Int32Array | Uint8Array} */
  let room = log[store];
  if (length + more.length > room.length) {
    const grown = new /** @type {any} */ (room.constructor)(Math.max(2 * room.length, length + more.length, 1024));
    grown.set(room.subarray(0, length));
    room = grown;
    log[store] = room;
  }
  room.set(more, length);
  log[key] = room.subarray(0, length + more.length);
  return length + more.length;
}

// DWARF's encodings of base types.
const ATE = {boolean: 0x02, float: 0x04, signed: 0x05, signedChar: 0x06, unsigned: 0x07, unsignedChar: 0x08, utf: 0x10};
const MAX_ELEMENTS = 64;

/** A place in memory that a pointer may point at: a variable, a global, a block.
 * @typedef {{id: string, address: number, size: number, type: number | null, name: string, frame: string | null, block: Block | null}} Place */

class Decoder {
  /** @param {StepLog} log @param {number} index */
  constructor(log, index) {
    this.log = log;
    this.index = index;
    this.step = log.steps[index];
    this.memory = log.memoryAt(index);
    this.sentinel = log.plan.sentinel;
    /** @type {Place[]} */
    this.places = [];
    /** @type {Map<string, string>} each value's text, by id */
    this.texts = new Map();
    /** @type {Map<string, string>} each value's text as the step says it, by id */
    this.spoken = new Map();
    /** @type {Map<string, string>} the names said of variables, by id */
    this.named = new Map();
    /** @type {Map<number, BlockType>} blocks' types, from pointers at them */
    this.blockTypes = new Map();
    /** @type {Map<number, string[]>} */
    this.pointedBy = new Map();
  }

  /** @param {number | null} offset @returns {Type | undefined} */
  type(offset) {
    return offset === null ? undefined : this.log.types.get(offset);
  }

  /** Through typedefs, qualifiers and declarations. @param {number | null} offset @returns {number | null} */
  bare(offset) {
    for (let depth = 0; depth < 32; depth++) {
      const type = this.type(offset);
      if (!type) {
        return offset;
      }
      if (['typedef', 'const', 'volatile', 'restrict', 'atomic'].includes(type.kind)) {
        offset = type.target;
      } else if (type.declaration && type.name) {
        const full = this.log.debug.types.find((t) => !t.declaration && t.name === type.name && (t.kind === type.kind || (t.kind !== 'enum' && type.kind !== 'enum')));
        return full ? full.offset : offset;
      } else {
        return offset;
      }
    }
    return offset;
  }

  /** @param {number | null} offset @returns {number} */
  size(offset, depth = 0) {
    const type = this.type(this.bare(offset));
    if (!type || depth > 16) {
      return 0;
    }
    if (type.kind === 'pointer' || type.kind === 'reference' || type.kind === 'rvalue_reference') {
      return 4;
    }
    if (type.kind === 'array') {
      const count = type.counts.reduce((p, c) => p * Math.max(c, 0), 1);
      return count * this.size(type.target, depth + 1);
    }
    return type.size ?? 0;
  }

  /** @param {number | null} offset */
  name(offset) {
    return typeText(this.log.types, offset, this.log.debug.types);
  }

  run() {
    const log = this.log;
    // The calls on the stack, outermost first.
    /** @type {import('./step-state.js').FrameNode[]} */
    const nodes = [];
    for (let node = /** @type {FrameNode | null} */ (this.step.frame); node; node = node.parent) {
      nodes.unshift(node);
    }
    const visible = nodes.map((node, i) => {
      const probeId = i === nodes.length - 1 ? this.step.probe : nodes[i + 1].callerProbe;
      const probe = log.plan.probes[probeId];
      const fn = log.debug.functions[node.fn];
      const line = probe ? probe.line : log.plan.functions[node.fn].line;
      const address = probe ? probe.address : fn.lowPc;
      const inScope = varsAt(fn, address).filter((v) => v.line === null || v.line <= line || fn.params.includes(v));
      const id = `f${node.id}`;
      // A pointer may point at any variable of the call, also one of a
      // block just left (a destructor's `this` at the block's brace).
      for (const v of varsAt(fn, null)) {
        if (v.location?.kind === 'fbreg' && node.base !== null) {
          this.places.push({id: varId(id, fn, v), address: node.base + v.location.offset, size: this.size(v.type), type: v.type, name: v.name, frame: log.plan.functions[node.fn].name, block: null});
        }
      }
      return {node, fn, line, inScope, id};
    });
    const globals = log.debug.globals;
    for (const g of globals) {
      if (g.location?.kind === 'addr') {
        this.places.push({id: `g.${globalName(g)}`, address: g.location.address, size: this.size(g.type), type: g.type, name: globalName(g), frame: null, block: null});
      }
    }
    // Every block made by now, deleted ones too (a pointer may dangle at one).
    const blocks = log.blocks.filter((b) => b.step <= this.index);
    for (const block of blocks) {
      this.places.push({id: `h${block.id}`, address: block.address, size: block.size, type: null, name: `block ${block.id + 1}`, frame: null, block});
    }
    /** @type {StepFrame[]} */
    const frames = visible.map(({node, fn, line, inScope, id}) => ({
      id,
      function: log.plan.functions[node.fn].name,
      file: log.plan.functions[node.fn].file,
      line,
      vars: inScope
        .filter((v) => v.location?.kind === 'fbreg' && node.base !== null)
        .map((v) => {
          const own = varId(id, fn, v);
          this.named.set(own, v.name);
          return {
            id: own,
            name: v.name,
            type: this.name(v.type),
            parameter: fn.params.includes(v),
            value: this.value(v.type, /** @type {number} */ (node.base) + /** @type {{offset: number}} */ (v.location).offset, own, v.name),
          };
        }),
    }));
    /** @type {StepVar[]} */
    const globalVars = globals
      .filter((g) => g.location?.kind === 'addr')
      .map((g) => {
        const name = globalName(g);
        const varId = `g.${name}`;
        this.named.set(varId, name);
        return {id: varId, name, type: this.name(g.type), parameter: false, value: this.value(g.type, /** @type {{address: number}} */ (g.location).address, varId, name)};
      });
    /** @type {HeapBlock[]} */
    const heap = [];
    const live = blocks.filter((b) => b.deletedStep === null || b.deletedStep > this.index);
    // A block's type is that of the first pointer at it; blocks reached
    // only through other blocks are typed as they are decoded.
    for (let round = 0; round < 4; round++) {
      let added = false;
      for (const block of live) {
        if (heap.some((h) => h.id === `h${block.id}`) || !this.blockTypes.has(block.id)) {
          continue;
        }
        const {type, offset} = /** @type {BlockType} */ (this.blockTypes.get(block.id));
        const element = this.size(type);
        const count = element > 0 ? (block.array ? Math.max(1, Math.floor((block.size - offset) / element)) : 1) : 0;
        const id = `h${block.id}`;
        const value = count <= 1 ? this.value(type, block.address + offset, id, `block ${block.id + 1}`) : this.elements(type, block.address + offset, count, id, `block ${block.id + 1}`);
        heap.push({id, type: this.name(type), file: block.file, line: block.line, count, value, deleted: null, leaked: false, pointedBy: []});
        added = true;
      }
      if (!added) {
        break;
      }
    }
    // A block nobody points at now keeps the type a pointer gave it before.
    for (const [id, type] of this.blockTypes) {
      log.blockTypes.set(id, type);
    }
    for (const block of live) {
      const known = log.blockTypes.get(block.id);
      if (known && !heap.some((h) => h.id === `h${block.id}`)) {
        const id = `h${block.id}`;
        const element = this.size(known.type);
        const count = element > 0 ? (block.array ? Math.max(1, Math.floor((block.size - known.offset) / element)) : 1) : 0;
        const at = block.address + known.offset;
        const value = count <= 1 ? this.value(known.type, at, id, `block ${block.id + 1}`) : this.elements(known.type, at, count, id, `block ${block.id + 1}`);
        heap.push({id, type: this.name(known.type), file: block.file, line: block.line, count, value, deleted: null, leaked: false, pointedBy: []});
      }
    }
    for (const block of live) {
      const id = `h${block.id}`;
      if (!heap.some((h) => h.id === id)) {
        heap.push({id, type: `${block.size} bytes`, file: block.file, line: block.line, count: 0, value: {kind: 'scalar', id, text: `${block.size} bytes`}, deleted: null, leaked: false, pointedBy: []});
      }
    }
    for (const block of blocks) {
      const id = `h${block.id}`;
      if (block.deletedStep !== null && block.deletedStep <= this.index && this.pointedBy.has(block.id)) {
        heap.push({id, type: this.blockTypes.has(block.id) ? this.name(/** @type {BlockType} */ (this.blockTypes.get(block.id)).type) : `${block.size} bytes`, file: block.file, line: block.line, count: 0, value: {kind: 'scalar', id, text: 'deleted'}, deleted: block.deletedLine, leaked: false, pointedBy: []});
      }
    }
    heap.sort((a, b) => Number(a.id.slice(1)) - Number(b.id.slice(1)));
    for (const h of heap) {
      const block = log.blocks[Number(h.id.slice(1))];
      h.pointedBy = this.pointedBy.get(block.id) ?? [];
      h.leaked = h.deleted === null && h.pointedBy.length === 0;
    }
    return {frames, globals: globalVars, heap, texts: this.texts, named: this.named, spoken: this.spoken};
  }

  /** @param {number} address @param {number} size */
  unset(address, size) {
    const bytes = this.memory.read(address, size);
    return bytes !== null && size > 0 && bytes.every((b) => b === this.sentinel);
  }

  /**
   * @param {number | null} typeOffset @param {number} address @param {string} id @param {string} name
   * @returns {StepValue}
   */
  value(typeOffset, address, id, name, depth = 0) {
    const bare = this.bare(typeOffset);
    const type = this.type(bare);
    const said = (/** @type {StepValue} */ v, /** @type {string} */ text) => {
      this.texts.set(id, text);
      this.spoken.set(id, v.kind === 'unset' ? 'not yet set' : 'text' in v ? v.text : text);
      return v;
    };
    if (!type || depth > 8) {
      return said({kind: 'scalar', id, text: '?'}, '?');
    }
    const size = this.size(bare);
    if (type.kind === 'array') {
      const count = type.counts[0] ?? 0;
      if (type.counts.length > 1) {
        const inner = {...type, counts: type.counts.slice(1)};
        const elementSize = size / Math.max(count, 1);
        const elements = [];
        for (let i = 0; i < Math.min(count, MAX_ELEMENTS); i++) {
          elements.push(this.arrayOf(inner, address + i * elementSize, `${id}[${i}]`, `${name}[${i}]`, depth + 1));
        }
        return {kind: 'array', id, elements};
      }
      return this.elements(type.target, address, count, id, name, depth);
    }
    if (['struct', 'class', 'union'].includes(type.kind)) {
      const typeName = this.name(bare);
      if (typeName === 'std::string') {
        return this.string(address, id);
      }
      if (this.unset(address, size)) {
        return said({kind: 'unset', id}, 'not yet set');
      }
      /** @type {StepValue[]} */
      const bases = [];
      const members = [];
      for (const member of type.members) {
        if (member.isBase) {
          const baseName = this.name(member.type);
          bases.push(this.value(member.type, address + member.offset, `${id}.<${baseName}>`, name, depth + 1));
        } else if (member.bitSize === undefined && member.name) {
          members.push({name: member.name, value: this.value(member.type, address + member.offset, `${id}.${member.name}`, `${name}.${member.name}`, depth + 1)});
          this.named.set(`${id}.${member.name}`, `${name}.${member.name}`);
        }
      }
      return {kind: 'object', id, type: typeName, bases, members};
    }
    const bytes = this.memory.read(address, size);
    if (bytes === null || size === 0) {
      return said({kind: 'scalar', id, text: '?'}, '?');
    }
    if (bytes.every((b) => b === this.sentinel)) {
      return said({kind: 'unset', id}, 'not yet set');
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (type.kind === 'pointer') {
      return this.pointer(view.getUint32(0, true), type.target, id, name, said);
    }
    if (type.kind === 'reference' || type.kind === 'rvalue_reference') {
      const target = view.getUint32(0, true);
      const place = this.placeAt(target, type.target, {pastEnd: false});
      const shown = this.targetValueText(type.target, target);
      const text = place ? `another name for ${place.label}` : 'another name for a value with no name here';
      return said({kind: 'reference', id, target: place?.id ?? '', text: shown === null ? text : `${text}: ${shown}`}, shown ?? text);
    }
    if (type.kind === 'enum') {
      const n = size === 1 ? view.getInt8(0) : size === 2 ? view.getInt16(0, true) : view.getInt32(0, true);
      const named = type.enumerators?.find((e) => e.value === n);
      const text = named ? named.name : String(n);
      return said({kind: 'scalar', id, text}, text);
    }
    if (type.kind === 'base') {
      const text = scalarText(type, view);
      return said({kind: 'scalar', id, text}, text);
    }
    return said({kind: 'scalar', id, text: '?'}, '?');
  }

  /** @param {Type} inner @param {number} address @param {string} id @param {string} name @param {number} depth @returns {StepValue} */
  arrayOf(inner, address, id, name, depth) {
    const count = inner.counts[0] ?? 0;
    if (inner.counts.length > 1) {
      const rest = {...inner, counts: inner.counts.slice(1)};
      const elementSize = (this.size(inner.target) * inner.counts.slice(1).reduce((p, c) => p * c, 1));
      const elements = [];
      for (let i = 0; i < Math.min(count, MAX_ELEMENTS); i++) {
        elements.push(this.arrayOf(rest, address + i * elementSize, `${id}[${i}]`, `${name}[${i}]`, depth + 1));
      }
      return {kind: 'array', id, elements};
    }
    return this.elements(inner.target, address, count, id, name, depth);
  }

  /** @param {number | null} elementType @param {number} address @param {number} count @param {string} id @param {string} name @returns {StepValue} */
  elements(elementType, address, count, id, name, depth = 0) {
    const element = this.size(elementType);
    const bare = this.type(this.bare(elementType));
    if (bare?.kind === 'base' && element === 1 && (bare.encoding === ATE.signedChar || bare.encoding === ATE.unsignedChar)) {
      // An array of char is shown as its text too.
      const bytes = this.memory.read(address, count);
      if (bytes !== null && !bytes.every((b) => b === this.sentinel)) {
        const end = bytes.indexOf(0);
        const text = quote(new TextDecoder().decode(bytes.subarray(0, end < 0 ? bytes.length : end)));
        this.texts.set(id, text);
        return {kind: 'string', id, text};
      }
    }
    const elements = [];
    for (let i = 0; i < Math.min(count, MAX_ELEMENTS); i++) {
      elements.push(this.value(elementType, address + i * element, `${id}[${i}]`, `${name}[${i}]`, depth + 1));
      this.named.set(`${id}[${i}]`, `${name}[${i}]`);
    }
    return {kind: 'array', id, elements};
  }

  /** A std::string's text, in the layout of the build's libc++
   *  (step-strings.js).
   * @param {number} address @param {string} id @returns {StepValue} */
  string(address, id) {
    const bytes = this.memory.read(address, STRING_SIZE);
    if (bytes === null) {
      this.texts.set(id, '?');
      return {kind: 'scalar', id, text: '?'};
    }
    if (bytes.every((b) => b === this.sentinel)) {
      this.texts.set(id, 'not yet set');
      return {kind: 'unset', id};
    }
    const layout = STRING_LAYOUTS[this.log.plan.stringLayout ?? 2];
    const view = new DataView(bytes.buffer, bytes.byteOffset, STRING_SIZE);
    let text;
    if (!layout.long(bytes)) {
      const size = layout.shortSize(bytes);
      text = size < STRING_SIZE ? quote(new TextDecoder().decode(bytes.subarray(layout.shortText, layout.shortText + size))) : '?';
    } else {
      const size = view.getUint32(layout.longSize, true);
      const data = this.memory.read(view.getUint32(layout.longData, true), Math.min(size, 256));
      text = data === null ? `(a text of ${size} characters)` : quote(new TextDecoder().decode(data)) + (size > 256 ? ` (its first 256 of ${size} characters)` : '');
    }
    this.texts.set(id, text);
    return {kind: 'string', id, text};
  }

  /**
   * @param {number} address @param {number | null} pointee @param {string} id @param {string} name
   * @param {(v: StepValue, text: string) => StepValue} said @returns {StepValue}
   */
  pointer(address, pointee, id, name, said) {
    if (address === 0) {
      return said({kind: 'pointer', id, text: 'null', state: 'null', target: null, deletedAt: null}, 'null');
    }
    const place = this.placeAt(address, pointee);
    if (!place) {
      const text = `0x${address.toString(16)}`;
      return said({kind: 'pointer', id, text, state: 'elsewhere', target: null, deletedAt: null}, text);
    }
    if (place.block) {
      const block = place.block;
      const offset = this.counted(block, address, pointee);
      if (!this.blockTypes.has(block.id) && address === block.address + offset) {
        this.blockTypes.set(block.id, {type: pointee, from: id, offset});
      }
      this.pointedBy.set(block.id, [...(this.pointedBy.get(block.id) ?? []), id]);
      if (block.deletedStep !== null && block.deletedStep <= this.index) {
        const text = `dangling: its block was deleted at line ${block.deletedLine}`;
        return said({kind: 'pointer', id, text, state: 'dangling', target: place.id, deletedAt: block.deletedLine}, text);
      }
    }
    if (place.pastEnd) {
      const text = `past the end of ${place.label}`;
      return said({kind: 'pointer', id, text, state: 'past-end', target: place.id, deletedAt: null}, text);
    }
    const text = `→ ${place.label}`;
    return said({kind: 'pointer', id, text, state: 'points', target: place.id, deletedAt: null}, `→ ${place.id}`);
  }

  /** The text of the value a reference or pointer reaches, where it is known.
   * @param {number | null} type @param {number} address */
  targetValueText(type, address) {
    const bare = this.type(this.bare(type));
    if (!bare || bare.kind !== 'base') {
      return null;
    }
    const bytes = this.memory.read(address, this.size(type));
    if (bytes === null) {
      return null;
    }
    if (bytes.every((b) => b === this.sentinel)) {
      return 'not yet set';
    }
    return scalarText(bare, new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  }

  /** Where the elements of a block of new[] begin, for a pointer of their
   *  type at the first: past the count new[] keeps before objects with a
   *  destructor (a size_t, or the elements' alignment where larger), when
   *  the count there is as many of them as fill the rest of the block;
   *  else 0.
   * @param {Block} block @param {number} address @param {number | null} pointee */
  counted(block, address, pointee) {
    const offset = address - block.address;
    const element = this.size(pointee);
    if (!block.array || element <= 0 || (offset !== 4 && offset !== 8)) {
      return 0;
    }
    const bytes = this.memory.read(address - 4, 4);
    const count = bytes === null ? 0 : new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true);
    return count >= 1 && offset + count * element === block.size ? offset : 0;
  }

  /** The place a pointer at `address` of type `pointee` points at, as
   *  closely as its type says: the element of an array, the member of an
   *  object, or the whole.
   * @param {number} address @param {number | null} pointee
   * @returns {{id: string, label: string, block: Block | null, pastEnd: boolean} | null} */
  placeAt(address, pointee, {pastEnd: beyond = true} = {}) {
    const deleted = (/** @type {Place} */ place) => place.block !== null && place.block.deletedStep !== null && place.block.deletedStep <= this.index;
    // What holds the address: a live place before a block deleted at that
    // address (its memory given again to a later `new`); and only then one
    // it is just past the end of (a pointer past an array's last element;
    // the next variable may start there, and is then what it points at).
    const holding = this.places.filter((place) => address >= place.address && address < place.address + place.size);
    const place = holding.find((each) => !deleted(each)) ?? holding[0];
    if (place) {
      const label = place.block ? `block ${place.block.id + 1}` : place.name;
      let inner;
      if (place.block) {
        // A block's elements are of its type, or of the pointer's own.
        const known = this.blockTypes.get(place.block.id) ?? this.log.blockTypes.get(place.block.id);
        const type = known?.type ?? pointee;
        const element = this.size(type);
        const start = known?.offset ?? this.counted(place.block, address, pointee);
        const offset = address - place.address - start;
        const i = element > 0 ? Math.floor(offset / element) : 0;
        inner = place.block.array && element > 0 && offset >= 0 && place.size - start >= 2 * element ? this.descend(type, offset - i * element, pointee, `${place.id}[${i}]`, `${label}[${i}]`) : this.descend(type, offset, pointee, place.id, label);
      } else {
        inner = this.descend(place.type, address - place.address, pointee, place.id, label);
      }
      return {id: inner.id, label: place.frame ? `${inner.label} in ${place.frame}` : inner.label, block: place.block, pastEnd: false};
    }
    if (!beyond) {
      return null;
    }
    const before = this.places.find((each) => each.size > 0 && address === each.address + each.size && !deleted(each)) ?? this.places.find((each) => each.size > 0 && address === each.address + each.size);
    if (before) {
      const label = before.block ? `block ${before.block.id + 1}` : before.frame ? `${before.name} in ${before.frame}` : before.name;
      return {id: before.id, label, block: before.block, pastEnd: true};
    }
    return null;
  }

  /** Whether two types are one, through typedefs and qualifiers.
   * @param {number | null} a @param {number | null} b */
  same(a, b) {
    const x = this.bare(a);
    const y = this.bare(b);
    if (x === y) {
      return true;
    }
    const tx = this.type(x);
    const ty = this.type(y);
    return Boolean(tx && ty && tx.kind === ty.kind && tx.name !== null && tx.name === ty.name && tx.kind !== 'base') || Boolean(tx && ty && tx.kind === 'base' && ty.kind === 'base' && tx.name === ty.name);
  }

  /** The innermost part of a place of type `type`, at `offset` in it, that a
   *  pointer to `pointee` points at: an element, a member or a base of the
   *  pointee's type, else the whole place.
   * @param {number | null} type @param {number} offset @param {number | null} pointee @param {string} id @param {string} label
   * @returns {{id: string, label: string}} */
  descend(type, offset, pointee, id, label, depth = 0) {
    const found = this.part(type, offset, pointee, id, label, depth);
    return found ?? {id, label};
  }

  /** @param {number | null} type @param {number} offset @param {number | null} pointee @param {string} id @param {string} label @param {number} depth
   * @returns {{id: string, label: string} | null} */
  part(type, offset, pointee, id, label, depth) {
    if (offset === 0 && this.same(type, pointee)) {
      return {id, label};
    }
    const t = this.type(this.bare(type));
    if (!t || depth > 8) {
      return null;
    }
    if (t.kind === 'array') {
      // An element of every dimension: a[i][j] from its place in the whole.
      const element = this.size(t.target);
      if (element > 0 && t.counts.every((count) => count > 0)) {
        let flat = Math.floor(offset / element);
        const indexes = [];
        for (let d = t.counts.length - 1; d >= 0; d--) {
          indexes.unshift(flat % t.counts[d]);
          flat = Math.floor(flat / t.counts[d]);
        }
        const path = indexes.map((i) => `[${i}]`).join('');
        return this.part(t.target, offset % element, pointee, `${id}${path}`, `${label}${path}`, depth + 1) ?? {id: `${id}${path}`, label: `${label}${path}`};
      }
    }
    if (['struct', 'class', 'union'].includes(t.kind)) {
      for (const member of t.members) {
        const size = this.size(member.type);
        if (offset >= member.offset && (offset < member.offset + size || (size === 0 && offset === member.offset))) {
          const name = member.isBase ? `<${this.name(member.type)}>` : member.name;
          const inner = this.part(member.type, offset - member.offset, pointee, `${id}.${name}`, member.isBase ? label : `${label}.${member.name}`, depth + 1);
          if (inner) {
            return inner;
          }
        }
      }
    }
    return null;
  }
}

/** A global's or a static's name as C++ writes it where another of its
 *  name would be another (a namespace's, a class's, a function's static).
 * @param {Var} v */
function globalName(v) {
  return (v.qualifiedName || v.name).replace(/std::__\d+::/g, 'std::');
}

/** A variable's id in its call: its name, and for one of an inner block
 *  its line too, so that one that hides another of its name is a value of
 *  its own. @param {string} frame @param {import('./dwarf.js').Func} fn @param {Var} v */
function varId(frame, fn, v) {
  return fn.params.includes(v) || fn.scope.vars.includes(v) ? `${frame}.${v.name}` : `${frame}.${v.name}@${v.line ?? 0}`;
}

/** The variables in scope at `address`, from the function's block inwards
 *  (null: all of the function's).
 * @param {import('./dwarf.js').Func} fn @param {number | null} address @returns {Var[]} */
function varsAt(fn, address) {
  /** @type {Var[]} */
  const found = [...fn.params];
  /** @param {import('./dwarf.js').Scope} scope @param {boolean} top */
  const visit = (scope, top) => {
    if (!top && address !== null && !scope.ranges.some(([start, end]) => start <= address && address < end)) {
      return;
    }
    found.push(...scope.vars);
    scope.scopes.forEach((inner) => visit(inner, false));
  };
  visit(fn.scope, true);
  return found;
}

/** @param {string} text */
function quote(text) {
  return JSON.stringify(text);
}

/** A base type's value as C++ would write its literal.
 * @param {Type} type @param {DataView} view */
export function scalarText(type, view) {
  const size = view.byteLength;
  switch (type.encoding) {
    case ATE.boolean:
      return view.getUint8(0) === 0 ? 'false' : 'true';
    case ATE.float:
      if (size === 4) {
        return floatText(view.getFloat32(0, true));
      }
      if (size === 8) {
        return doubleText(view.getFloat64(0, true));
      }
      return '?';
    case ATE.signedChar:
    case ATE.unsignedChar:
      if (size === 1) {
        const code = type.encoding === ATE.signedChar ? view.getInt8(0) : view.getUint8(0);
        return `${charText(code & 0xff)} (${code})`;
      }
      break;
    case ATE.unsigned:
    case ATE.utf:
      return size === 8 ? view.getBigUint64(0, true).toString() : size === 4 ? String(view.getUint32(0, true)) : size === 2 ? String(view.getUint16(0, true)) : String(view.getUint8(0));
    default:
      break;
  }
  return size === 8 ? view.getBigInt64(0, true).toString() : size === 4 ? String(view.getInt32(0, true)) : size === 2 ? String(view.getInt16(0, true)) : String(view.getInt8(0));
}

/** @param {number} code */
function charText(code) {
  const escapes = {0: '\\0', 7: '\\a', 8: '\\b', 9: '\\t', 10: '\\n', 11: '\\v', 12: '\\f', 13: '\\r', 39: "\\'", 92: '\\\\'};
  if (code in escapes) {
    return `'${escapes[/** @type {keyof typeof escapes} */ (code)]}'`;
  }
  return code >= 32 && code < 127 ? `'${String.fromCharCode(code)}'` : `'\\x${code.toString(16)}'`;
}

/** The shortest text that reads back as this double. @param {number} x */
export function doubleText(x) {
  if (Number.isNaN(x)) {
    return 'nan';
  }
  if (!Number.isFinite(x)) {
    return x > 0 ? 'inf' : '-inf';
  }
  return Object.is(x, -0) ? '-0' : String(x);
}

/** The shortest text that reads back as this float. @param {number} x */
export function floatText(x) {
  if (!Number.isFinite(x)) {
    return doubleText(x);
  }
  for (let digits = 1; digits <= 9; digits++) {
    const text = x.toPrecision(digits);
    if (Math.fround(Number(text)) === x) {
      return String(Number(text));
    }
  }
  return String(x);
}

/**
 * A type's name as C++ spells it, from the page's copy of the types.
 * @param {Map<number, Type>} types @param {number | null} offset @param {Type[]} all
 */
function typeText(types, offset, all) {
  const model = {types};
  return cachedName(model, offset, all);
}

/** @type {WeakMap<Type[], Map<number | null, string>>} */
const names = new WeakMap();

/** @param {{types: Map<number, Type>}} model @param {number | null} offset @param {Type[]} all */
function cachedName(model, offset, all) {
  let cache = names.get(all);
  if (!cache) {
    cache = new Map();
    names.set(all, cache);
  }
  if (!cache.has(offset)) {
    cache.set(offset, typeName(model, offset));
  }
  return /** @type {string} */ (cache.get(offset));
}
