// @ts-check
// Trace's objects, as the timeline reads them: every object of the lesson's
// own classes, made, copied and destroyed, in the order it happened, from
// the events of a traced run (trace-run.js), the model of the lesson's
// classes that its build found (trace-build.js) and the program's tables
// (trace.js). The tracker's constructors and destructor called the page
// with its own address, its class and, for a copy, its source's tracker; the
// call stack at that moment (its frames looked up as trace.js looks up a
// write's) says which constructor or destructor ran, and from which line of
// the lesson. Pure: no DOM (trace-timeline.js draws it).
import {compilerMade, frameAt} from './trace.js';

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
    if (name !== null && table.lines[row] > 0 && !(name === file && table.lines[row] === line)) {
      return {file: name, line: table.lines[row], column: table.columns[row]};
    }
  }
  return null;
}

// A column of the traced build's line table (on `line` of `file`) in the
// file as the learner wrote it: one inside what transform added is the
// column it was added at.
export function columnIn(shifts, file, line, column) {
  let moved = 0;
  for (const [at, length] of shifts?.[`${file}:${line}`] ?? []) {
    if (column < at + moved) {
      break;
    }
    if (column < at + moved + length) {
      return at;
    }
    moved += length;
  }
  return column - moved;
}

// A frame's function name and place in the learner's code. A function the
// compiler wrote (trace.js's compilerMade) has a place only where it makes a
// global before main: the line of the global's definition.
// `shifts`: what the traced build added to its lines (trace-build.js's
// columnShifts), whose columns are taken away.
function frameInfo([index, offset], tables, shifts) {
  const found = frameAt(tables, index, offset);
  const name = tables.names?.[index] ?? null;
  const compiler = compilerMade(name);
  const where = found?.line > 0 && !(compiler && !/^__cxx_global_var_init/.test(name)) ? found : null; // line 0: code the compiler wrote
  const column = where?.column ? columnIn(shifts, where.file, where.line, where.column) : 0;
  return {index, offset, name, compiler, file: where?.file ?? null, line: where?.line ?? 0, column};
}

// The name of the element of an array at `index` (counted in the order its
// elements are made): dizi[1], or d[1][0] for Dortgen d[2][3].
export function elementName(name, extents, index) {
  const subscripts = [];
  let rest = index;
  for (let i = extents.length - 1; i >= 0; --i) {
    const extent = extents[i];
    if (i === 0 || !extent) {
      subscripts.unshift(rest);
      break;
    }
    subscripts.unshift(rest % extent);
    rest = Math.floor(rest / extent);
  }
  return `${name}${subscripts.map((at) => `[${at}]`).join('')}`;
}

// The globals made before the program started (their constructors are
// constexpr), named once the run is read: each is destroyed after main by a
// function of the compiler's of its own, the globals in the reverse order
// of their definitions, and an array's elements from its last. Named only
// where that cannot be wrong: the globals of the lesson's classes not named
// otherwise, all in one file, as many as those functions, each with as many
// elements as destroyed.
function nameConstants(objects, steps, model, named) {
  const groups = new Map(); // destroying function -> its objects, in the order destroyed
  for (const step of steps) {
    const object = objects[step.object - 1];
    if (step.kind === 'destroyed' && object.constant) {
      if (object.destroyer === null) {
        return;
      }
      if (!groups.has(object.destroyer)) {
        groups.set(object.destroyer, []);
      }
      groups.get(object.destroyer).push(object);
    }
  }
  const globals = model.names.filter((n) => n.global && !named.has(n)).sort((a, b) => a.line - b.line || a.col - b.col);
  const defined = [...groups.values()].reverse();
  const count = (variable) => (variable.kind !== 'array' ? 1 : variable.extents.every((extent) => extent) ? variable.extents.reduce((a, b) => a * b, 1) : -1);
  if (
    defined.length === 0 ||
    defined.length !== globals.length ||
    new Set(globals.map((n) => n.file)).size !== 1 ||
    defined.some((group, i) => group.length !== count(globals[i]) || group.some((object) => object.className !== bareType(globals[i].type)))
  ) {
    return;
  }
  defined.forEach((group, i) => {
    const variable = globals[i];
    group.forEach((object, at) => {
      object.name = variable.kind === 'array' ? elementName(variable.name, variable.extents, group.length - 1 - at) : variable.name;
    });
  });
}

