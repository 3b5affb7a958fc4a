// @ts-check
// Trace's models, pure, in Node.js with tables: what a traced run's events
// say of each object (trace-objects.js), the chain of lines of a write
// (trace.js), the run's events kept (trace-run.js), and the array types of
// the compiler's tree (trace-build.js). The programs here are written as
// their call stacks and line tables, not compiled: the traced build's own
// cases, compiled and run, are trace-transform.test.mjs's.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {arrayType} from '../site/trace-build.js';
import {elementName, objectRows, objectsOf, objectsSummary} from '../site/trace-objects.js';
import {ObjectEvents} from '../site/trace-run.js';
import {chainOf, compilerMade} from '../site/trace.js';

// A program as Trace sees it: each function its index and its code at
// 1000 × (index + 1); a frame "Name@line" is at the offset of that line in
// it (or "Name@line:at", at `at` in it), with a row of main.cpp's line table
// there ("Name" alone: no line of the learner's, a library's frame). Resolves frames into [index, offset]
// and gives the tables that objectsOf and chainOf read.
function program() {
  const names = [];
  const rows = new Map(); // offset -> line
  const frame = (text) => {
    const [name, where] = text.split('@');
    const [line, at = line] = where === undefined ? [] : where.split(':');
    let index = names.indexOf(name);
    if (index < 0) {
      index = names.push(name) - 1;
    }
    const offset = 1000 * (index + 1) + (line === undefined ? 999 : Number(at));
    rows.set(offset, line === undefined ? null : Number(line));
    return [index, offset];
  };
  const tables = () => {
    const sorted = [...rows].sort((a, b) => a[0] - b[0]);
    return {
      names,
      lines: {
        offsets: Uint32Array.from(sorted, ([offset]) => offset),
        files: Int32Array.from(sorted, ([, line]) => (line === null ? -1 : 0)),
        lines: Uint32Array.from(sorted, ([, line]) => line ?? 0),
        columns: Uint32Array.from(sorted, () => 1),
        names: ['main.cpp'],
      },
    };
  };
  return {frame, tables};
}

// The tracker's own frames, innermost, as the name section names them.
const MADE = 'console::trace::object<0>::object()';
const DESTROYED = 'console::trace::object<0>::~object()';

// A run from its events, written [kind, class, address, place, frames...]
// (kind: made, copy, move, destroyed; the tracker's frame added), with more
// rows of the line table (`rows`, frames where no event is).
function objectsFrom(model, events, rows = []) {
  const {frame, tables} = program();
  rows.forEach(frame);
  const run = {
    events: events.map(([kind, which, object, place, ...frames], i) => ({
      kind,
      which,
      object,
      source: kind === 'copy' || kind === 'move' ? frames.shift() : null,
      place,
      frames: [kind === 'destroyed' ? DESTROYED : MADE, ...frames].map(frame),
      outputLines: i,
    })),
    dropped: 0,
  };
  return objectsOf(run, {names: [], news: [], newArrays: [], deletes: [], calls: [], functions: [], ...model}, tables());
}

// Each step: "made LABEL at LINE (AS of OWNER)" or "destroyed LABEL WHY".
function steps({objects, steps: list}) {
  return list.map(({kind, object: id}) => {
    const object = objects[id - 1];
    if (kind === 'made') {
      const part = object.partOf ? ` (${object.partOf.as} of ${objects[object.partOf.id - 1].label})` : '';
      return `made ${object.label} at ${object.constant ? 'constant' : object.madeAt?.beforeMain ? 'before main' : object.madeAt?.line ?? '-'}${part}`;
    }
    return `destroyed ${object.label} ${object.destroyed.why}`;
  });
}

const dortgen = (id, more = {}) => ({id, name: 'Dortgen', file: 'main.cpp', line: 2, end: 40, endLine: 4, bases: [], fields: [], ...more});
const parca = (id) => ({id, name: 'Parca', file: 'main.cpp', line: 1, end: 20, endLine: 1, bases: [], fields: []});
// A variable declared at column 1, where the line table writes every
// construction: the declaration's own.
const variable = (name, line, more = {}) => ({name, kind: 'variable', type: 'Dortgen', file: 'main.cpp', line, col: 1, ...more});

