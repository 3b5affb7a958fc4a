// @ts-check
// Step's record of a run, in Node.js with the page's own WebAssembly host:
// each lesson's stepping build, run with its sample, prints the very bytes
// that Run's program prints, and its steps are those of a debugger: gdb
// stepping the native clang++ -O0 -g build with the same input, line by
// line, every variable of every call compared (pointers by what they point
// at). And a table of programs a learner writes, each with the fault or the
// value it must show.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {describe} from 'node:test';
import {LESSONS} from '../tools/lessons.mjs';
import {masked, testIf} from './session.mjs';
import {noConsole, noPrograms, PROGRAMS, runWith, sampleStdin, steppingBuild, steppingEdit} from './step-run.mjs';

const withPrograms = testIf(noPrograms);

describe('a stepped run prints what Run prints', () => {
  for (const {subsystem, name} of LESSONS) {
    withPrograms(`${name}, with its sample`, async () => {
      const input = sampleStdin(subsystem, name);
      const plain = await runWith(await WebAssembly.compile(readFileSync(join(PROGRAMS, `${name}.wasm`))), name, input);
      const stepping = await steppingBuild(name);
      const stepped = await runWith(stepping.module, name, input, stepping);
      assert.ok(plain.output.length > 0);
      assert.equal(masked(name, stepped.output), masked(name, plain.output));
      assert.deepEqual(stepped.end, plain.end);
      const log = /** @type {import('../site/step-state.js').StepLog} */ (stepped.log);
      assert.ok(log.steps.length > 0, 'steps recorded');
      assert.equal(log.stopped, false);
      assert.equal(log.ended, true);
    });
  }
});


describe('every step of every lesson as gdb steps it, every value as gdb reads it', async () => {
  const {gdbSteps, oracleMissing, sampleBytes} = await import('./gdb-oracle.mjs');
  const {disagreement, withCode} = await import('./step-gdb.mjs');
  const missing = noPrograms || (await oracleMissing());
  const withGdb = testIf(missing);
  for (const {subsystem, name} of LESSONS) {
    withGdb(`${name}, with its sample`, async (t) => {
      const input = sampleBytes(subsystem, name);
      const gdb = await gdbSteps(subsystem, name, new TextEncoder().encode(input));
      const stepping = await steppingBuild(name);
      const {log} = await runWith(stepping.module, name, input, stepping);
      const record = /** @type {import('../site/step-state.js').StepLog} */ (log);
      const left = gdb.steps.length - withCode(record, gdb.steps).length;
      if (left > 0) {
        t.diagnostic(`${left} of gdb's steps are at a line with no code of its own in the WebAssembly build`);
      }
      // number_draw's draws differ: each C library has its own rand.
      assert.equal(disagreement(record, gdb.steps, name !== 'number_draw'), null);
    });
  }
});

