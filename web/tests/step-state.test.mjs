// @ts-check
// Step's state of a step, for programs a learner writes: each built as the
// page builds an edit (step-build.js's buildStepping over the console layer
// of the web build), run in Node.js with the page's WebAssembly host, and one
// value of one step held to what a debugger says of it.
import assert from 'node:assert/strict';
import {existsSync} from 'node:fs';
import {join} from 'node:path';
import {describe} from 'node:test';
import {buildStepping} from '../site/step-build.js';
import {blockPlace, blockType, placesOf} from '../site/step-view.js';
import {makeRunner, readTree} from '../tools/toolchain.mjs';
import {testIf} from './session.mjs';
import {noPrograms, PROGRAMS, runWith, steppingBuild} from './step-run.mjs';

const CONSOLE = join(PROGRAMS, '../console');
const withPrograms = testIf(noPrograms);
const withConsole = testIf(existsSync(CONSOLE) ? false : `no console layer in ${CONSOLE} (build the web preset first)`);

/** @type {Promise<any> | null} */
let runner = null;
/** @type {Map<string, Promise<import('../site/step-state.js').StepLog>>} */
const logs = new Map();

/** The log of a program's stepped run (built once for all its rows). @param {string} source */
function logOf(source) {
  if (!logs.has(source)) {
    logs.set(
      source,
      (async () => {
        runner ??= makeRunner();
        const stepping = await buildStepping(await runner, readTree(CONSOLE), {'main.cpp': source, ...(source.includes('"pair.h"') ? {'pair.h': PAIR_H} : {})});
        const {log} = await runWith(await WebAssembly.compile(stepping.wasm), 'main', '', stepping);
        return /** @type {import('../site/step-state.js').StepLog} */ (log);
      })(),
    );
  }
  return /** @type {Promise<import('../site/step-state.js').StepLog>} */ (logs.get(source));
}

/** @param {import('../site/step-state.js').StepValue} value @returns {string} */
function shown(value) {
  switch (value.kind) {
    case 'unset':
      return 'not yet set';
    case 'array':
      return `[${value.elements.map(shown).join(', ')}]`;
    case 'object':
      return `{${value.members.map((m) => `${m.name}: ${shown(m.value)}`).join(', ')}}`;
    default:
      return value.text;
  }
}

const STRINGS = `#include <string>
int main() {
  std::string s = "hi";
  std::string a = "a";
  std::string l = "a long string here";
  return static_cast<int>(s.size() + a.size() + l.size()) - 21;
}
`;

const POINTERS = `int main() {
  int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
  int* gp = &grid[1][2];
  int w = 4;
  const int& cr = w + 1;
  int* arr = new int[5];
  int* walk = arr + 2;
  int* leak = new int(1);
  leak = new int(2);
  int sum = *gp + cr + *walk + *leak;
  delete[] arr;
  delete leak;
  return sum == 0;
}
`;

const OBJECTS = `struct Base {
  int b = 1;
  virtual ~Base() = default;
};
struct Derived : Base {
  int d = 3;
  int e = 4;
};
int main() {
  Base* bp = new Derived;
  int b = bp->b;
  delete bp;
  return b - 1;
}
`;

const REUSED = `int main() {
  for (int i = 0; i < 300; i++) {
    int* p = new int(i);
    delete p;
  }
  int* q = new int(5);
  int v = *q;
  delete q;
  return v - 5;
}
`;

const GLOBAL_NEW = `int* counter = new int(5);
int main() {
  *counter += 1;
  return *counter - 6;
}
`;

const NEW_ARRAYS = `#include "pair.h"
int main() {
  int* p = new int[3];
  int* z = new int[5]{};
  double* d = new double[2];
  Pair* pairs = new Pair[2];
  int s = *pairs[1].b + p[0] * 0 + z[4];
  delete[] pairs;
  delete[] d;
  delete[] z;
  delete[] p;
  return s - 4;
}
`;

const PAIR_H = `struct Pair {
  int* a;
  int* b;
  Pair() : a(new int(1)), b(new int(4)) {}
  ~Pair() {
    delete a;
    delete b;
  }
};
`;

const NEW_ALIGNED = `struct Money {
  double v = 2.5;
  ~Money() {}
};
int main() {
  Money* m = new Money[3];
  double t = m[2].v;
  delete[] m;
  return t == 2.5 ? 0 : 1;
}
`;