// Kare : Dortgen { Parca ic; Dortgen ikinci; Parca kenar[2]; } made in
// main at line 12: each part made by Kare's constructor before its tracker.
const KARE = {
  classes: [parca(0), dortgen(1), {id: 2, name: 'Kare', file: 'main.cpp', line: 6, end: 90, endLine: 10, bases: ['Dortgen'], fields: [
    {name: 'ic', type: 'Parca', extents: []},
    {name: 'ikinci', type: 'Dortgen', extents: []},
    {name: 'kenar', type: 'Parca', extents: [2]},
  ]}],
  names: [{...variable('k', 12), type: 'Kare'}],
};
const part = (which, address, constructor) => ['made', which, address, 'stack', constructor, 'Kare::Kare()@6', 'main@12'];

const CASES = {
  'a member of the class of a base is a member, named; the base still the base; an array member’s elements indexed': {
    model: KARE,
    events: [
      part(1, 100, 'Dortgen::Dortgen()@3'),
      part(0, 104, 'Parca::Parca()@1'),
      part(1, 108, 'Dortgen::Dortgen()@3'),
      part(0, 112, 'Parca::Parca()@1'),
      part(0, 113, 'Parca::Parca()@1'),
      ['made', 2, 116, 'stack', 'Kare::Kare()@10', 'main@12'],
    ],
    steps: [
      'made k’s Dortgen base at 6 (base of k)',
      'made k’s member ic at 6 (member of k)',
      'made k’s member ikinci at 6 (member of k)',
      'made k’s member kenar[0] at 6 (member of k)',
      'made k’s member kenar[1] at 6 (member of k)',
      'made k at 12',
    ],
  },
  'a class that is only a member: a member, whatever it is called': {
    model: {...KARE, classes: [parca(0), dortgen(1), {...KARE.classes[2], bases: [], fields: [{name: 'ikinci', type: 'Dortgen', extents: []}]}]},
    events: [part(1, 100, 'Dortgen::Dortgen()@3'), ['made', 2, 104, 'stack', 'Kare::Kare()@10', 'main@12']],
    steps: ['made k’s member ikinci at 6 (member of k)', 'made k at 12'],
  },
  'an aggregate’s tracker at its class’s closing line: the line before it, past the compiler’s line 0': {
    model: {classes: [{...dortgen(0), name: 'Nokta'}], names: [variable('p', 7, {kind: 'pointer', type: 'Nokta'})], news: ['main.cpp:7']},
    // main's code at line 7, then the compiler's at line 0, then the
    // tracker's at the class's closing line (4).
    events: [['made', 0, 5000000, 'heap', 'main@4:30']],
    rows: ['main@7:10', 'main@0:20'],
    steps: ['made *p at 7'],
    withNew: [true],
  },
  'a global made by a function of the compiler’s: before main, at its line; destroyed after main': {
    model: {classes: [dortgen(0)], names: [variable('genel', 5, {global: true})]},
    events: [
      ['made', 0, 2000, 'static', 'Dortgen::Dortgen()@3', '__cxx_global_var_init@5', '_GLOBAL__sub_I_main.cpp@0'],
      ['destroyed', 0, 2000, 'static', 'Dortgen::~Dortgen()@4', '__cxx_global_array_dtor@0', '__funcs_on_exit'],
    ],
    steps: ['made genel at before main', 'destroyed genel exit'],
  },
  'the elements of an array made with new: indexed in the order made, destroyed from the last': {
    model: {classes: [dortgen(0)], names: [variable('dizi', 7, {kind: 'pointer'})], news: ['main.cpp:7'], newArrays: [{file: 'main.cpp', line: 7, count: 3}], deletes: ['main.cpp:8']},
    events: [
      ...[0, 1, 2].map((i) => ['made', 0, 5000000 + 4 * i, 'heap', 'Dortgen::Dortgen()@3', 'main@7']),
      ...[2, 1, 0].map((i) => ['destroyed', 0, 5000000 + 4 * i, 'heap', 'Dortgen::~Dortgen()@4', 'main@8']),
    ],
    steps: ['made dizi[0] at 7', 'made dizi[1] at 7', 'made dizi[2] at 7', 'destroyed dizi[2] delete', 'destroyed dizi[1] delete', 'destroyed dizi[0] delete'],
  },
  'an array made again (a loop): its count known, the index starts again': {
    model: {classes: [dortgen(0)], names: [variable('d', 10, {kind: 'array', extents: [2]})]},
    events: [0, 1, 0, 1].map((i) => ['made', 0, 100 + 4 * i, 'stack', 'Dortgen::Dortgen()@3', 'main@10']),
    steps: ['made d[0] at 10', 'made d[1] at 10', 'made d[0] at 10', 'made d[1] at 10'],
  },
  'an array made with new of a count not known: one array while its elements are as far apart as the first two': {
    model: {classes: [dortgen(0)], names: [variable('m', 13, {kind: 'pointer'})], news: ['main.cpp:13'], newArrays: [{file: 'main.cpp', line: 13, count: null}]},
    events: [5000000, 5000004, 5000008, 5000100, 5000104].map((address) => ['made', 0, address, 'heap', 'Dortgen::Dortgen()@3', 'main@13']),
    steps: ['made m[0] at 13', 'made m[1] at 13', 'made m[2] at 13', 'made m[0] at 13', 'made m[1] at 13'],
  },
  'an array in two dimensions: its elements in the order C++ makes them': {
    model: {classes: [dortgen(0)], names: [variable('yerel', 8, {kind: 'array', extents: [2, 3]})]},
    events: [0, 1, 2, 3, 4, 5].map((i) => ['made', 0, 100 + 4 * i, 'stack', 'Dortgen::Dortgen()@3', 'main@8']),
    steps: ['made yerel[0][0] at 8', 'made yerel[0][1] at 8', 'made yerel[0][2] at 8', 'made yerel[1][0] at 8', 'made yerel[1][1] at 8', 'made yerel[1][2] at 8'],
  },
  'globals made as the program was compiled: named from their destruction, the last defined first, an array from its last element': {
    model: {classes: [dortgen(0)], names: [variable('tek', 5, {global: true}), variable('dizi', 6, {kind: 'array', extents: [2], global: true})]},
    events: [
      ['destroyed', 0, 2008, 'static', 'Dortgen::~Dortgen()@4', '__cxx_global_array_dtor.2@0', '__funcs_on_exit'],
      ['destroyed', 0, 2004, 'static', 'Dortgen::~Dortgen()@4', '__cxx_global_array_dtor.2@0', '__funcs_on_exit'],
      ['destroyed', 0, 2000, 'static', 'Dortgen::~Dortgen()@4', '__cxx_global_array_dtor@0', '__funcs_on_exit'],
    ],
    steps: ['made tek at constant', 'made dizi[0] at constant', 'made dizi[1] at constant', 'destroyed dizi[1] exit', 'destroyed dizi[0] exit', 'destroyed tek exit'],
  },
  'globals made as the program was compiled that do not match the globals defined: not named': {
    model: {classes: [dortgen(0)], names: [variable('dizi', 6, {kind: 'array', extents: [3], global: true})]},
    events: [
      ['destroyed', 0, 2004, 'static', 'Dortgen::~Dortgen()@4', '__cxx_global_array_dtor@0', '__funcs_on_exit'],
      ['destroyed', 0, 2000, 'static', 'Dortgen::~Dortgen()@4', '__cxx_global_array_dtor@0', '__funcs_on_exit'],
    ],
    steps: ['made Dortgen #2 at constant', 'made Dortgen #1 at constant', 'destroyed Dortgen #1 exit', 'destroyed Dortgen #2 exit'],
  },
};

