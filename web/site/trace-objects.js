// Trace's objects: every object of the lesson's own classes, made, copied and
// destroyed, in the order it happened.
//
// A traced build finds the lesson's classes (trace-classes.js, or Clang's
// own syntax tree: cc1 -ast-dump=json, toolchain.js) and gives each one a
// member of its own, a tracker: an empty object, [[no_unique_address]] so
// that it takes no room, written on the line of the class's closing brace
// so that every line keeps its number. A copy or move constructor that the lesson writes itself gets
// the tracker copied from its source in its initialiser list, on the line
// where its body opens. The tracker's constructors and destructor call the
// page (imports console.object_made and console.object_destroyed) with its
// own address, its class and, for a copy, its source's tracker; the call
// stack at that moment (trace.js's captureStack, and its frames looked up as
// trace.js looks up a write's) says which constructor or destructor ran, and
// from which line of the lesson.
//
// None of this is in the learner's code: the transform works on a copy of
// the files, for the traced build only.
import {captureStack, frameAt, stackFrames} from './trace.js';
import {quickModel} from './trace-classes.js';
import {toolchain} from './toolchain.js';

// The tracker: console/trace_objects.h, included before each file of a
// traced build (-include). Where an object lives is told by its address:
// the stack comes first in memory (--stack-first), then the program's data
// (__global_base on), then the heap (__heap_base on).
export const TRACKER_HEADER_TEXT = `// Trace's tracker, added to each of the lesson's classes in a traced build.
#ifndef CONSOLE_TRACE_OBJECTS_H
#define CONSOLE_TRACE_OBJECTS_H
extern "C" {
__attribute__((import_module("console"), import_name("object_made")))
void __console_object_made(int kind, int which, const void* object, const void* source, int place);
__attribute__((import_module("console"), import_name("object_destroyed")))
void __console_object_destroyed(int which, const void* object, int place);
extern unsigned char __global_base;
extern unsigned char __heap_base;
}
namespace console {
namespace trace {
inline int place(const void* object) {
  const __UINTPTR_TYPE__ at = reinterpret_cast<__UINTPTR_TYPE__>(object);
  return at >= reinterpret_cast<__UINTPTR_TYPE__>(&__heap_base) ? 2 : at < reinterpret_cast<__UINTPTR_TYPE__>(&__global_base) ? 0 : 1;
}
// constexpr, so that a constexpr constructor of the lesson's still is one
// (the page is told only at run time).
template <int Which>
struct object {
  constexpr object() noexcept {
    if (!__builtin_is_constant_evaluated()) __console_object_made(0, Which, this, nullptr, place(this));
  }
  constexpr object(const object& source) noexcept {
    if (!__builtin_is_constant_evaluated()) __console_object_made(1, Which, this, &source, place(this));
  }
  // A volatile source (a constructor taking a volatile reference): said as a copy.
  constexpr object(const volatile object& source) noexcept {
    if (!__builtin_is_constant_evaluated()) __console_object_made(1, Which, this, const_cast<const object*>(&source), place(this));
  }
  constexpr object(object&& source) noexcept {
    if (!__builtin_is_constant_evaluated()) __console_object_made(2, Which, this, &source, place(this));
  }
  object& operator=(const object&) noexcept { return *this; }
  object& operator=(object&&) noexcept { return *this; }
  ~object() { __console_object_destroyed(Which, this, place(this)); }
};
}  // namespace trace
}  // namespace console
#endif
`;

// The member's name: reserved for the implementation, so it cannot be one of
// the learner's.
const MEMBER = '__trace_object';
const SOURCE = '__trace_source';

// A file of the learner's, as the syntax tree names it ("./dortgen.h").
function learnersFile(path) {
  const name = (path ?? '').replace(/^(\.\/)+/, '');
  return name === '' || name.startsWith('/') || name.startsWith('console/') || name.startsWith('<') ? null : name;
}