// Programs a learner writes, each stepped by the page's build and by gdb
// over the native build: the same steps and values, and what the row is
// about said as Step says it.
const EDITS = [
  {
    title: 'a pointer to a local of another call',
    source: 'void set(int* p) {\n  *p = 5;\n}\n\nint main() {\n  int x = 1;\n  set(&x);\n  return x - 5;\n}\n',
    check: (/** @type {any} */ at) => assert.match(text(at(2, 'set', 'p')), /^→ x in main$/),
  },
  {
    title: 'a reference parameter',
    source: 'void grow(int& r) {\n  r = r + 1;\n}\n\nint main() {\n  int n = 4;\n  grow(n);\n  return n - 5;\n}\n',
    check: (/** @type {any} */ at) => assert.match(text(at(2, 'grow', 'r')), /^another name for n in main: 4$/),
  },
  {
    title: 'an array and a pointer walking it, to just past its end',
    source: 'int main() {\n  int a[4] = {1, 2, 3, 4};\n  int* p = a;\n  int s = 0;\n  for (int i = 0; i < 4; ++i) {\n    s += *p;\n    p++;\n  }\n  return s - 10;\n}\n',
    check: (/** @type {any} */ at) => assert.equal(text(at(9, 'main', 'p')), 'past the end of a in main'),
  },
  {
    title: 'a short and a long std::string',
    source: '#include <iostream>\n#include <string>\n\nint main() {\n  std::string s = "kisa";\n  std::string l = "a text longer than eleven";\n  std::cout << s << l << std::endl;\n}\n',
    check: (/** @type {any} */ at) => assert.equal(text(at(7, 'main', 'l')), '"a text longer than eleven"'),
  },
  {
    title: 'an object with a base and a member',
    source: 'struct Base {\n  int b = 1;\n};\nstruct Point {\n  int x = 2, y = 3;\n};\nstruct Shape : Base {\n  Point p;\n  double z = 0.5;\n};\n\nint main() {\n  Shape s;\n  s.p.y = 7;\n  return s.p.y - 7;\n}\n',
    check: (/** @type {any} */ at) => assert.equal(JSON.stringify(at(15, 'main', 's')), '{"base":{"b":"1"},"p":{"x":"2","y":"7"},"z":"0.5"}'),
  },
  {
    title: 'new and delete, and the pointer dangling after it',
    source: '#include <iostream>\n\nint main() {\n  int* p = new int(3);\n  std::cout << *p << std::endl;\n  delete p;\n  std::cout << "done" << std::endl;\n}\n',
    check: (/** @type {any} */ at) => assert.equal(text(at(7, 'main', 'p')), 'dangling: its block was deleted at line 6'),
  },
  {
    title: 'a leak: the only pointer at a block given another',
    source: 'int main() {\n  int* p = new int(1);\n  p = new int(2);\n  delete p;\n  return 0;\n}\n',
    check: (/** @type {any} */ at) => assert.deepEqual(at(4, 'heap'), [{line: 2, leaked: true, deleted: null}, {line: 3, leaked: false, deleted: null}]),
  },
  {
    title: 'a recursion three deep, each call with its own locals',
    source: 'int f(int n) {\n  if (n == 0) {\n    return 0;\n  }\n  int k = n * 2;\n  return k + f(n - 1);\n}\n\nint main() {\n  return f(3) - 12;\n}\n',
    check: (/** @type {any} */ at) => assert.deepEqual(at(3, 'frames'), ['main()', 'f(n=3, k=6)', 'f(n=2, k=4)', 'f(n=1, k=2)', 'f(n=0)']),
  },
  {
    title: 'a value read before it is set, and two statements on one line as one step',
    source: 'int main() {\n  int x;\n  int y = 2; int z = 3;\n  x = y + z;\n  return x - 5;\n}\n',
    check: (/** @type {any} */ at) => assert.equal(text(at(4, 'main', 'x')), 'not yet set'),
  },
];

/** @param {any} value */
const text = (value) => value?.text ?? (value?.kind === 'unset' ? 'not yet set' : value?.kind);

/** A step's state read for a row's check: `at(line, function, variable)`
 * the value at the first step of that line; `at(line, 'heap')` the blocks;
 * `at(line, 'frames')` the calls with their variables, at the deepest step of the line.
 * @param {import('../site/step-state.js').StepLog} log */
function reader(log) {
  const outline = log.outline();
  return (/** @type {number} */ line, /** @type {string} */ what, /** @type {string} */ name) => {
    const steps = outline.map((step, i) => ({...step, i})).filter((step) => step.line === line);
    assert.ok(steps.length > 0, `no step at line ${line}`);
    const deepest = steps.reduce((a, b) => (b.depth > a.depth ? b : a));
    const state = log.state(what === 'frames' ? deepest.i : steps[0].i);
    if (what === 'heap') {
      return state.heap.map((block) => ({line: block.line, leaked: block.leaked, deleted: block.deleted}));
    }
    const show = (/** @type {any} */ v) =>
      v.kind === 'object' ? Object.fromEntries([...v.bases.map((b) => ['base', show(b)]), ...v.members.map((/** @type {any} */ m) => [m.name, show(m.value)])]) : text(v);
    if (what === 'frames') {
      return state.frames.map((frame) => `${frame.function}(${frame.vars.filter((v) => v.value.kind !== 'unset').map((v) => `${v.name}=${text(v.value)}`).join(', ')})`);
    }
    const frame = state.frames.findLast((each) => each.function === what);
    const found = frame?.vars.find((v) => v.name === name);
    assert.ok(found, `no ${name} in ${what} at line ${line}`);
    return found.value.kind === 'object' ? show(found.value) : found.value;
  };
}

