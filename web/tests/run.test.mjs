// @ts-check
// A program's run (site/run.js) in Node.js, with a Worker of its own making:
// what the Worker says becomes the run's events and its end, each listener
// told until it unsubscribes; what the run is asked (an answer, Stop) goes
// to the Worker, and nothing does once it has ended. The words of each end,
// and of what the compiler warned of, are those the status says.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {endText, pageHasJspi, ProgramRun, warningsText} from '../site/run.js';

/** @typedef {import('../site/messages.js').End} End */
/** @typedef {import('../site/messages.js').Program} Program */
/** @typedef {import('../site/run.js').ProgramWorker} ProgramWorker */

// A Worker that records what it is sent, and says what a test makes it say.
function fakeWorker(early = null) {
  const worker = {
    posted: [],
    terminated: false,
    onmessage: null,
    onerror: null,
    postMessage(message) {
      this.posted.push(message);
    },
    terminate() {
      this.terminated = true;
    },
    say(data) {
      this.onmessage({data});
    },
  };
  if (early) {
    worker.early = early.map((data) => ['message', {data}]);
  }
  return worker;
}

// A run of a fake Worker, its terminal showing at once; `events` records
// every event, in order, as [kind, value].
function fakeRun(early = null) {
  const worker = fakeWorker(early);
  const shown = [];
  // The fake has only what the run uses of a Worker.
  const run = new ProgramRun(/** @type {ProgramWorker} */ (/** @type {unknown} */ (worker)), {show: async (bytes) => void shown.push([...bytes])});
  const events = [];
  run.onStart(() => events.push(['start']));
  run.onOutput((data) => events.push(['output', [...data.bytes], data.frames]));
  run.onWait((wait) => events.push(['wait', wait.kind]));
  run.onObjects((data) => events.push(['objects', data.events]));
  run.onSteps((data) => events.push(['steps', [...data.words], data.again]));
  run.onAnswer((answer) => events.push(['answer', answer.kind, [...answer.bytes]]));
  return {worker, run, shown, events};
}

const bytes = (text) => new TextEncoder().encode(text);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('what the Worker says, as the run tells it', () => {
  // Each: what the Worker says, the events, and the run's end (none: it
  // goes on).
  /** @type {Record<string, [object[], Array<[string, ...unknown[]]>, End | null]>} */
  const rows = {
    'an output, with its stack': [[{type: 'output', bytes: bytes('hi\n'), frames: '3:1f'}], [['output', [104, 105, 10], '3:1f']], null],
    'a wait for a line': [[{type: 'read'}], [['wait', 'line']], null],
    'a wait for a key': [[{type: 'key'}], [['wait', 'key']], null],
    "a traced build's objects": [[{type: 'objects', events: [{kind: 'made'}], dropped: 0}], [['objects', [{kind: 'made'}]]], null],
    "a stepping build's log": [[{type: 'steps', words: Int32Array.of(1, 4), bytes: new Uint8Array(0), again: true}], [['steps', [1, 4], true]], null],
    'an exit': [[{type: 'exit', status: 3}], [], {status: 3}],
    'a trap, at its line': [[{type: 'trap', reason: 'trap', message: 'unreachable', file: 'main.cpp', line: 7}], [], {trap: 'trap', message: 'unreachable', file: 'main.cpp', line: 7}],
    'a program that could not be made': [[{type: 'failed', message: 'its script is damaged'}], [], {failed: 'The program could not start: its script is damaged.'}],
    'nothing after its end': [[{type: 'exit', status: 0}, {type: 'output', bytes: bytes('late')}, {type: 'read'}], [], {status: 0}],
  };
  for (const [title, [said, expected, end]] of Object.entries(rows)) {
    test(title, async () => {
      const {worker, run, events} = fakeRun();
      run.start(null, {name: 'lesson'});
      for (const data of said) {
        worker.say(data);
      }
      assert.deepEqual(events, [['start'], ...expected]);
      const ended = await Promise.race([run.ended, settle().then(() => null)]);
      assert.deepEqual(ended, end);
      // After an exit or a trap, the Worker runs the program again, and is
      // ended once it has said what it found.
      const again = end !== null && ('status' in end || 'trap' in end);
      assert.equal(worker.terminated, end !== null && !again, 'the Worker ended with the run, or kept for its run again');
      if (again) {
        worker.say({type: 'again', differs: null});
        assert.equal(worker.terminated, true, 'the Worker ended with its run again');
        assert.deepEqual(await run.again, {differs: null, deleted: null});
      }
    });
  }
});