// Walks a syntax tree as cc1 wrote it: each location says its file and line
// only where they changed since the location written before it, so the walk
// follows the text's order and gives every location {file, line} in full.
// Calls `visit(node, parents)` for each node with a kind.
function walk(root, visit) {
  let file = null;
  let line = 0;
  const place = (location) => {
    if (location.spellingLoc || location.expansionLoc) {
      for (const key of Object.keys(location)) {
        place(location[key]);
      }
      const expansion = location.expansionLoc;
      if (expansion) {
        Object.assign(location, {offset: expansion.offset, file: expansion.file, line: expansion.line, col: expansion.col, tokLen: expansion.tokLen});
      }
      return;
    }
    if (location.offset === undefined) {
      return;
    }
    if (location.file !== undefined) {
      file = location.file;
    }
    if (location.line !== undefined) {
      line = location.line;
    }
    location.file = file;
    location.line = line;
  };
  const go = (node, parents) => {
    if (node.loc) {
      place(node.loc);
    }
    if (node.range) {
      place(node.range.begin);
      place(node.range.end);
    }
    if (node.kind) {
      visit(node, parents);
    }
    for (const [key, value] of Object.entries(node)) {
      if (key === 'loc' || key === 'range') {
        continue;
      } else if (key === 'inner' && Array.isArray(value)) {
        const inner = [...parents, node];
        for (const child of value) {
          go(child, inner);
        }
      } else if (value && typeof value === 'object' && !Array.isArray(value) && key !== 'type' && key !== 'referencedDecl') {
        go(value, parents);
      }
    }
  };
  go(root, []);
}

// The unqualified name of a type as the tree spells it: "const ns::Box<int> &"
// is Box.
function bareName(type) {
  const text = type
    .replace(/\b(const|volatile|class|struct)\b/g, '')
    .replace(/&+\s*$/, '')
    .trim();
  return text.replace(/<.*$/, '').split('::').pop().trim();
}

// What a traced build needs of the syntax trees of a lesson's .cpp files
// (each parsed from cc1's JSON): its classes, in the learner's files, and
// the copy and move constructors written for them; and, for the timeline,
// the variables, parameters and `new` of those classes, with their places.
export function lessonModel(trees) {
  const classes = new Map(); // "file:offset" -> class
  const constructors = new Map(); // "file:offset" -> constructor
  const names = new Map(); // "file:line:col" -> {name, kind}
  const news = new Set(); // "file:line"
  const deletes = new Set(); // "file:line"
  const calls = []; // by-value arguments: {file, line, col, callee}
  const functions = new Map(); // "file:offset" -> {name, file, begin, end}
  for (const tree of trees) {
    const local = new Map();
    const pendingConstructors = [];
    const variables = [];
    walk(tree, (node, parents) => {
      const file = learnersFile(node.loc?.file ?? node.range?.begin?.file);
      if (file === null) {
        return;
      }
      if (
        node.kind === 'CXXRecordDecl' &&
        node.completeDefinition &&
        !node.isImplicit &&
        !node.definitionData?.isLambda &&
        node.name &&
        (node.tagUsed === 'class' || node.tagUsed === 'struct')
      ) {
        const key = `${file}:${node.range.end.offset}`;
        if (!classes.has(key)) {
          classes.set(key, {name: node.name, file, line: node.loc.line, end: node.range.end.offset, endLine: node.range.end.line, bases: [], fields: []});
        }
        const found = classes.get(key);
        local.set(node.id, found);
        for (const base of node.bases ?? []) {
          found.bases.push(bareName(base.type?.qualType ?? ''));
        }
        for (const child of node.inner ?? []) {
          if (child.kind === 'FieldDecl') {
            found.fields.push({name: child.name, type: bareName(child.type?.qualType ?? '')});
          }
        }
      } else if (node.kind === 'CXXConstructorDecl' && !node.isImplicit) {
        const body = (node.inner ?? []).find((child) => child.kind === 'CompoundStmt');
        const parameters = (node.inner ?? []).filter((child) => child.kind === 'ParmVarDecl');
        const parent = node.parentDeclContextId ?? parents[parents.length - 1]?.id;
        if (body && parameters.length >= 1 && parameters.slice(1).every((p) => p.init !== undefined)) {
          const type = parameters[0].type?.qualType ?? '';
          const match = type.match(/^(const\s+)?(volatile\s+)?(.+?)\s*(&&?)$/);
          if (match && bareName(match[3]) === node.name) {
            pendingConstructors.push({node, parent, file, body, parameter: parameters[0], move: match[4] === '&&' && !match[1], volatile: Boolean(match[2])});
          }
        }
      } else if (node.kind === 'VarDecl' || node.kind === 'ParmVarDecl') {
        if (node.name && node.loc?.offset !== undefined) {
          const type = node.type?.qualType ?? '';
          const pointer = /\*\s*$/.test(type);
          const kind = node.kind === 'ParmVarDecl' ? 'parameter' : pointer ? 'pointer' : 'variable';
          variables.push({name: node.name, kind, type: type.replace(/\s*\*\s*$/, ''), file, line: node.loc.line, col: node.loc.col});
        }
      } else if (node.kind === 'CXXNewExpr') {
        news.add(`${file}:${node.range.begin.line}`);
      } else if (node.kind === 'CXXDeleteExpr') {
        deletes.add(`${file}:${node.range.begin.line}`);
      } else if (node.kind === 'CXXConstructExpr' && parents.length > 0) {
        // A copy made for an argument of a call: the call is its parent,
        // maybe through an implicit cast.
        const call = [...parents].reverse().find((p) => p.kind !== 'ImplicitCastExpr' && p.kind !== 'MaterializeTemporaryExpr' && p.kind !== 'CXXBindTemporaryExpr');
        if (call && /^(CallExpr|CXXMemberCallExpr|CXXOperatorCallExpr)$/.test(call.kind)) {
          const callee = call.inner?.[0];
          const named = (expression) => expression?.referencedDecl?.name ?? expression?.name ?? (expression?.inner ? named(expression.inner[0]) : null);
          calls.push({file, line: node.range.begin.line, col: node.range.begin.col, callee: named(callee)});
        }
      }
      if (/^(FunctionDecl|CXXMethodDecl|CXXConstructorDecl|CXXDestructorDecl)$/.test(node.kind) && !node.isImplicit && (node.inner ?? []).some((child) => child.kind === 'CompoundStmt')) {
        functions.set(`${file}:${node.range.begin.offset}`, {name: node.name, file, begin: node.range.begin.line, end: node.range.end.line});
      }
    });
    for (const constructor of pendingConstructors) {
      const owner = local.get(constructor.parent);
      if (owner) {
        const key = `${constructor.file}:${constructor.body.range.begin.offset}`;
        constructors.set(key, {...constructor, owner});
      }
    }
    for (const variable of variables) {
      if ([...local.values()].some((found) => bareName(variable.type) === found.name)) {
        names.set(`${variable.file}:${variable.line}:${variable.col}`, variable);
      }
    }
  }
  // Each class its number, the same in every file of the program.
  const list = [...classes.values()].sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : a.end - b.end));
  list.forEach((found, i) => (found.id = i));
  return {
    classes: list,
    constructors: [...constructors.values()].map(({owner, file, body, parameter, move, volatile, node}) => ({
      owner: owner.id,
      file,
      body: body.range.begin.offset,
      parameterName: parameter.name ?? null,
      parameterEnd: parameter.range.end.offset + (parameter.range.end.tokLen ?? 0),
      parametersEnd: node.inner.filter((child) => child.kind === 'ParmVarDecl').pop().range.end.offset,
      move,
      volatile,
    })),
    names: [...names.values()],
    news: [...news],
    deletes: [...deletes],
    calls,
    functions: [...functions.values()],
  };
}