describe('programs a learner writes, stepped as gdb steps them', async () => {
  const {oracleMissing, stepInGdb, consoleSources, FLAGS} = await import('./gdb-oracle.mjs');
  const {disagreement} = await import('./step-gdb.mjs');
  const missing = noConsole || (await oracleMissing());
  const withGdb = testIf(missing);
  for (const {title, source, check} of EDITS) {
    withGdb(title, async () => {
      const {execFile} = await import('node:child_process');
      const {mkdtemp, rm, writeFile} = await import('node:fs/promises');
      const {tmpdir} = await import('node:os');
      const {promisify} = await import('node:util');
      const {ROOT} = await import('./session.mjs');
      const folder = await mkdtemp(join(tmpdir(), 'step-edit-'));
      try {
        await writeFile(join(folder, 'main.cpp'), source);
        await promisify(execFile)('clang++', [...FLAGS, `-I${ROOT}`, join(folder, 'main.cpp'), ...(await consoleSources()), '-o', join(folder, 'program')]);
        const gdb = await stepInGdb('', 'program', join(folder, 'program'), '', folder, {GDB_STEPS_LESSON: folder});
        const stepping = await steppingEdit({'main.cpp': source});
        const {log, end} = await runWith(stepping.module, 'edit', '', stepping);
        const record = /** @type {import('../site/step-state.js').StepLog} */ (log);
        assert.equal(disagreement(record, gdb.steps), null);
        assert.deepEqual(end, {status: 0});
        check(reader(record));
      } finally {
        await rm(folder, {recursive: true, force: true});
      }
    });
  }
});

describe('a run past what is recorded', () => {
  withPrograms('recording stops at its limit, says so, and the program runs on to its end with the same output', async () => {
    const {StepRecorder} = await import('../site/step-record.js');
    const {runProgram} = await import('../site/wasi-host.js');
    const {StepLog} = await import('../site/step-state.js');
    const stepping = await steppingBuild('parity_average');
    const input = sampleStdin('number_loops', 'parity_average');
    const whole = await runWith(stepping.module, 'parity_average', input, stepping);
    const recorder = new StepRecorder(stepping.plan, {stepLimit: 10});
    /** @type {{words: Int32Array, bytes: Uint8Array}[]} */
    const atLimit = [];
    recorder.onFull = () => recorder.stopped && atLimit.push(recorder.take());
    const lines = input.split(/(?<=\n)/);
    let output = '';
    const end = await runProgram(stepping.module, {
      name: 'parity_average',
      consoleImports: (/** @type {() => WebAssembly.Memory | null} */ memory) => recorder.imports(memory),
      onWrite: (/** @type {Uint8Array} */ bytes) => {
        recorder.wrote(bytes.length);
        return undefined;
      },
      startedAgain: () => recorder.restart(),
      write: (/** @type {Uint8Array} */ bytes) => {
        output += new TextDecoder('latin1').decode(bytes);
      },
      readLine: () => new TextEncoder().encode(lines.shift() ?? ''),
      readKey: () => 107,
    });
    recorder.ended();
    const {words, bytes} = recorder.take();
    // What the page had once the recording stopped, before the end: all of
    // it (a run the learner stops never sends its end).
    const before = new StepLog(stepping.plan, stepping.debug);
    for (const taken of atLimit) {
      before.add(taken.words, taken.bytes);
    }
    assert.equal(before.steps.length, 10);
    assert.equal(before.stopped, 'steps');
    const log = new StepLog(stepping.plan, stepping.debug);
    for (const taken of [...atLimit, {words, bytes}]) {
      log.add(taken.words, taken.bytes);
    }
    assert.equal(log.steps.length, 10);
    assert.equal(log.stopped, 'steps');
    assert.equal(log.state(9).stopped, 'The first 10 steps are recorded, the most a run keeps; the program ran on past them.');
    assert.equal(log.state(8).stopped, null);
    log.halted = true;
    assert.equal(log.state(9).stopped, 'The first 10 steps are recorded, the most a run keeps; the program ran on past them, not recorded, until it was stopped.');
    assert.deepEqual(end, whole.end);
    assert.equal(output, whole.output);
  });

  // An engine whose own stack is deep (WebKit's) would record the calls of
  // an endless recursion for ever, each step comparing every call: the
  // recording stops at a depth, and the program runs on to the overflow.
  testIf(noConsole)('recording stops at its deepest call, says so, and an endless recursion runs on to its stack overflow', async () => {
    const {CALL_LIMIT} = await import('../site/step-record.js');
    const stepping = await steppingEdit({'main.cpp': 'int deep(int n) { return deep(n + 1) + 1; }\nint main() { return deep(0); }\n'});
    const {log, end} = await runWith(stepping.module, 'deep', '', stepping);
    const record = /** @type {import('../site/step-state.js').StepLog} */ (log);
    assert.equal(record.stopped, 'calls');
    assert.equal(record.state(record.steps.length - 1).frames.length, CALL_LIMIT);
    assert.match(/** @type {string} */ (record.state(record.steps.length - 1).stopped), new RegExp(`^The recording stopped at a call ${CALL_LIMIT.toLocaleString('en')} deep`));
    assert.equal('trap' in end && end.trap, 'engine-stack');
  });
});