describe('the run again, after the end', () => {
  test('what it found is the run\'s; the Worker is ended then', async () => {
    const {worker, run} = fakeRun();
    run.start(null, {name: 'lesson'});
    worker.say({type: 'exit', status: 0});
    const differs = {line: 2, first: 'D2 Alani: 0', again: 'D2 Alani: 7'};
    worker.say({type: 'again', differs, deleted: '-555819298'});
    assert.deepEqual(await run.again, {differs, deleted: '-555819298'});
    assert.equal(worker.terminated, true);
  });

  test('Stop, Ctrl-C, a trap of a run again from its start without JSPI: none', async () => {
    for (const end of [{stopped: 'stop'}, {stopped: 'ctrl-c'}]) {
      const {worker, run} = fakeRun();
      run.start(null, {name: 'lesson'});
      run.stop(/** @type {End} */ (end));
      assert.equal(await run.again, null);
      assert.equal(worker.terminated, true);
      assert.equal(worker.posted.length, 1, 'nothing asked of the Worker');
    }
    const {worker, run} = fakeRun();
    run.start(null, {name: 'lesson'});
    worker.say({type: 'trap', reason: 'replay', message: 'it wrote something else'});
    assert.equal(await run.again, null);
    assert.equal(worker.terminated, true);
  });

  test('stopped at a wait to run it again (Check): the Worker is asked, and kept until it says', async () => {
    const {worker, run} = fakeRun();
    run.start(null, {name: 'lesson'});
    worker.say({type: 'read'});
    run.stop(undefined, {again: true});
    assert.deepEqual(await run.ended, {stopped: 'stop'});
    assert.deepEqual(worker.posted.slice(1), [{type: 'again'}]);
    assert.equal(worker.terminated, false);
    worker.say({type: 'again', differs: null});
    assert.deepEqual(await run.again, {differs: null, deleted: null});
    assert.equal(worker.terminated, true);
  });

  test('a Run started anew, or a run again that does not finish in time, says nothing', async (t) => {
    const replaced = fakeRun();
    replaced.run.start(null, {name: 'lesson'});
    replaced.worker.say({type: 'exit', status: 0});
    replaced.run.stop({stopped: 'replaced'});
    assert.equal(await replaced.run.again, null);
    assert.equal(replaced.worker.terminated, true);
    t.mock.timers.enable({apis: ['setTimeout']});
    const late = fakeRun();
    late.run.start(null, {name: 'lesson'});
    late.worker.say({type: 'exit', status: 0});
    t.mock.timers.tick(10000);
    assert.equal(await late.run.again, null);
    assert.equal(late.worker.terminated, true);
    late.worker.say({type: 'again', differs: {line: 1, first: 'a', again: 'b'}});
    assert.equal(await late.run.again, null, 'too late');
  });
});

describe('what the run is asked, as the Worker is told it', () => {
  test('the start, with the program, its line table and its traced writes', () => {
    const {worker, run} = fakeRun();
    // Only passed on: a stand-in for the module and its line table.
    const program = /** @type {Program} */ (/** @type {unknown} */ ({module: {}, lines: {offsets: []}}));
    run.start(program, {name: 'lesson', trace: 40});
    run.start(program, {name: 'again'});
    assert.deepEqual(worker.posted, [{type: 'start', module: program.module, lines: program.lines, name: 'lesson', jspi: pageHasJspi(), trace: 40, step: null}]);
  });

  test("a stepping build's start carries its plan; each answer is told to its listeners", () => {
    const {worker, run, events} = fakeRun();
    const program = /** @type {Program} */ (/** @type {unknown} */ ({module: {}, lines: null}));
    const plan = /** @type {import('../site/step-build.js').StepPlan} */ (/** @type {unknown} */ ({probes: []}));
    run.start(program, {name: 'lesson', step: plan});
    run.answerLine(bytes('3\n'));
    run.answerKey(107);
    assert.equal(/** @type {any} */ (worker.posted[0]).step, plan);
    assert.deepEqual(events.slice(1), [['answer', 'line', [51, 10]], ['answer', 'key', [107]]]);
  });

  test('an output is acknowledged once the terminal has shown it', async () => {
    const {worker, run, shown} = fakeRun();
    run.start(null, {name: 'lesson'});
    worker.say({type: 'output', bytes: bytes('a')});
    assert.deepEqual(shown, [[97]]);
    assert.deepEqual(worker.posted.slice(1), []);
    await settle();
    assert.deepEqual(worker.posted.slice(1), [{type: 'shown'}]);
  });

  test('a line and a key answered', () => {
    const {worker, run} = fakeRun();
    run.start(null, {name: 'lesson'});
    const before = performance.timeOrigin + performance.now();
    run.answerLine(bytes('4\n'));
    run.answerKey(107);
    const after = performance.timeOrigin + performance.now();
    // Each with when it was given (a run without JSPI counts its catching
    // up from there).
    const given = worker.posted.slice(1);
    for (const message of given) {
      assert.ok(message.at >= before && message.at <= after, `${message.at} within ${before}..${after}`);
      delete message.at;
    }
    assert.deepEqual(given, [
      {type: 'input', bytes: bytes('4\n')},
      {type: 'key', byte: 107},
    ]);
  });

  test('Stop ends it at once, with its reason, and nothing goes to the Worker after', async () => {
    const {worker, run, events} = fakeRun();
    run.start(null, {name: 'lesson'});
    run.stop({stopped: 'ctrl-c'});
    run.stop();
    run.answerLine(bytes('late\n'));
    worker.say({type: 'read'});
    assert.deepEqual(await run.ended, {stopped: 'ctrl-c'});
    assert.equal(worker.terminated, true);
    assert.equal(worker.posted.length, 1);
    assert.deepEqual(events, [['start']]);
  });

  test('abandoned before it started: it never starts', async () => {
    const {worker, run, events} = fakeRun();
    run.abandon('refused');
    run.start(null, {name: 'lesson'});
    assert.deepEqual(await run.ended, {abandoned: 'refused'});
    assert.deepEqual(worker.posted, []);
    assert.deepEqual(events, []);
  });

  test('a Worker that started at once: what it said meanwhile is told at the start, and no start is sent', () => {
    const {worker, run, events} = fakeRun([{type: 'output', bytes: bytes('x')}, {type: 'read'}]);
    run.start(null, {name: 'lesson'});
    assert.deepEqual(events, [['start'], ['output', [120], undefined], ['wait', 'line']]);
    assert.deepEqual(worker.posted, []);
    assert.equal(worker.early, undefined);
  });

  test('a listener unsubscribed is not told; the others are, in the order they subscribed', () => {
    const {worker, run} = fakeRun();
    const told = [];
    const first = run.onWait(() => told.push('first'));
    run.onWait(() => told.push('second'));
    run.start(null, {name: 'lesson'});
    worker.say({type: 'read'});
    first.dispose();
    worker.say({type: 'key'});
    assert.deepEqual(told, ['first', 'second', 'second']);
  });
});