// Comments and literals blanked out, keeping every offset.
function blanked(text) {
  return text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (match) => match.replace(/[^\n]/g, ' '));
}

// The lesson's files as the traced build compiles them: each class with its
// tracker before its closing brace, each copy or move constructor of the
// lesson's with the tracker copied from its source. Nothing is added on a
// line of its own, so every line keeps its number. A delegating constructor
// is left as it is (the constructor it delegates to makes the tracker).
export function transform(files, model) {
  const edits = new Map(); // file -> [[offset, text]]
  const add = (file, offset, text) => {
    if (!edits.has(file)) {
      edits.set(file, []);
    }
    edits.get(file).push([offset, text]);
  };
  for (const found of model.classes) {
    add(found.file, found.end, ` [[no_unique_address]] ::console::trace::object<${found.id}> ${MEMBER}{};`);
  }
  for (const constructor of model.constructors) {
    const text = files[constructor.file];
    if (typeof text !== 'string') {
      continue;
    }
    const owner = model.classes[constructor.owner];
    const between = blanked(text.slice(constructor.parametersEnd, constructor.body));
    // The parameter list's end, then maybe an initialiser list.
    const close = between.indexOf(')');
    const colon = between.indexOf(':', close);
    if (colon >= 0 && new RegExp(`^\\s*${owner.name}\\s*[({<]`).test(between.slice(colon + 1))) {
      continue; // delegating
    }
    let source = constructor.parameterName;
    if (!source) {
      source = SOURCE;
      add(constructor.file, constructor.parameterEnd, ` ${SOURCE}`);
    }
    const member = `${source}.${MEMBER}`;
    // A volatile source cannot be moved from as it is: its tracker is copied.
    const initialiser = constructor.move && !constructor.volatile ? `${MEMBER}(static_cast<decltype(${member})&&>(${member}))` : `${MEMBER}(${member})`;
    add(constructor.file, constructor.body, colon >= 0 ? `, ${initialiser} ` : ` : ${initialiser} `);
  }
  const result = {...files};
  for (const [file, list] of edits) {
    if (typeof result[file] !== 'string') {
      continue;
    }
    let text = result[file];
    for (const [offset, insert] of list.sort((a, b) => b[0] - a[0])) {
      text = text.slice(0, offset) + insert + text.slice(offset);
    }
    result[file] = text;
  }
  return result;
}

