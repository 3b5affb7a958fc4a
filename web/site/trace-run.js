// @ts-check
// Trace's objects, as a traced program runs: the imports that its tracker
// (console/trace_objects.h) calls, which take the call stack of each event,
// and the events kept, in batches for the page. This module runs in the
// program's Worker; what the events mean is trace-objects.js's, on the page.
import {captureStack, STACK_FRAMES, stackFrames} from './trace.js';

// The most events kept of one run: past that, a program that makes objects
// without end is counted, not recorded.
export const EVENTS_KEPT = 2000;

// The imports a traced program's tracker calls (wasi-host.js adds them to
// its "console" module), each event handed to `record(event)`: {kind
// ('made', 'copy', 'move', 'destroyed', or 'returning': a return left a
// block whose end leaves it too, console::trace::returning), which (the
// class's number), object
// and source (the trackers' addresses), place ('stack', 'static', 'heap'),
// frames, outputLines}. `outputLines()` is how many lines the program has
// written so far; `kept()`, whether the event will be kept: past the cap,
// its stack is not taken; `places(limit)`, the places stack's frames where
// the build keeps one (where-build.js), else null: the engine's stack.
export function objectImports(record, outputLines = () => 0, kept = () => true, places = /** @type {(limit: number) => [number, number][] | null} */ (() => null)) {
  const KINDS = ['made', 'copy', 'move'];
  const PLACES = ['stack', 'static', 'heap'];
  const stack = () => (kept() ? (places(STACK_FRAMES) ?? stackFrames(captureStack())) : []);
  return {
    object_made: (kind, which, object, source, place) =>
      record({kind: KINDS[kind], which, object: object >>> 0, source: kind === 0 ? null : source >>> 0, place: PLACES[place], frames: stack(), outputLines: outputLines()}),
    object_destroyed: (which, object, place) =>
      record({kind: which < 0 ? 'returning' : 'destroyed', which, object: object >>> 0, place: PLACES[place], frames: stack(), outputLines: outputLines()}),
  };
}

// How many events go to the page at once, at most, and how often the count
// of those past the cap is said again.
const EVENTS_BATCH = 256;
const DROPPED_SAID_EVERY = 10000;

// The events of a run as they come, capped at EVENTS_KEPT: `take()` gives
// those not taken yet; `dropped` counts those past the cap. `record` says
// whether it is time to send what it has (a program that makes objects and
// writes nothing has its events sent all the same).
export class ObjectEvents {
  constructor(limit = EVENTS_KEPT) {
    this.limit = limit;
    this.known = 0; // the events a run before this one gave (run again from its start)
    this.restart();
  }

  record(event) {
    // One that a run before gave already: the same, and not given twice.
    const fresh = ++this.seen > this.known;
    if (event.kind === 'returning') {
      // A return's mark is no object's event: not counted in the cap, nor
      // kept past it (the objects it is about are not).
      if (fresh && this.count < this.limit) {
        this.pending.push(event);
      }
      return fresh && this.pending.length >= EVENTS_BATCH;
    }
    if (this.count < this.limit) {
      ++this.count;
      if (fresh) {
        this.pending.push(event);
      }
      return fresh && this.pending.length >= EVENTS_BATCH;
    }
    ++this.dropped;
    return fresh && this.dropped % DROPPED_SAID_EVERY === 1;
  }

  take() {
    const events = this.pending;
    this.pending = [];
    return events;
  }

  // The program runs again from its start (no JSPI): its events too, the
  // same as before (it is given the same answers, and must write the same)
  // up to where the run before got. Those it had given (taken) are not
  // given again: the page keeps them, also where it is stopped before the
  // run again has caught up.
  restart() {
    this.known = Math.max(this.known, (this.seen ?? 0) - (this.pending?.length ?? 0));
    this.seen = 0;
    this.count = 0;
    this.dropped = 0;
    this.pending = [];
  }
}