describe('the words of each end', () => {
  /** @type {[End, string][]} */
  const rows = [
    [{status: 0}, 'The program ended with exit status 0.'],
    [{stopped: 'stop'}, 'Stopped.'],
    [{stopped: 'ctrl-c'}, 'Stopped by Ctrl-C.'],
    [{stopped: 'replaced'}, ''],
    [{abandoned: 'refused'}, ''],
    [{failed: 'The program could not start: no script.'}, 'The program could not start: no script.'],
    [{trap: 'memory', message: 'out of memory'}, 'The program ran out of memory (the page allows 3,072 MB) and was stopped.'],
    [{trap: 'stack', message: 'x', file: 'main.cpp', line: 4}, 'The program used up its stack at main.cpp line 4: 8 MB, as a console program has (too deep a recursion?), and was stopped.'],
    [{trap: 'engine-stack', message: 'x', file: 'main.cpp', line: 4, depth: '12,345'}, 'The program was stopped at main.cpp line 4, 12,345 calls deep: this browser’s own stack for WebAssembly ran out, which is smaller than a console program’s 8 MB.'],
    [{trap: 'engine-stack', message: 'x'}, 'The program was stopped: this browser’s own stack for WebAssembly ran out, which is smaller than a console program’s 8 MB.'],
    [{trap: 'abort', message: 'aborted', file: 'main.cpp', line: 7}, 'The program aborted at main.cpp line 7: it ended with exit status 134, as a console program does (SIGABRT).'],
    [{trap: 'pure-virtual', message: 'x', file: 'main.cpp', line: 6}, 'The program crashed at main.cpp line 6: a pure virtual function called (while its object was being made or destroyed?).'],
    [{trap: 'fault', message: 'a null pointer used', file: 'main.cpp', line: 9}, 'The program was stopped at main.cpp line 9: a null pointer used.'],
    [{trap: 'trap', message: 'divide by zero'}, 'The program crashed: division by zero.'],
    [{trap: 'trap', message: 'RuntimeError: memory access out of bounds', file: 'main.cpp', line: 2}, 'The program crashed at main.cpp line 2: a memory access outside the program’s memory, through a pointer that holds no address (one read from memory already deleted, or never set?).'],
    [{trap: 'trap', message: 'something new'}, 'The program crashed: something new.'],
  ];
  for (const [end, words] of rows) {
    test(JSON.stringify(end), () => assert.equal(endText(end), words));
  }
});

describe('the words of what the compiler warned of', () => {
  const warning = (file, line, message) => ({file, line, column: 3, severity: 'warning', message});
  const deleted = warning('dortgen.h', 12, "delete called on non-final 'Kare' that has virtual functions but non-virtual destructor [-Wdelete-non-abstract-non-virtual-dtor]");
  /** @type {[string, import('../site/messages.js').Diagnostic[], string][]} */
  const rows = [
    ['none', [], ''],
    ['one, in a header, its flag left off', [deleted], "The compiler gave a warning (first: dortgen.h line 12: delete called on non-final 'Kare' that has virtual functions but non-virtual destructor)."],
    ['three, the first as the compiler gave it', [warning('main.cpp', 9, 'unused variable \'x\' [-Wunused-variable]'), deleted, deleted], "The compiler gave 3 warnings (first: main.cpp line 9: unused variable 'x')."],
  ];
  for (const [title, warnings, words] of rows) {
    test(title, () => assert.equal(warningsText(warnings), words));
  }
});