// The lesson's files built for Trace's objects: the classes and the
// constructors to change found by trace-classes.js's quick look at the
// text (or, where it cannot be trusted, in each .cpp's syntax tree:
// `dump(args, files)` runs cc1 and resolves to what it wrote on its
// standard output), the files changed as above, and built by buildProgram
// with `options` (line tables, and what else the traced build adds).
// Resolves to {wasm, model, details}: model, the classes as the build
// numbered them; details(), the whole model the timeline reads, from the
// syntax trees, read only when asked for (the page asks once the program
// has started).
export async function buildTraced(run, dump, tree, files, options = {}) {
  const base = {...tree, [toolchain.CHECKS_IGNORED]: toolchain.CHECKS_IGNORED_TEXT, ...files};
  const readTrees = async () => {
    const trees = [];
    for (const name of Object.keys(files).filter((file) => file.endsWith('.cpp')).sort()) {
      const pch = toolchain.PCH in tree && toolchain.pchApplies(files[name]);
      trees.push(JSON.parse(await dump(toolchain.astDumpCommand(name, {pch}), base)));
    }
    return lessonModel(trees);
  };
  const quick = quickModel(files);
  const full = quick === null ? await readTrees() : null;
  const shape = quick ?? full;
  const changed = {...transform(files, shape), [toolchain.TRACE_OBJECTS_HEADER]: TRACKER_HEADER_TEXT};
  const wasm = await toolchain.buildProgram(run, tree, changed, {...options, lines: true, traced: true});
  const model = {classes: shape.classes};
  // With no class of the lesson's, the timeline has nothing to name.
  const none = {classes: [], names: [], news: [], deletes: [], calls: [], functions: []};
  return {wasm, model, details: async () => withClasses(full ?? (shape.classes.length === 0 ? none : await readTrees()), shape.classes)};
}

// The syntax trees' model with the classes numbered as the build numbered
// them, each with its bases and members from the trees where they agree on
// the class (its file and closing brace).
function withClasses(full, classes) {
  const byPlace = new Map(full.classes.map((found) => [`${found.file}:${found.end}`, found]));
  const numbered = classes.map((found) => {
    const same = byPlace.get(`${found.file}:${found.end}`);
    return {...found, bases: same?.bases ?? found.bases ?? [], fields: same?.fields ?? found.fields ?? []};
  });
  const {constructors, ...rest} = full;
  return {...rest, classes: numbered};
}

// ---- the run -------------------------------------------------------------------------------

// The most events kept of one run: past that, a program that makes objects
// without end is counted, not recorded.
export const EVENTS_KEPT = 2000;

// The imports a traced program's tracker calls (wasi-host.js adds them to
// its "console" module), each event handed to `record(event)`: {kind
// ('made', 'copy', 'move', 'destroyed'), which (the class's number), object
// and source (the trackers' addresses), place ('stack', 'static', 'heap'),
// frames, outputLines}. `outputLines()` is how many lines the program has
// written so far; `kept()`, whether the event will be kept: past the cap,
// its stack is not taken.
export function objectImports(record, outputLines = () => 0, kept = () => true) {
  const KINDS = ['made', 'copy', 'move'];
  const PLACES = ['stack', 'static', 'heap'];
  const stack = () => (kept() ? stackFrames(captureStack()) : []);
  return {
    object_made: (kind, which, object, source, place) =>
      record({kind: KINDS[kind], which, object: object >>> 0, source: kind === 0 ? null : source >>> 0, place: PLACES[place], frames: stack(), outputLines: outputLines()}),
    object_destroyed: (which, object, place) =>
      record({kind: 'destroyed', which, object: object >>> 0, place: PLACES[place], frames: stack(), outputLines: outputLines()}),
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
    this.restart();
  }

  record(event) {
    if (this.count < this.limit) {
      ++this.count;
      this.pending.push(event);
      return this.pending.length >= EVENTS_BATCH;
    }
    ++this.dropped;
    return this.dropped % DROPPED_SAID_EVERY === 1;
  }

  take() {
    const events = this.pending;
    this.pending = [];
    return events;
  }

  // The program runs again from its start (no JSPI): its events too.
  restart() {
    this.count = 0;
    this.dropped = 0;
    this.pending = [];
  }
}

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