// A variable's type as the model has it ("const ns::Dortgen") by its class's
// name.
const bareType = (type) => type.replace(/\b(const|volatile|class|struct)\b/g, '').replace(/<.*$/, '').split('::').pop().trim();

// The parts that an object of `owner` makes in its constructor before its
// tracker, in the order C++ makes them: its bases, then its members, each
// element of an array a part of its own; only those of the lesson's classes
// have trackers. [{as: 'base' | 'member', className, name}]
function partsOf(owner, classes) {
  const lessons = new Set(classes.map((found) => found.name));
  const parts = (owner.bases ?? []).filter((base) => lessons.has(base)).map((base) => ({as: 'base', className: base, name: null}));
  for (const field of owner.fields ?? []) {
    if (!lessons.has(field.type)) {
      continue;
    }
    const extents = field.extents ?? [];
    const count = extents.length === 0 ? 1 : extents.every((extent) => extent) ? extents.reduce((a, b) => a * b, 1) : 0;
    for (let i = 0; i < count; ++i) {
      parts.push({as: 'member', className: field.type, name: extents.length === 0 ? field.name : elementName(field.name, extents, i)});
    }
  }
  return parts;
}

// The objects of a run, from its events, the build's model and the program's
// tables: {objects, steps, dropped}. Each object: {id, label, className,
// place, withNew, constructor, madeAt {file, line, function}, copyOf (an
// object's id), copyKind ('copy', 'move' or null), partOf ({id, as: 'base'
// | 'member'}), argumentOf (a function's name), destroyed {at, why,
// destructor, returning} or null}; why is 'block', 'delete', 'parameter',
// 'temporary', 'part', 'library' or 'exit', and `returning` is true where
// the block ended as its function returned (its body's closing brace, or a
// block that ends in a return), false at the end of a block inside it. Each step, in order: {kind: 'made' |
// 'destroyed', object, outputLines (the lines of output written before it),
// frames (false where the engine's call stacks have no wasm offsets: WebKit)}.
export function objectsOf(run, model, tables) {
  const live = new Map(); // "which:address" -> object
  const objects = [];
  const steps = [];
  const pendingParts = []; // made inside an owner's constructor, before its tracker
  const trackerOffsets = new Map(); // constructor's function index -> where it makes its tracker
  const runs = new Map(); // an array's place -> the run of its elements being made
  const named = new Set(); // the variables that named an object as it was made
  // The variable whose declaration makes what is made at a place: one
  // declared on its line, the construction written from the variable's name
  // to the declaration's end (Dortgen D1, D2;: the last declared at or
  // before its column). A temporary or an argument is no declaration's,
  // even on its line or inside its initialiser (Dortgen C; return
  // Dortgen().Alan();). Without a column, the first on the line.
  const temporaries = new Set([...(model.temporaries ?? []), ...model.calls.map((c) => `${c.file}:${c.line}:${c.col}`)]);
  const declared = (file, line, column, kinds) => {
    const candidates = model.names.filter((n) => n.file === file && n.line === line && kinds.includes(n.kind));
    if (column === 0 || candidates.length === 0) {
      return candidates[0] ?? null;
    }
    if (temporaries.has(`${file}:${line}:${column}`)) {
      return null;
    }
    const within = (n) => n.col <= column && (!n.endCol || (n.endLine ?? n.line) > line || column <= n.endCol);
    return candidates.filter(within).sort((a, b) => b.col - a.col)[0] ?? null;
  };
  const argumentAt = (file, line, column) =>
    model.calls.find((c) => c.file === file && c.line === line && (column === 0 || c.col === column)) ?? model.calls.find((c) => c.file === file && c.line === line) ?? null;
  // The index of an element of an array made at `where` (the variable's
  // place and the function making it): its elements are made one after the
  // other, in order. With the count known, a run ends with it; without it
  // (new Dortgen[n]), where the next is not as far from the last as the
  // second was from the first.
  const elementIndex = (where, address, extents) => {
    const total = extents.length > 0 && extents.every((extent) => extent) ? extents.reduce((a, b) => a * b, 1) : null;
    let elements = runs.get(where);
    const next = elements && (total !== null ? elements.count < total : elements.count === 1 ? address > elements.last : address - elements.last === elements.stride);
    if (!next) {
      elements = {count: 0, last: 0, stride: 0};
      runs.set(where, elements);
    }
    if (elements.count === 1) {
      elements.stride = address - elements.last;
    }
    elements.last = address;
    return elements.count++;
  };
  // The innermost function whose text holds the place: by its line and
  // column where both are known (two functions on one line), else by line.
  const after = (line, column, atLine, atColumn) => line > atLine || (line === atLine && column >= atColumn);
  const functionAt = (file, line, column) =>
    model.functions
      .filter((f) => f.file === file && (column > 0 && f.beginCol && f.endCol ? after(line, column, f.begin, f.beginCol) && after(f.end, f.endCol, line, column) : f.begin <= line && line <= f.end))
      .sort((a, b) => b.begin - a.begin || (b.beginCol ?? 0) - (a.beginCol ?? 0))[0]?.name ?? null;
  // The block whose closing brace is at a place, by its line and column:
  // the compiler calls the destructors of a block's objects from there.
  const blockEnds = new Map((model.blockEnds ?? []).map((end) => [`${end.file}:${end.line}:${end.col}`, end]));
  const blockEndAt = (place, column) => (place && column > 0 ? blockEnds.get(`${place.file}:${place.line}:${column}`) ?? null : null);
  // Whether a block's end at `place` is where its function returns: the
  // function's closing brace, or that of a block left only by a return. A
  // model without the blocks' columns (or a place without one) goes by
  // the line.
  const returnsAt = (place, column) =>
    blockEndAt(place, column)?.returns ??
    (model.functions.some((f) => f.file === place.file && f.end === place.line && f.name === place.function) || (model.returnBlocks ?? []).includes(`${place.file}:${place.line}`));
  // The call that a return marked (trace-build.js's transform) is ending:
  // its function's index and its depth (its frames to the stack's bottom).
  // After the mark it destroys only the objects of the blocks it leaves,
  // from their closing braces; any event that finds it elsewhere, or not
  // there at all, is after its end.
  let returning = null;
  const atBlockEnd = (frame) => blockEnds.has(`${frame.file}:${frame.line}:${frame.column}`);
  for (const event of run.events) {
    const found = model.classes[event.which];
    if (!found && event.kind !== 'returning') {
      continue;
    }
    const frames = event.frames.map((frame) => frameInfo(frame, tables, model.shifts));
    if (returning) {
      const frame = frames[frames.length - returning.depth];
      if (!frame || frame.index !== returning.index || !atBlockEnd(frame)) {
        returning = null;
      }
    }
    if (event.kind === 'returning') {
      const mark = frames.findIndex((frame) => /console::trace::returning/.test(frame.name ?? ''));
      returning = mark >= 0 && frames[mark + 1] ? {index: frames[mark + 1].index, depth: frames.length - mark - 1} : null;
      continue;
    }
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
        Object.assign(callerFrame, before, {column: before.column ? columnIn(model.shifts, before.file, before.line, before.column) : 0});
      }
    }
    const learnerFrame = frames.slice(caller).find((frame) => frame.file !== null) ?? null;
    // A global is made before main, by a function of the compiler's, at
    // the line of its definition; so is what a function it calls makes.
    const place = !learnerFrame
      ? null
      : learnerFrame.compiler
        ? {file: learnerFrame.file, line: learnerFrame.line, function: null, beforeMain: true}
        : {
            file: learnerFrame.file,
            line: learnerFrame.line,
            function: functionAt(learnerFrame.file, learnerFrame.line, learnerFrame.column) ?? learnerFrame.name,
            ...(frames.some((frame) => /^__cxx_global_var_init/.test(frame.name ?? '')) ? {beforeMain: true} : {}),
          };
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
        pendingParts.push({object, depth: frames.length - caller});
      } else if (place) {
        const variable = declared(place.file, place.line, learnerFrame.column, event.place === 'heap' ? ['pointer'] : ['variable', 'array']);
        if (variable && callerFrame === learnerFrame) {
          // An element of an array (Dortgen d[3], or Dortgen* d = new
          // Dortgen[3]) is named with its index.
          const newArray = variable.kind === 'pointer' ? (model.newArrays ?? []).find((n) => n.file === place.file && n.line === place.line) : null;
          const extents = variable.kind === 'array' ? variable.extents ?? [] : newArray ? [newArray.count] : null;
          named.add(variable);
          if (extents) {
            const where = `${variable.file}:${variable.line}:${variable.col} ${callerFrame.index} ${frames.length - caller}`;
            object.name = elementName(variable.name, extents, elementIndex(where, event.object, extents));
          } else {
            object.name = event.place === 'heap' ? `*${variable.name}` : variable.name;
          }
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
        const mine = pendingParts.filter((part) => part.depth === depth);
        pendingParts.splice(0, pendingParts.length, ...pendingParts.filter((part) => part.depth !== depth));
        // Each is the next of the class's bases and members of its class,
        // in the order C++ makes them (a member of a class that is also a
        // base of it, too).
        const expected = partsOf(found, model.classes);
        let next = 0;
        for (const {object: part} of mine) {
          let slot = expected.findIndex((each, i) => i >= next && each.className === part.className);
          if (slot < 0) {
            slot = expected.findIndex((each) => each.className === part.className);
          } else {
            next = slot + 1;
          }
          const as = expected[slot]?.as ?? (found.bases.includes(part.className) ? 'base' : 'member');
          part.partOf = {id: object.id, as, name: slot >= 0 && as === 'member' ? expected[slot].name : null};
          object.parts.push(part.id);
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
        // The function of the compiler's that destroys it: one a global.
        object.destroyer = callerFrame?.compiler ? callerFrame.index : null;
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
      } else if (blockEndAt(place, learnerFrame?.column)) {
        why = 'block'; // at a block's closing brace, even on the line it was made at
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
      // As its function returns: at the end of its function's body, or of
      // a block only a return leaves, or after a return's mark in that call.
      const marked = returning !== null && callerFrame === learnerFrame && callerFrame.index === returning.index && frames.length - caller === returning.depth;
      object.destroyed = {at: place, why, destructor: own?.name ?? null, returning: why === 'block' && place !== null && (marked || returnsAt(place, learnerFrame?.column))};
      steps.push({kind: 'destroyed', object: object.id, outputLines: event.outputLines, frames: frames.length > 0});
    }
  }
  nameConstants(objects, steps, model, named);
  // A base or a member is named after the object it is part of, once that
  // one is named.
  const labelOf = (object) => {
    if (object.label === undefined) {
      const owner = object.partOf ? objects[object.partOf.id - 1] : null;
      const part = !owner ? null : object.partOf.name ? `member ${object.partOf.name}` : `${object.className} ${object.partOf.as}`;
      object.label = object.name ?? (owner ? `${labelOf(owner)}’s ${part}` : `${object.className} #${object.id}`);
    }
    return object.label;
  };
  for (const object of objects) {
    delete object.madeFrame;
    delete object.destroyer;
    labelOf(object);
  }
  return {objects, steps, dropped: run.dropped ?? 0};
}