describe('the objects of a run, from its events', () => {
  for (const [title, {model, events, steps: expected, rows, withNew}] of Object.entries(CASES)) {
    test(title, () => {
      const found = objectsFrom(model, events, rows);
      assert.deepEqual(steps(found), expected);
      if (withNew) {
        assert.deepEqual(found.objects.map((object) => object.withNew), withNew);
      }
    });
  }
});

// The timeline's texts, from a run's objects.
describe('the timeline’s rows and its summary', () => {
  const ROWS = {
    'a global made before main: its line, before main; destroyed after main returned': {
      found: CASES['a global made by a function of the compiler’s: before main, at its line; destroyed after main'],
      rows: [
        ['genel (Dortgen)', 'made by Dortgen::Dortgen(), in the program’s data', 'main.cpp line 5, before main'],
        ['genel (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of the program', 'after main returned'],
      ],
      summary: '1 object of the lesson’s classes.',
    },
    'a member and a base: said a member of, a base of': {
      found: CASES['a member of the class of a base is a member, named; the base still the base; an array member’s elements indexed'],
      rows: [
        ['k’s Dortgen base (Dortgen)', 'made by Dortgen::Dortgen(), a base of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
        ['k’s member ic (Parca)', 'made by Parca::Parca(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
        ['k’s member ikinci (Dortgen)', 'made by Dortgen::Dortgen(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
        ['k’s member kenar[0] (Parca)', 'made by Parca::Parca(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
        ['k’s member kenar[1] (Parca)', 'made by Parca::Parca(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
        ['k (Kare)', 'made by Kare::Kare(), on the stack', 'main.cpp line 12 (main)'],
      ],
      summary: '6 objects of the lesson’s classes; never destroyed: k’s Dortgen base, k’s member ic, k’s member ikinci, k’s member kenar[0], k’s member kenar[1], k.',
    },
  };
  for (const [title, {found: {model, events}, rows, summary}] of Object.entries(ROWS)) {
    test(title, () => {
      const found = objectsFrom(model, events);
      assert.deepEqual(
        objectRows(found).map((row) => [row.object, row.happened, row.where]),
        rows,
      );
      assert.equal(objectsSummary(found, {ended: true, kept: events.length}), summary);
    });
  }
});

// A write's chain: the learner's frames, innermost first, none of the
// libraries' or the compiler's.
describe('the chain of lines of a write', () => {
  const CHAINS = {
    'a write in a function called from main': [['say@4', 'main@9'], ['main.cpp:4 say', 'main.cpp:9 main']],
    'the libraries’ frames left out': [['std::ostream::write', 'say@4', 'main@9', '_start'], ['main.cpp:4 say', 'main.cpp:9 main']],
    'a global’s constructor: the functions of the compiler’s that call it left out': [
      ['Kutu::Kutu()@3', '__cxx_global_var_init@6', '_GLOBAL__sub_I_main.cpp@0', '__wasm_call_ctors'],
      ['main.cpp:3 Kutu::Kutu()'],
    ],
    'a global’s destructor after main: the compiler’s function at line 0 left out': [
      ['Kutu::~Kutu()@4', '__cxx_global_array_dtor.2@0', '__funcs_on_exit'],
      ['main.cpp:4 Kutu::~Kutu()'],
    ],
    'code of the compiler’s at line 0 inside a function of the learner’s': [['say@0', 'main@9'], ['main.cpp:9 main']],
  };
  for (const [title, [frames, expected]] of Object.entries(CHAINS)) {
    test(title, () => {
      const {frame, tables} = program();
      const compact = frames
        .map(frame)
        .map(([index, offset]) => `${index}:${offset.toString(16)}`)
        .join(' ');
      const chain = chainOf(tables(), compact).map((each) => `${each.file}:${each.line} ${each.function}`);
      assert.deepEqual(chain, expected);
    });
  }
});

describe('the functions the compiler writes', () => {
  const NAMES = {
    __cxx_global_var_init: true,
    '__cxx_global_var_init.1': true,
    __cxx_global_array_dtor: true,
    '__cxx_global_array_dtor.2': true,
    '_GLOBAL__sub_I_main.cpp': true,
    _GLOBAL__I_000100: true,
    __wasm_call_ctors: true,
    __original_main: false,
    'Dortgen::Dortgen()': false,
    'Kare::~Kare()': false,
  };
  for (const [name, made] of Object.entries(NAMES)) {
    test(`${name}: ${made ? 'the compiler’s' : 'not the compiler’s'}`, () => {
      assert.equal(compilerMade(name), made);
    });
  }
});

describe('an array’s type and its elements’ names', () => {
  const TYPES = {
    Dortgen: {element: 'Dortgen', extents: []},
    'Dortgen[3]': {element: 'Dortgen', extents: [3]},
    'Dortgen[2][3]': {element: 'Dortgen', extents: [2, 3]},
    'const ns::Dortgen [4]': {element: 'const ns::Dortgen', extents: [4]},
    'Dortgen[]': {element: 'Dortgen', extents: [null]},
  };
  for (const [type, expected] of Object.entries(TYPES)) {
    test(`the type ${type}`, () => {
      assert.deepEqual(arrayType(type), expected);
    });
  }
  /** @type {[(number | null)[], number, string][]} */
  const NAMES = [
    [[3], 0, 'd[0]'],
    [[3], 2, 'd[2]'],
    [[null], 7, 'd[7]'],
    [[2, 3], 4, 'd[1][1]'],
    [[2, 3], 5, 'd[1][2]'],
    [[2, 2, 2], 6, 'd[1][1][0]'],
  ];
  for (const [extents, index, name] of NAMES) {
    test(`element ${index} of d${extents.map((extent) => `[${extent ?? ''}]`).join('')}: ${name}`, () => {
      assert.equal(elementName('d', extents, index), name);
    });
  }
});

// As the program's Worker takes them: a batch each time the record asks to
// send, and what is left at the end.
describe('the events kept of a run', () => {
  /** @type {[number, number, number[], number, number, number?][]} */
  const KEPT = [
    // [the cap, events recorded, the batches sent, left at the end, dropped,
    // a return's marks after each event: kept while the objects' are, and
    // not counted]
    [3, 2, [], 2, 0],
    [3, 5, [3], 0, 2],
    [300, 600, [256, 44], 0, 300],
    [3, 4, [5], 0, 1, 1],
  ];
  for (const [limit, count, batches, left, dropped, marks = 0] of KEPT) {
    test(`a cap of ${limit}, ${count} events${marks ? `, ${marks} marks after each` : ''}: batches of ${batches.join(', ') || 'none'}, ${left} left, ${dropped} dropped`, () => {
      const events = new ObjectEvents(limit);
      const sent = [];
      for (let i = 1; i <= count; ++i) {
        for (const event of [{i}, ...Array.from({length: marks}, () => ({kind: 'returning'}))]) {
          if (events.record(event)) {
            sent.push(events.take().length);
          }
        }
      }
      assert.deepEqual(sent, batches);
      assert.equal(events.take().length, left);
      assert.equal(events.dropped, dropped);
    });
  }

  // Run again from its start (no JSPI), the program makes the same events
  // again: those taken (given to the page) are not given twice, those not
  // taken yet are, and then the new ones. Each step: ['record', how many
  // events of this run] (numbered from 1 in each run), 'take' or 'restart'.
  /** @type {[string, number, (string | [string, number])[], number[][], number][]} */
  const AGAIN = [
    // [what, the cap, the steps, what each take gave, dropped at the end]
    ['those taken are not given again, those pending are', 10, [['record', 3], 'take', ['record', 5], 'restart', ['record', 6], 'take'], [[1, 2, 3], [4, 5, 6]], 0],
    ['stopped again before it caught up', 10, [['record', 3], 'take', 'restart', ['record', 2], 'restart', ['record', 5], 'take'], [[1, 2, 3], [4, 5]], 0],
    ['past the cap, counted as before', 3, [['record', 5], 'take', 'restart', ['record', 6], 'take'], [[1, 2, 3], []], 3],
  ];
  for (const [what, limit, steps, taken, dropped] of AGAIN) {
    test(`a run again from its start: ${what}`, () => {
      const events = new ObjectEvents(limit);
      const got = [];
      let made = 0;
      for (const step of steps) {
        if (step === 'take') {
          got.push(events.take().map((event) => event.i));
        } else if (step === 'restart') {
          events.restart();
          made = 0;
        } else if (typeof step !== 'string') {
          while (made < step[1]) {
            events.record({i: ++made});
          }
        }
      }
      assert.deepEqual(got, taken);
      assert.equal(events.dropped, dropped);
    });
  }
});
