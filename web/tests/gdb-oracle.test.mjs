// @ts-check
// The steps as gdb sees them (tests/gdb-oracle.mjs), checked on lessons whose
// steps are known by heart: swap_calls's three exchanges, with a pointer and a
// reference into main's variables; rect_teardown's objects, one of them on the
// heap, and their destructors at main's closing brace; rect_ctor_pair's at an
// inner block's; rect_area_heap's news; rect_area_global's global, made
// before main. Skipped where gdb or clang++ cannot run (under CI, failed).
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import {join} from 'node:path';
import {gdbSteps, oracleMissing} from './gdb-oracle.mjs';
import {NATIVE, testIf} from './session.mjs';

/** @typedef {import('./gdb-oracle.mjs').GdbRun} GdbRun */
/** @typedef {import('./gdb-oracle.mjs').GdbStep} GdbStep */

const missing = await oracleMissing();

/** @type {Map<string, Promise<GdbRun>>} */
const runs = new Map();
/** Each lesson is stepped once for all the rows that look at it.
 * @param {string} subsystem @param {string} name @param {string} input */
function stepped(subsystem, name, input) {
  const key = `${name}\0${input}`;
  if (!runs.has(key)) {
    runs.set(key, gdbSteps(subsystem, name, input));
  }
  return /** @type {Promise<GdbRun>} */ (runs.get(key));
}

const SWAP = ['argument_exercises', 'swap_calls', '3\n4\n'];
const TEARDOWN = ['rectangle_lifecycle', 'rect_teardown', 'k'];
const PAIR = ['rectangle_lifecycle', 'rect_ctor_pair', 'k'];
const HEAP = ['rectangle_area', 'rect_area_heap', ''];
const GLOBAL = ['rectangle_area', 'rect_area_global', ''];

/** The current frame's variable `name` at a step. @param {GdbStep} step @param {string} name */
function local(step, name) {
  const found = step.frames.at(-1)?.vars.find((v) => v.name === name);
  assert.ok(found, `${step.function} has a variable ${name} at ${step.file}:${step.line}`);
  return found.value;
}

/** The first step at a line of a function. @param {GdbRun} run @param {string} fn @param {number} line */
function at(run, fn, line) {
  const step = run.steps.find((s) => s.function === fn && s.line === line);
  assert.ok(step, `a step at ${fn}, line ${line}`);
  return step;
}

/** Each row: what it checks, the lesson and its input, the check, and why it
 * is skipped here if it is.
 * @type {[string, string[], (run: GdbRun) => void, (string | null)?][]} */