// ---- the timeline's texts ------------------------------------------------------------------

const PLACES = {stack: 'on the stack', static: 'in the program’s data', heap: 'on the heap'};

function placeText(at, why = null, frames = true) {
  if (!frames) {
    return 'not known: this browser’s call stacks do not say';
  }
  if (!at) {
    return why === 'exit' ? 'after main returned' : why === 'constant' ? 'before main' : 'in the C++ library';
  }
  if (at.beforeMain) {
    return `${at.file} line ${at.line}${at.function ? ` (${at.function})` : ''}, before main`;
  }
  return `${at.file} line ${at.line}${at.function ? ` (${at.function})` : ''}`;
}

function madeText(object, objects) {
  if (object.constant) {
    return `made before the program started: its constructor is constexpr, and the compiler ran it; ${PLACES[object.place] ?? ''}`;
  }
  const parts = [`made by ${object.constructor ?? 'a constructor'}`];
  if (object.copyOf) {
    parts.push(`${object.copyKind === 'move' ? 'moved from' : 'a copy of'} ${objects[object.copyOf - 1].label}`);
  } else if (object.copyKind) {
    parts.push(object.copyKind === 'move' ? 'moved' : 'a copy');
  }
  if (object.partOf) {
    parts.push(`${object.partOf.as === 'base' ? 'a base' : 'a member'} of ${objects[object.partOf.id - 1].label}`);
  } else if (object.argumentOf) {
    parts.push(`a parameter of ${object.argumentOf}`);
  }
  parts.push(object.withNew ? `with new, ${PLACES.heap}` : PLACES[object.place] ?? '');
  return parts.filter(Boolean).join(', ');
}

