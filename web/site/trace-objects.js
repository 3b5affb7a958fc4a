// Trace's objects, as the timeline reads them: every object of the lesson's
// own classes, made, copied and destroyed, in the order it happened, from
// the events of a traced run (trace-run.js), the model of the lesson's
// classes that its build found (trace-build.js) and the program's tables
// (trace.js). The tracker's constructors and destructor called the page
// with its own address, its class and, for a copy, its source's tracker; the
// call stack at that moment (its frames looked up as trace.js looks up a
// write's) says which constructor or destructor ran, and from which line of
// the lesson. Pure: no DOM (trace-timeline.js draws it).
import {frameAt} from './trace.js';

// The run's module, which the program's Worker has imported from here.
export {EVENTS_KEPT, ObjectEvents, objectImports} from './trace-run.js';

const isConstructorOf = (name, className) => typeof name === 'string' && new RegExp(`(^|::)${className}(<.*>)?::${className}\\(`).test(name);
const isDestructorOf = (name, className) => typeof name === 'string' && new RegExp(`(^|::)${className}(<.*>)?::~${className}\\(`).test(name);
const constructorClass = (name) => name?.match(/(?:^|::)(\w+)(?:<.*>)?::\1\(/)?.[1] ?? null;
const destructorClass = (name) => name?.match(/(?:^|::)(\w+)(?:<.*>)?::~\1\(/)?.[1] ?? null;

// The learner's line that the code before `offset` is at, past the rows at
// `line` of `file`: a class's closing line is where the code that makes its
// tracker is placed, even inside a function that initialises an aggregate.
function lineBefore(table, offset, file, line) {
  let row = table.offsets.findLastIndex((at) => at <= offset);
  for (; row >= 0; --row) {
    const name = table.files[row] < 0 ? null : table.names[table.files[row]];
    if (name !== null && !(name === file && table.lines[row] === line)) {
      return {file: name, line: table.lines[row], column: table.columns[row]};
    }
  }
  return null;
}

// A frame's function name and place in the learner's code.
function frameInfo([index, offset], tables) {
  const found = frameAt(tables, index, offset);
  const where = found?.line > 0 ? found : null; // line 0: code the compiler wrote (a global's destruction)
  return {index, offset, name: tables.names?.[index] ?? null, file: where?.file ?? null, line: where?.line ?? 0, column: where?.column ?? 0};
}

// The objects of a run, from its events, the build's model and the program's
// tables: {objects, steps, dropped}. Each object: {id, label, className,
// place, withNew, constructor, madeAt {file, line, function}, copyOf (an
// object's id), copyKind ('copy', 'move' or null), partOf ({id, as: 'base'
// | 'member'}), argumentOf (a function's name), destroyed {at, why,
// destructor} or null}; why is 'block', 'delete', 'parameter', 'temporary',
// 'part', 'library' or 'exit'. Each step, in order: {kind: 'made' |
// 'destroyed', object, outputLines (the lines of output written before it),
// frames (false where the engine's call stacks have no wasm offsets: WebKit)}.
export function objectsOf(run, model, tables) {
  const live = new Map(); // "which:address" -> object
  const objects = [];
  const steps = [];
  const pendingParts = []; // made inside an owner's constructor, before its tracker
  const trackerOffsets = new Map(); // constructor's function index -> where it makes its tracker
  const declared = (file, line, column, kind) => {
    const candidates = model.names.filter((n) => n.file === file && n.line === line && n.kind === kind);
    if (candidates.length <= 1) {
      return candidates[0] ?? null;
    }
    // Several on one line (Dortgen D1, D2;): the last declared at or before
    // the column the construction is written at.
    const before = candidates.filter((n) => n.col <= column).sort((a, b) => b.col - a.col);
    return before[0] ?? candidates[0];
  };
  const argumentAt = (file, line, column) =>
    model.calls.find((c) => c.file === file && c.line === line && (column === 0 || c.col === column)) ?? model.calls.find((c) => c.file === file && c.line === line) ?? null;
  const functionAt = (file, line) =>
    model.functions.filter((f) => f.file === file && f.begin <= line && line <= f.end).sort((a, b) => b.begin - a.begin)[0]?.name ?? null;
  for (const event of run.events) {
    const found = model.classes[event.which];
    if (!found) {
      continue;
    }
    const frames = event.frames.map((frame) => frameInfo(frame, tables));
    // Past the tracker's own frames (console/trace_objects.h): its owner's
    // constructors or destructors, then who called them.
    let at = frames.findIndex((frame) => /console::trace::object</.test(frame.name ?? ''));
    at = at < 0 ? 0 : at + 1;
    const special = event.kind === 'destroyed' ? isDestructorOf : isConstructorOf;
    const own = frames[at] && special(frames[at].name, found.name) ? frames[at] : null;
    let caller = at;
    while (caller < frames.length && special(frames[caller].name, found.name)) {
      ++caller;
    }
    const callerFrame = frames[caller] ?? null;
    // Made with no constructor of its own (an aggregate's braces): its
    // tracker's code is at the class's closing line, in the caller.
    if (!own && event.kind !== 'destroyed' && callerFrame?.file === found.file && callerFrame.line === found.endLine && tables.lines) {
      const before = lineBefore(tables.lines, callerFrame.offset, found.file, found.endLine);
      if (before) {
        Object.assign(callerFrame, before);
      }
    }
    const learnerFrame = frames.slice(caller).find((frame) => frame.file !== null) ?? null;
    const place = learnerFrame ? {file: learnerFrame.file, line: learnerFrame.line, function: functionAt(learnerFrame.file, learnerFrame.line) ?? learnerFrame.name} : null;
    const key = `${event.which}:${event.object}`;
    if (event.kind !== 'destroyed') {
      const object = {
        id: objects.length + 1,
        className: found.name,
        place: event.place,
        constructor: own?.name ?? null,
        madeAt: place,
        copyOf: null,
        copyKind: event.kind === 'made' ? null : event.kind,
        partOf: null,
        parts: [],
        name: null,
        argumentOf: null,
        destroyed: null,
        madeFrame: callerFrame ? {index: callerFrame.index, depth: frames.length - caller} : null,
      };
      if (event.source !== null) {
        object.copyOf = live.get(`${event.which}:${event.source}`)?.id ?? null;
      }
      object.withNew = event.place === 'heap' && place !== null && callerFrame === learnerFrame && model.news.includes(`${place.file}:${place.line}`);
      // Made by the constructor of another of the lesson's classes, before
      // that one's tracker: a base or a member of the object it makes.
      const ownerClass = callerFrame ? constructorClass(callerFrame.name) : null;
      const ownerFound = ownerClass ? model.classes.find((c) => c.name === ownerClass) : null;
      const trackerAt = callerFrame ? trackerOffsets.get(callerFrame.index) : undefined;
      if (ownerFound && (trackerAt === undefined || callerFrame.offset < trackerAt)) {
        pendingParts.push({object, depth: frames.length - caller, as: ownerFound.bases.includes(found.name) ? 'base' : 'member'});
      } else if (place) {
        const variable = declared(place.file, place.line, learnerFrame.column, event.place === 'heap' ? 'pointer' : 'variable');
        if (variable && callerFrame === learnerFrame) {
          object.name = event.place === 'heap' ? `*${variable.name}` : variable.name;
        }
        const argument = argumentAt(place.file, place.line, learnerFrame.column);
        if (argument && object.copyKind && !variable) {
          object.argumentOf = argument.callee;
          object.name = argument.callee ? `${argument.callee}’s parameter` : null;
        }
      }
      // This object's own tracker: its parts made before it are its own.
      if (own) {
        trackerOffsets.set(own.index, own.offset);
        const depth = frames.length - at;
        for (let i = pendingParts.length - 1; i >= 0; --i) {
          if (pendingParts[i].depth === depth) {
            const part = pendingParts[i];
            part.object.partOf = {id: object.id, as: part.as};
            object.parts.unshift(part.object.id);
            pendingParts.splice(i, 1);
          }
        }
      }
      objects.push(object);
      live.set(key, object);
      steps.push({kind: 'made', object: object.id, outputLines: event.outputLines, frames: frames.length > 0});
    } else {
      let object = live.get(key);
      if (!object) {
        // Made with no call at all: a global whose constexpr constructor
        // the compiler ran, before the program started.
        object = {id: objects.length + 1, className: found.name, place: event.place, withNew: false, constructor: null, madeAt: null, constant: true};
        Object.assign(object, {copyOf: null, copyKind: null, partOf: null, parts: [], name: null, argumentOf: null, destroyed: null});
        objects.push(object);
        steps.unshift({kind: 'made', object: object.id, outputLines: 0, frames: true});
      }
      live.delete(key);
      const ownerClass = callerFrame ? destructorClass(callerFrame.name) : null;
      let why;
      if (object.partOf || (ownerClass && model.classes.some((c) => c.name === ownerClass))) {
        why = 'part';
      } else if (callerFrame && callerFrame !== learnerFrame && object.place !== 'static') {
        why = 'library'; // a container's element, say
      } else if (object.place === 'heap' && place && model.deletes.includes(`${place.file}:${place.line}`)) {
        why = 'delete';
      } else if (object.place === 'static') {
        why = 'exit';
      } else if (
        place &&
        object.madeAt &&
        place.file === object.madeAt.file &&
        place.line === object.madeAt.line &&
        object.madeFrame?.depth === frames.length - caller
      ) {
        why = object.argumentOf ? 'parameter' : 'temporary';
      } else {
        why = 'block';
      }
      object.destroyed = {at: place, why, destructor: own?.name ?? null};
      steps.push({kind: 'destroyed', object: object.id, outputLines: event.outputLines, frames: frames.length > 0});
    }
  }
  // A base or a member is named after the object it is part of, once that
  // one is named.
  const labelOf = (object) => {
    if (object.label === undefined) {
      const owner = object.partOf ? objects[object.partOf.id - 1] : null;
      object.label = object.name ?? (owner ? `${labelOf(owner)}’s ${object.className} ${object.partOf.as}` : `${object.className} #${object.id}`);
    }
    return object.label;
  };
  for (const object of objects) {
    delete object.madeFrame;
    labelOf(object);
  }
  return {objects, steps, dropped: run.dropped ?? 0};
}