const CASES = [
  [
    'swap_calls: main, then each exchange, entered from main',
    SWAP,
    (run) => {
      assert.deepEqual(run.end, {exitCode: 0});
      assert.equal(run.steps[0].function, 'main');
      assert.equal(run.steps[0].line, 13);
      const entered = [...new Set(run.steps.map((s) => s.function))];
      assert.deepEqual(entered, ['main', 'replace_CallByValue', 'replace_CallByPointer', 'replace_CallByReference']);
      for (const step of run.steps.filter((s) => s.function !== 'main')) {
        assert.deepEqual(step.frames.map((f) => f.function), ['main', step.function]);
      }
    },
  ],
  [
    'swap_calls: only the lesson\'s own lines, the console layer\'s read stepped over',
    SWAP,
    (run) => {
      assert.deepEqual([...new Set(run.steps.map((s) => s.file))], ['main.cpp']);
      const lines = run.steps.filter((s) => s.function === 'main').map((s) => s.line);
      assert.deepEqual(lines.slice(0, 6), [13, 15, 16, 17, 18, 19]);
    },
  ],
  [
    'swap_calls: inside replace_CallByPointer c points at main\'s x and temp is 3',
    SWAP,
    (run) => {
      const step = at(run, 'replace_CallByPointer', 52);
      assert.deepEqual(local(step, 'c'), {ptr: 'main:x'});
      assert.deepEqual(local(step, 'd'), {ptr: 'main:y'});
      assert.equal(local(step, 'temp'), 3);
      const [c] = step.frames[1].vars;
      assert.deepEqual([c.name, c.type, c.parameter, c.declLine], ['c', 'int *', true, 50]);
    },
  ],
  [
    'swap_calls: inside replace_CallByReference e is another name for main\'s x',
    SWAP,
    (run) => {
      const step = at(run, 'replace_CallByReference', 58);
      assert.deepEqual(local(step, 'e'), {ref: 'main:x'});
      assert.deepEqual(local(step, 'f'), {ref: 'main:y'});
      assert.equal(local(step, 'temp'), 4);
    },
  ],
  [
    'swap_calls: under gdb the program prints what the native build prints',
    SWAP,
    (run) => {
      assert.equal(run.output, execFileSync(join(NATIVE, 'bin', 'swap_calls'), {input: SWAP[2]}).toString());
    },
    existsSync(join(NATIVE, 'bin', 'swap_calls')) ? null : `no native build of swap_calls in ${NATIVE} to compare with`,
  ],
  [
    'rect_teardown: D3 points at the heap block of a Dortgen, one level deep; D1.gen at a block holding 7',
    TEARDOWN,
    (run) => {
      const step = at(run, 'main', 17);
      const d3 = /** @type {any} */ (local(step, 'D3'));
      assert.deepEqual([d3.ptr, d3.block], ['heap', 8]);
      assert.equal(d3.deref.type, 'Dortgen');
      assert.deepEqual(d3.deref.members.x, {ptr: 'heap', block: 9}, 'one level of the heap only');
      const d1 = /** @type {any} */ (local(step, 'D1'));
      assert.deepEqual(d1.members.gen, {ptr: 'heap', block: 2, deref: 7});
      const inside = at(run, 'Dortgen::DegerVer', 56);
      assert.deepEqual(local(inside, 'this'), {ptr: 'main:D1'});
    },
  ],
  [
    'rect_teardown: delete D3 leaves D3 pointing at a deleted block, its four integers deleted by its destructor',
    TEARDOWN,
    (run) => {
      const step = at(run, 'main', 23);
      assert.deepEqual(local(step, 'D3'), {ptr: 'heap', block: 8, deleted: true});
      const made = step.heap.map((b) => [b.block, b.size, `${b.file}:${b.line}`, b.deletedAt && `${b.deletedAt.file}:${b.deletedAt.line}`]);
      assert.deepEqual(made.slice(8), [
        [8, 32, 'main.cpp:11', 'main.cpp:21'],
        [9, 4, 'dortgen.h:24', 'dortgen.h:48'],
        [10, 4, 'dortgen.h:25', 'dortgen.h:49'],
        [11, 4, 'dortgen.h:26', 'dortgen.h:50'],
        [12, 4, 'dortgen.h:27', 'dortgen.h:51'],
      ]);
      assert.equal(made.length, 13, 'D1\'s and D2\'s eight, then D3 and its four: none of the libraries\'');
      assert.ok(made.slice(0, 8).every(([, , , deleted]) => deleted === null), 'D1 and D2 live on');
    },
  ],
  [
    'rect_teardown: at main\'s closing brace D2 dies, then D1',
    TEARDOWN,
    (run) => {
      assert.deepEqual(run.end, {exitCode: 0});
      const brace = run.steps.findIndex((s) => s.function === 'main' && s.line === 25);
      assert.ok(brace > 0, 'a step at main\'s closing brace');
      const after = run.steps.slice(brace + 1);
      assert.ok(after.every((s) => s.function === 'Dortgen::~Dortgen'), 'only the destructors after it');
      const dying = after.filter((s) => s.line === 48).map((s) => local(s, 'this'));
      assert.deepEqual(dying, [{ptr: 'main:D2'}, {ptr: 'main:D1'}]);
    },
  ],
  [
    'rect_ctor_pair: at the inner block\'s closing brace D2 dies, then D1, the block already left',
    PAIR,
    (run) => {
      const brace = run.steps.findIndex((s) => s.function === 'main' && s.line === 56);
      assert.ok(brace > 0, 'a step at the inner block\'s closing brace');
      assert.deepEqual(run.steps[brace].frames[0].vars, [], 'gdb has left the block at its brace');
      const dying = run.steps.slice(brace + 1, brace + 3);
      assert.deepEqual(dying.map((s) => [s.function, local(s, 'this')]), [
        ['Dortgen::~Dortgen', {ptr: 'main:D2'}],
        ['Dortgen::~Dortgen', {ptr: 'main:D1'}],
      ]);
      assert.equal(run.steps[brace + 3].line, 58);
    },
  ],
  [
    'rect_area_heap: a line with a new is one step, the allocation stepped over',
    HEAP,
    (run) => {
      assert.deepEqual(run.steps.filter((s) => s.function === 'main').map((s) => s.line), [7, 8, 10, 11, 13, 14, 16]);
      const p2 = /** @type {any} */ (local(at(run, 'main', 10), 'P2'));
      assert.deepEqual(p2, {ptr: 'heap', block: 1, deref: {type: 'Dortgen', bases: {}, members: {x: 0, y: 0}}});
    },
  ],
  [
    'rect_area_global: the global P1 gets its object before main',
    GLOBAL,
    (run) => {
      const [first, second] = run.steps;
      assert.deepEqual([first.file, first.line], ['main.cpp', 8]);
      assert.notEqual(first.function, 'main');
      assert.deepEqual(first.globals.map((g) => [g.name, g.value]), [['P1', {ptr: 'null'}]]);
      assert.equal(second.function, 'main');
      const p1 = /** @type {any} */ (second.globals[0].value);
      assert.equal(p1.ptr, 'heap');
      assert.deepEqual(p1.deref, {type: 'Dortgen', bases: {}, members: {x: 0, y: 0}});
    },
  ],
];

for (const [name, [subsystem, lesson, input], check, skip] of CASES) {
  testIf(missing ?? skip ?? false)(name, async () => {
    check(await stepped(subsystem, lesson, input));
  });
}