const WHY = {
  block: 'the end of its block',
  delete: 'its delete',
  parameter: 'the end of the call it was a parameter of',
  temporary: 'a temporary, at the end of its statement',
  part: 'with the object it is part of',
  library: 'in the C++ library’s code (an element of a container?)',
  exit: 'the end of the program',
};

function destroyedText(object, objects) {
  const {why: kind, returning, at} = object.destroyed;
  const why = kind === 'part' && object.partOf ? `with ${objects[object.partOf.id - 1].label}` : returning && at?.function ? `${WHY.block}, as ${at.function} returns` : WHY[kind];
  return `destroyed by ${object.destroyed.destructor ?? 'its destructor'}: ${why}`;
}

// The timeline's rows, one a step, as its table shows them: {step, object,
// happened, where, output, kind ('made' or 'destroyed')}.
export function objectRows({objects, steps}) {
  return steps.map((step, i) => {
    const object = objects[step.object - 1];
    const made = step.kind === 'made';
    return {
      step: String(i + 1),
      object: `${object.label} (${object.className})`,
      happened: made ? madeText(object, objects) : destroyedText(object, objects),
      where: made ? placeText(object.madeAt, object.constant ? 'constant' : null, step.frames) : placeText(object.destroyed.at, object.destroyed.why, step.frames),
      output: step.outputLines > 0 ? `after line ${step.outputLines}` : 'before it',
      kind: made ? 'made' : 'destroyed',
    };
  });
}

// The sentence over the table: how many objects, those not destroyed (yet,
// or ever: `ended`; or not before the run was stopped, by Stop or at a
// fault: `stopped`, which is no leak), and the events past the cap (`kept`:
// how many were).
export function objectsSummary({objects, dropped}, {ended, kept, stopped = false}) {
  const alive = objects.filter((object) => !object.destroyed);
  const counts = [`${objects.length} ${objects.length === 1 ? 'object' : 'objects'} of the lesson’s classes`];
  if (alive.length > 0) {
    const state = !ended ? 'not destroyed yet' : stopped ? 'still alive when the run was stopped' : 'never destroyed';
    counts.push(`${state}: ${alive.map((object) => object.label).join(', ')}`);
  }
  if (dropped > 0) {
    counts.push(`the first ${kept} events are shown: ${dropped} more were not kept`);
  }
  return `${counts.join('; ')}.`;
}