// source, the line of the step (its first), the variable (a call's, or
// "::name" a global's, "heap N": the Nth block's value, "heap N type": its
// type as the page names it, "heap N state": live or leaked, "heap N at":
// where its new is; "what p points at": the page's words for it), what is
// shown.
const ROWS = [
  ['a short std::string', STRINGS, 4, 's', '"hi"'],
  ['a short std::string of an odd first byte', STRINGS, 5, 'a', '"a"'],
  ['a long std::string, its text from the library\'s block', STRINGS, 6, 'l', '"a long string here"'],
  ['a pointer at an element of a row of a 2-D array', POINTERS, 4, 'gp', '→ grid[1][2] in main'],
  ['a const reference to a temporary is no other variable\'s name', POINTERS, 6, 'cr', 'another name for a value with no name here: 5'],
  ['a pointer into a block of new[], at its element', POINTERS, 8, 'walk', '→ block 1[2]'],
  ['a leaked block keeps its type', POINTERS, 10, 'heap 2 type', 'int'],
  ['a leaked block keeps its value', POINTERS, 10, 'heap 2', '1'],
  ['a block of new Derived through a Base* is one object, not an array', OBJECTS, 11, 'heap 1 type', 'Base'],
  ['a delete through a virtual destructor says the line of the delete', OBJECTS, 13, 'bp', 'dangling: its block was deleted at line 12'],
  ['a block at the address of one deleted before is not dangling', REUSED, 7, 'q', '→ block 301'],
  ['a global made by new before main points at its block', GLOBAL_NEW, 3, '::counter', '→ block 1'],
  ['a global\'s block of new before main', GLOBAL_NEW, 4, 'heap 1', '6'],
  ['a block of new int[3] is an int[3]', NEW_ARRAYS, 7, 'heap 1 type', 'int[3]'],
  ['a block of new int[5]{} is an int[5]', NEW_ARRAYS, 7, 'heap 2 type', 'int[5]'],
  ['a block of new double[2] is a double[2]', NEW_ARRAYS, 7, 'heap 3 type', 'double[2]'],
  ['a block of new[] of objects with destructors (a count before them) is their array', NEW_ARRAYS, 7, 'heap 4 type', 'Pair[2]'],
  ['a pointer at the first of such objects points at its element', NEW_ARRAYS, 7, 'pairs', '→ block 4[0]'],
  ['the objects of such a block are read past its count', NEW_ARRAYS, 7, 'heap 4', '[{a: → block 5, b: → block 6}, {a: → block 7, b: → block 8}]'],
  ['a block that an object of such a block points at is not leaked', NEW_ARRAYS, 7, 'heap 8 state', 'live'],
  ['a block made in a header says the header\'s line', NEW_ARRAYS, 7, 'heap 5 at', 'pair.h line 4'],
  ['a block made in main.cpp says its line', NEW_ARRAYS, 7, 'heap 4 at', 'line 6'],
  ['a block of new[] of objects aligned to 8 (a count of 8 bytes before them) is their array', NEW_ALIGNED, 7, 'heap 1', '[{v: 2.5}, {v: 2.5}, {v: 2.5}]'],
  ['a pointer at the first int of new int[3] points at that element', NEW_ARRAYS, 7, 'what p points at', "the int[3]'s [0] on the heap, made at line 3"],
  ['a pointer in an object of new Pair[2] points at its block', NEW_ARRAYS, 7, 'what heap 4 [1].b points at', 'the int on the heap, made at pair.h line 4'],
];

describe('a step shows what a debugger shows', () => {
  for (const [name, source, line, variable, expected] of ROWS) {
    withConsole(`${name}`, async () => {
      const log = await logOf(/** @type {string} */ (source));
      const index = log.steps.findIndex((step) => log.plan.probes[step.probe].line === line);
      assert.ok(index >= 0, `a step at line ${line}`);
      const state = log.state(index);
      const heap = /^heap (\d+)(?: (type|state|at))?$/.exec(/** @type {string} */ (variable));
      let text;
      const pointed = /^what (?:heap (\d+) \[(\d+)\]\.(\w+)|(\w+)) points at$/.exec(/** @type {string} */ (variable));
      if (pointed) {
        const [, block, i, member, name] = pointed;
        const value = block
          ? /** @type {any} */ (state.heap[Number(block) - 1].value).elements[Number(i)].members.find((/** @type {any} */ m) => m.name === member)?.value
          : state.frames.at(-1)?.vars.find((v) => v.name === name)?.value;
        assert.ok(value?.kind === 'pointer' && value.target, `${variable} at line ${line}`);
        text = placesOf(state).names.get(value.target);
      } else if (heap) {
        const block = state.heap.find((h) => h.id === `h${Number(heap[1]) - 1}`);
        assert.ok(block, `block ${heap[1]} at line ${line}`);
        text = {type: () => blockType(block), state: () => (block.leaked ? 'leaked' : 'live'), at: () => blockPlace(block), none: () => shown(block.value)}[heap[2] ?? 'none']();
      } else {
        const global = /** @type {string} */ (variable).startsWith('::');
        const found = (global ? state.globals : state.frames.at(-1)?.vars)?.find((v) => v.name === /** @type {string} */ (variable).replace(/^::/, ''));
        assert.ok(found, `${variable} at line ${line}`);
        text = shown(found.value);
      }
      assert.equal(text, expected);
    });
  }

  withConsole('a call of a method defined in its class is stepped into, its own line with its this', async () => {
    const log = await logOf(OBJECTS.replace('int e = 4;', 'int e = 4;\n  int sum() const { return b + d + e; }').replace('int b = bp->b;', 'int b = static_cast<Derived*>(bp)->sum() - 7;'));
    const index = log.steps.findIndex((step) => log.plan.functions[log.plan.probes[step.probe].fn].name === 'Derived::sum');
    assert.ok(index >= 0, 'a step in Derived::sum');
    const state = log.state(index);
    assert.equal(state.line, 8);
    assert.deepEqual(state.frames.map((f) => f.function), ['main', 'Derived::sum']);
    const self = state.frames[1].vars.find((v) => v.name === 'this');
    assert.equal(self && shown(self.value), '→ block 1');
  });

  withConsole('a method\'s first step shows its this as it is, not the last call\'s', async () => {
    const log = await logOf(`struct Counter {
  int n = 0;
  void add(int by) { n += by; }
};
int main() {
  Counter a;
  Counter b;
  a.add(1);
  b.add(2);
  return a.n + b.n - 3;
}
`);
    const calls = log.steps.map((step, index) => ({index, probe: log.plan.probes[step.probe]})).filter(({probe}) => log.plan.functions[probe.fn].name === 'Counter::add');
    assert.equal(calls.length, 2);
    const seen = calls.map(({index}) => {
      const frame = log.state(index).frames[1];
      return frame.vars.map((v) => `${v.name} ${shown(v.value)}`).join(', ');
    });
    assert.deepEqual(seen, ['this → a in main, by 1', 'this → b in main, by 2']);
  });

  withPrograms('a method of many lines is first stopped at its body\'s first line, its this and parameters set (rect_self_ref)', async () => {
    const stepping = await steppingBuild('rect_self_ref');
    const {log} = await runWith(stepping.module, 'rect_self_ref', '', stepping);
    const calls = /** @type {import('../site/step-state.js').StepLog} */ (log).steps.flatMap((step, index) => {
      const probe = stepping.plan.probes[step.probe];
      const previous = index > 0 ? stepping.plan.probes[/** @type {any} */ (log).steps[index - 1].probe] : null;
      return stepping.plan.functions[probe.fn].name === 'Dortgen::DegerVer' && previous?.fn !== probe.fn ? [index] : [];
    });
    const seen = calls.map((index) => {
      const state = /** @type {import('../site/step-state.js').StepLog} */ (log).state(index);
      const vars = state.frames[1].vars.filter((v) => v.name === 'this' || v.name === 'a');
      return `${state.line}: ${vars.map((v) => `${v.name} ${shown(v.value)}`).join(', ')}`;
    });
    assert.deepEqual(seen, ['15: this → D1 in main, a 3', '15: this → D2 in main, a 7']);
  });

  withConsole('a variable of an inner block that hides another of its name is a value of its own', async () => {
    const log = await logOf(`int main() {
  int x = 1;
  {
    int x = 2;
    x += 3;
  }
  int y = x;
  return y - 1;
}
`);
    const at = (/** @type {number} */ line) => log.state(log.steps.findIndex((step) => log.plan.probes[step.probe].line === line));
    assert.deepEqual(at(5).frames[0].vars.map((v) => `${v.name} ${shown(v.value)}`), ['x 1', 'x 2']);
    assert.equal(at(7).said, 'line 7');
    assert.deepEqual(at(7).changed, []);
  });

  withConsole('what a step says names the variable a pointer points at, not an inner id', async () => {
    const log = await logOf(POINTERS);
    const index = log.steps.findIndex((step) => log.plan.probes[step.probe].line === 4);
    assert.match(log.state(index).said, /gp = → grid\[1\]\[2\] in main/);
  });
});
