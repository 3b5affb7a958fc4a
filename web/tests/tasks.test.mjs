// @ts-check
// Every checked Try it task of every lesson, judged as the page's Check
// judges it (site/task-check.js), on a build with the page's compiler and
// command lines (site/toolchain.js) and a run by the page's WebAssembly host
// (site/wasi-host.js), here in Node.js: the task's solution (try/NAME.diff
// beside its lesson, applied to its files) passes, and the lesson's own code fails.
//
//   LESSONS_TASKS_SHOW=1 node --test tests/tasks.test.mjs   also prints each run
//   LESSONS_TASKS_ONLY=rect_clone node --test tests/tasks.test.mjs   one lesson's
import assert from 'node:assert/strict';
import {existsSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {before, describe, test} from 'node:test';
import {endText} from '../site/run.js';
import {ConsoleDecoder} from '../site/console-text.js';
import {runProgram} from '../site/wasi-host.js';
import {outputLines, verdict, verdictWithoutModel} from '../site/task-check.js';
import {DRAW_RUNS} from '../site/tasks.js';
import {buildTraced, readTrees} from '../site/trace-build.js';
import {objectsOf} from '../site/trace-objects.js';
import {ObjectEvents, objectImports} from '../site/trace-run.js';
import {traceTables} from '../site/trace.js';
import {LESSONS, lessonSources, readLesson} from '../tools/lessons.mjs';
import {readTasks, solutionFiles} from '../tools/tasks.mjs';
import {readTree, ROOT, toolchain} from '../tools/toolchain.mjs';
import {testIf} from './session.mjs';

const SITE = resolve(process.env.LESSONS_SITE ?? join(ROOT, 'build/web/site'));
const CONSOLE = join(SITE, '../console');
const noConsole = existsSync(join(CONSOLE, toolchain.PCH)) ? false : `no console layer built for WebAssembly in ${CONSOLE} (cmake --build --preset web)`;

// What the page's Check gets of a build and a run of `files` with the
// task's input: the input typed at the reads, in order; a read past it
// ends the run as waiting. As on the page, the output is one character a
// byte. (A crash is said here by the host's own words: the page says it
// in its status line's, which only a page has.)
export async function checkRun(run, tree, files, task) {
  // A task about objects (made:, destroyed:, count:) is built as Trace
  // builds it, and its objects read as Trace reads them; one about the
  // code's facts (uses:, declares:) is Run's build, its syntax trees read.
  const facts = (task.facts?.length ?? 0) > 0;
  const traced = (task.objects?.length ?? 0) > 0;
  const built = await buildOnce(run, tree, files, traced, facts);
  const {messages} = built;
  if (built.crashed) {
    // The compiler stopped before it finished, as the page's Worker says
    // it (compiler-worker.js): nothing ran.
    return {compiled: true, output: '', end: {compilerFailed: built.crashed}, messages};
  }
  if (!built.compiled) {
    // The linker's error placed as the page's compiler Worker places it.
    const placed = toolchain.explainedLinkErrors(messages, files);
    return {compiled: false, diagnostics: toolchain.parseDiagnostics(placed), sources: files, messages: placed};
  }
  const {wasm, module, details} = built;
  // The syntax trees read once, as the page reads them, for all the runs.
  const model = traced || facts ? details() : null;
  // One run; `later`, how many seconds on the calendar clock is (draws:).
  const once = async (later) => {
    const input = [...task.input];
    let output = '';
    let waiting = null;
    const typed = [];
    const keyAt = [];
    const events = new ObjectEvents();
    // The output as the page's terminal shows it (console-text.js).
    const decoder = new ConsoleDecoder();
    const end = await runProgram(module, {
      name: 'task',
      write(bytes) {
        output += decoder.decode(bytes);
      },
      readLine() {
        if (input[0]?.line === undefined) {
          waiting ??= 'a line of input';
          return new Uint8Array(0);
        }
        const {line} = input.shift();
        typed.push({at: output.length, text: line});
        return new TextEncoder().encode(`${line}\n`);
      },
      readKey() {
        if (input[0]?.key === undefined) {
          waiting ??= 'a key';
          return -1;
        }
        keyAt.push(output.length);
        return input.shift().key.charCodeAt(0);
      },
      now: (id) => (id === 0 ? BigInt(Date.now() + 1000 * later) * 1000000n : BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6))),
      consoleImports: traced ? objectImports((event) => events.record(event), () => output.split('\n').length - 1) : undefined,
    });
    // A crash in the page's words, as Check says it (site/tasks.js).
    const ended = waiting ? {waiting} : end.trap ? {crashed: endText(end)} : end;
    const objects = traced ? objectsOf({events: events.take(), dropped: events.dropped}, await model, traceTables(wasm)).objects : undefined;
    return {output: output + decoder.flush(), typed, keyAt, unused: input, objects, end: ended};
  };
  const first = await once(0);
  const repeated = [];
  for (let k = 1; task.draws && 'status' in first.end && k < DRAW_RUNS; ++k) {
    const next = await once(k);
    if ('status' in next.end) {
      repeated.push(next.output);
    }
  }
  const found = model ? await model : null;
  return {compiled: true, output: first.output, typed: first.typed, keyAt: first.keyAt, unused: first.unused, objects: first.objects, facts: found?.facts, end: first.end, repeated, messages};
}

// The build of `files` (with what the compiler said), made once for the
// same files and the same kind of build: the lesson's own code is checked
// against each of its tasks, and a build is the same for the same text.
// Each check still runs it afresh.
// (One cache for each runner of the tools: a runner made to fail builds
// nothing for another.)
/** @type {WeakMap<object, Map<string, Promise<any>>>} */
const buildsBy = new WeakMap();
function buildOnce(run, tree, files, traced, facts) {
  const builds = buildsBy.get(run) ?? new Map();
  buildsBy.set(run, builds);
  const key = JSON.stringify([traced, facts, Object.entries(files).sort(([a], [b]) => (a < b ? -1 : 1))]);
  if (!builds.has(key)) {
    builds.set(key, build(run, tree, files, traced, facts));
  }
  return builds.get(key);
}

async function build(run, tree, files, traced, facts) {
  let messages = '';
  let wasm;
  let details = null;
  try {
    if (traced) {
      ({wasm, details} = await buildTraced(run.with((text) => (messages += text)), run.dump, tree, files, {}, {facts}));
    } else {
      wasm = await toolchain.buildProgram(run.with((text) => (messages += text)), tree, files);
      if (facts) {
        details = () => readTrees(run.dump, tree, files);
      }
    }
  } catch (error) {
    if (!(error instanceof toolchain.ToolFailed)) {
      throw error;
    }
    return {compiled: false, crashed: error.crashed ? error.message : null, messages};
  }
  // The syntax trees' model, read once (at the first check that asks).
  /** @type {Promise<any> | null} */
  let model = null;
  const once = details;
  return {compiled: true, messages, wasm, module: await WebAssembly.compile(wasm), details: once && (() => (model ??= once()))};
}

// One runner of the tools, with a way to see what each says.
async function runner() {
  const {runLLVM, Exit} = await import('@yowasp/clang');
  /** @type {(text: string) => void} */
  let sink = () => {};
  const run = toolchain.runnerOver(runLLVM, Exit, (text) => sink(text));
  return Object.assign(run, {
    dump: toolchain.dumperOver(runLLVM, Exit),
    /** @param {(text: string) => void} messages */
    with: (messages) => {
      sink = messages;
      return run;
    },
  });
}

// The page's compiler and the console layer, made once before a describe's
// tests (none where the console layer is not built).
function compilerTools() {
  const tools = {run: null, tree: null};
  before(async () => {
    if (!noConsole) {
      tools.run = await runner();
      tools.tree = readTree(CONSOLE);
    }
  });
  return tools;
}

describe('a check written wrong stops the site build, which names the lesson, the task and what is wrong', () => {
  // Each: the block's lines under "```check NAME", and what the build says.
  /** @type {[string[], RegExp][]} */
  const wrong = [
    [['has: Alan1: 6'], /rect_clone: Try it task 1 \(later\): it has no "why:", the line a passed check says$/],
    [['why: w'], /task 1 \(later\): it expects nothing: give "out:" lines/],
    [['out: a', 'has: b', 'why: w'], /task 1 \(later\): it mixes expectations/],
    [['error: refused', 'why: w'], /task 1 \(later\): its "error:" has no "at:", the line the compiler names$/],
    [['error: refused', 'at: main.cpp: x', 'input: 3', 'why: w'], /a program the compiler refuses does not run/],
    [['has: a', 'why: w', 'hint: 1', 'hint: 2', 'hint: 3'], /task 1 \(later\): it has 3 hints: at most two$/],
    [['has: a', 'why: w', 'key: ab'], /"key: ab" is not one key/],
    [['like: (', 'why: w'], /"like: \(" is not a pattern/],
    [['has: a', 'as: the line a', 'why: w'], /"as: the line a" does not follow a "like:" line/],
    [['has: a', 'accepts: main.cpp: x', 'why: w'], /its "accepts:" has no "error:"/],
    [['draws: 1 6 ^\\d+$', 'why: w'], /"draws: 1 6 \^\\d\+\$" is not "draws: FROM TO PATTERN" nor "draws: the same PATTERN", its pattern with a group for the number/],
    [['draws: the same ^\\d+$', 'why: w'], /"draws: the same \^\\d\+\$" is not "draws: FROM TO PATTERN" nor "draws: the same PATTERN"/],
    [['expect: a', 'why: w'], /task 1 \(later\): "expect: a" is not one of input: key: key after: has:/],
    [['has: a', 'exit: -1', 'why: w'], /"exit: -1" is not an exit status/],
    [['error: refused', 'at: line 3', 'why: w'], /"at: line 3" is not "at: FILE: TEXT OF THE LINE"/],
    [['stops: delete of a pointer already deleted', 'exit: 134', 'why: w'], /task 1 \(later\): a program the page stops ends with no exit status: no "exit:" with a "stops:"$/],
    [['stops: a', 'stops: b', 'why: w'], /task 1 \(later\): it has more than one "stops:"$/],
    [['error: refused', 'at: main.cpp: x', 'stops: a', 'why: w'], /task 1 \(later\): a program the compiler refuses does not run: no "stops:" with an "error:"$/],
  ];
  const lesson = (block, {name = 'later', fence = '  ```'} = {}) =>
    ['## Try it', '', '- A task.', `  \`\`\`check ${name}`, ...block.map((line) => `  ${line}`), fence, '- Another.', ''].join('\n');
  for (const [block, says] of wrong) {
    test(block.join(' | '), () => {
      assert.throws(() => readTasks('rect_clone', lesson(block)), says);
    });
  }
  test('a block without a name or an end, a solution missing or naming no file, words in the list, and the body without the block', () => {
    assert.throws(() => readTasks('rect_clone', lesson(['has: a', 'why: w'], {name: 'Later'})), /task 1 \(Later\): the block needs a name/);
    assert.throws(() => readTasks('rect_clone', lesson(['has: a', 'why: w'], {fence: '```'})), /task 1 \(later\): the block has no end/);
    // Its solution: a diff beside the lesson, against the lesson's files.
    const folder = join(ROOT, 'rectangle_lifecycle/rect_clone');
    const own = Object.fromEntries(lessonSources('rectangle_lifecycle', 'rect_clone').map((file) => [file.name, file.text]));
    assert.throws(() => readTasks('rect_clone', lesson(['has: a', 'why: w'], {name: 'gone'}), {folder, sources: own}), /task 1 \(gone\): it has no solution: try\/gone\.diff/);
    assert.throws(
      () => readTasks('rect_clone', lesson(['error: e', 'at: other.h: x', 'why: w'], {name: 'by-value'}), {folder, sources: own}),
      /task 1 \(by-value\): "at: other.h: …" names none of the lesson's files/,
    );
    assert.throws(() => readTasks('rect_clone', '## Try it\n\nSome words.\n- A task.\n'), /rect_clone: Try it holds its list of tasks only, each a "- " line: "Some words\."/);
    // And a block the lesson's text no longer shows: the body without it.
    const {body, items} = readTasks('rect_clone', lesson(['has: a', 'why: w']));
    assert.equal(body, '## Try it\n\n- A task.\n- Another.\n');
    assert.deepEqual(items.map((item) => item.check?.name ?? null), ['later', null]);
  });
});

describe('a verdict', () => {
  const check = (fields) => ({input: [], has: [], not: [], out: null, exit: 0, error: [], at: null, why: 'why', hints: [], ...fields});
  // `end`: how the run ended, as checkRun above gives it.
  const ran = (output, /** @type {object} */ end = {status: 0}) => ({compiled: true, output, end});
  const refused = (line, message, source = 'a\nDortgen(Dortgen nesne);\nb\n') => ({
    compiled: false,
    diagnostics: [{file: 'dortgen.h', line, column: 3, severity: 'error', message}],
    sources: {'dortgen.h': source},
  });
  const byValue = check({error: ['must pass its first argument by reference'], at: {file: 'dortgen.h', text: 'Dortgen(Dortgen nesne);'}, exit: null});
  const placed = check({...byValue, at: {...byValue.at, line: 2, reference: 'a\nDortgen(Dortgen nesne);\nb\n'}});
  const whole = check({out: ['a', 'b', 'c']});
  const lines = check({has: [{line: 'x: 1'}, {like: '^y'}], not: ['z']});
  const same = check({draws: {same: true, like: '^ +\\d+ +(\\d+)$'}});
  const die = check({draws: {from: 1, to: 6, like: '^ +\\d+ +(\\d+)$'}});
  const stops = check({has: [{line: 'a'}], exit: null, stops: 'delete of a pointer already deleted'});
  // Each: the task, the result, and the verdict's summary (✓ for a pass).
  const cases = [
    [whole, ran('a\nb\nc\n'), '✓ why'],
    [whole, ran('a\nc\n'), 'Line 2 is missing: "b".'],
    [whole, ran('a\nb\n'), 'Line 3 is missing: "c".'],
    [whole, ran('a\nx\nb\nc\n'), 'Line 2 is one too many: "x".'],
    [whole, ran('a\nb\nc\nd\n'), 'Line 4 is one too many: "d".'],
    [whole, ran('a\nB\nc\n'), 'Line 2 differs: "B" where the task expects "b".'],
    [whole, ran('a\nb\nc'), '✓ why'],
    [whole, ran('a\nb\nc\n', {status: 3}), 'The program ended with exit status 3: the task expects 0.'],
    [lines, ran('w\nx: 1\ny 2\n'), '✓ why'],
    [lines, ran('w\nx: 2\ny 2\n'), 'Line 2 differs: "x: 2" where the task expects "x: 1".'],
    [lines, ran('x: 1\nw\n'), 'A line is missing after line 1 ("x: 1"): a line beginning "y".'],
    // "x : 7" found, but further on than where it was due, where "x : 3" is.
    [check({has: [{line: 'h'}, {line: 'x : 7'}, {line: 'k'}]}), ran('h\nx : 3\nk\nx : 7\n'), 'Line 2 differs: "x : 3" where the task expects "x : 7".'],
    [lines, ran('y\nx: 1\n'), 'A line is missing after line 2 ("x: 1"): a line beginning "y".'],
    [lines, ran('x: 1\ny\nz\n'), 'Line 3 is one the task does not want: "z".'],
    [lines, ran('', {waiting: 'a key'}), 'The program waited for a key, which this task does not give, and was stopped.'],
    [lines, ran('x: 1\n', {endless: '5 seconds'}), 'The program ran for 5 seconds without ending, and was stopped: a loop without an end?'],
    [lines, ran('', {compilerFailed: 'out of memory'}), 'The compiler stopped before it finished (it ran out of memory?), so nothing ran: reload the page and Check again. It said: out of memory.'],
    [lines, ran('', {stopped: true}), 'The check was stopped before the program ended.'],
    // Stopped by a fault, its output short of the task's too: the fault first.
    [whole, ran('a\nb\nc\n', {crashed: 'The program aborted at main.cpp line 9.'}), 'The program did not end as it should: The program aborted at main.cpp line 9.'],
    [whole, ran('a\n', {crashed: 'The program was stopped at main.cpp line 8: delete of a pointer already deleted.'}), 'The program did not end as it should: The program was stopped at main.cpp line 8: delete of a pointer already deleted. Its output to there: Line 2 is missing: "b".'],
    // A fault made on purpose: stopped with it, the output before it as
    // the task has it; ended normally, or stopped by another fault.
    [stops, ran('a\n', {crashed: 'The program was stopped at main.cpp line 8: delete of a pointer already deleted.'}), '✓ why'],
    [stops, ran('a\n'), 'The program ended normally: the task expects it stopped at a delete of a pointer already deleted.'],
    [stops, ran('a\n', {status: 3}), 'The program ended with exit status 3: the task expects it stopped at a delete of a pointer already deleted.'],
    [
      stops,
      ran('a\n', {crashed: 'The program was stopped at main.cpp line 6: a read through a null pointer.'}),
      'The program was stopped at main.cpp line 6: a read through a null pointer. That is another fault than the task\'s: the task expects it stopped at a delete of a pointer already deleted.',
    ],
    [stops, ran('b\n', {crashed: 'The program was stopped at main.cpp line 8: delete of a pointer already deleted.'}), 'The program was stopped as the task expects, but its output to there differs: A line is missing in the output: "a".'],
    [check({has: [], stops: 'index 3 is out of the bounds'}), {...ran('', {crashed: 'The program was stopped at main.cpp line 7: index 3 is out of the bounds of an array.'}), unused: [{key: 'k'}]}, 'The program ended without waiting for all the task gives: the key "k" was never asked for.'],
    // The same numbers in every run, whatever the clock: a fixed seed.
    [same, {...ran('  1  7\n  2  9\n'), repeated: ['  1  7\n  2  9\n', '  1  7\n  2  9\n']}, '✓ why'],
    [same, {...ran('  1  7\n  2  9\n'), repeated: ['  1  7\n  2  9\n', '  1  7\n  2  8\n']}, 'Run 3 of 3, with the clock 2 seconds on, drew other numbers than the first: line 2 is "  2  8", where the first run\'s was "  2  9". The task expects the same numbers every time.'],
    [same, {...ran('  1  7\n  2  9\n'), repeated: ['  1  7\n']}, 'Run 2 of 2, with the clock 1 second on, drew 1 number, where the first drew 2 numbers. The task expects the same numbers every time.'],
    // The same in every run, but one number over and over: seeded before each draw.
    [same, {...ran('  1  7\n  2  7\n'), repeated: ['  1  7\n  2  7\n']}, 'All 2 numbers drawn are 7, in each of the 2 runs: a seed set again before each draw starts rand at the same place each time (is srand called in the loop?). The task expects it set once, before the numbers are drawn.'],
    // Drawn from 1 to 6, every face seen, but seeded from the clock before
    // each draw: one number over and over, then another where the clock's
    // second changed during the run; the numbers drawn anew pass.
    [die, {...ran('  1  3\n  2  3\n  3  3\n  4  3\n'), repeated: ['  1  4\n  2  4\n  3  5\n  4  5\n', '  1  6\n  2  6\n  3  6\n  4  6\n', '  1  1\n  2  1\n  3  1\n  4  1\n']}, "The numbers drawn in a run are one number over and over (then another, where the clock's second changed as it ran), in each of the 4 runs (run 1: 3, run 2: 4 then 5, …): a seed set again before each draw starts rand at the same place each time (is srand called in the loop?). The task expects it set once, before the numbers are drawn."],
    [die, {...ran('  1  3\n  2  1\n  3  3\n  4  2\n'), repeated: ['  1  4\n  2  4\n  3  5\n  4  5\n', '  1  6\n  2  6\n  3  6\n  4  6\n', '  1  1\n  2  1\n  3  1\n  4  1\n']}, '✓ why'],
    [same, {...ran('none\n'), repeated: ['none\n']}, 'No line of the output holds a number drawn (a line like /^ +\\d+ +(\\d+)$/): the task expects the table.'],
    // Its output as the task expects it, but another when run again with
    // other bytes in memory it had not written: no ✓.
    [lines, ran('w\nx: 1\ny 2\n', {status: 0, unset: 'its output changes with what memory held (run again, line 2 was "x: 7" instead of "x: 1").'}), 'The program read a value before it was set: its output changes with what memory held (run again, line 2 was "x: 7" instead of "x: 1").'],
    [lines, ran('', {waiting: 'a key', unset: 'where.'}), 'The program read a value before it was set: where.'],
    [byValue, refused(2, 'copy constructor must pass its first argument by reference'), '✓ why'],
    [byValue, refused(2, "expected ';' at end of declaration list"), "The compiler refused it, but not as the task expects: dortgen.h line 2: expected ';' at end of declaration list."],
    [byValue, refused(3, 'copy constructor must pass its first argument by reference'), 'The compiler refused it, but not as the task expects: dortgen.h line 3: copy constructor must pass its first argument by reference.'],
    [byValue, ran(''), 'It compiled, and ran: the task expects the compiler to refuse it, at the line of dortgen.h with "Dortgen(Dortgen nesne);".'],
    // Found by the lines around it, as the solution has them: other
    // spacing, another name, the statement over two lines; not the same
    // error at another statement.
    [placed, refused(2, 'copy constructor must pass its first argument by reference', 'a\nDortgen( Dortgen other );\nb\n'), '✓ why'],
    [placed, refused(3, 'copy constructor must pass its first argument by reference', 'a\nDortgen(\n  Dortgen nesne);\nb\n'), '✓ why'],
    [placed, refused(4, 'copy constructor must pass its first argument by reference', 'a\nDortgen(const Dortgen &nesne);\nb\nDortgen(Dortgen x);\n'), 'The compiler refused it, but not as the task expects: dortgen.h line 4: copy constructor must pass its first argument by reference.'],
    // A like: line said in words, or as its check says it, and the line
    // nearest it pointed at.
    [check({has: [{line: 'h'}, {like: 'The area is 25$'}]}), ran('h\nSide: The area is 16\n'), 'Line 2 differs: "Side: The area is 16" where the task expects a line ending "The area is 25".'],
    [check({has: [{like: '^Total =3\\.5$'}]}), ran('x\n'), 'A line is missing in the output: "Total =3.5".'],
    [check({has: [{line: 'Index'}, {like: '^ +1 +[1-6]$', as: 'a line of 1 and a number from 1 to 6'}]}), ran('Index\n  1     18\n'), 'Line 2 differs: "  1     18" where the task expects a line of 1 and a number from 1 to 6.'],
    [check({has: [{like: '^ +1 +[1-6]$'}]}), ran('  2     18\n'), 'A line is missing in the output: a line like /^ +1 +[1-6]$/.'],
    // A like: line whose counts alone are not met (a field one column
    // short): that line, not one missing.
    [check({has: [{line: 'Index'}, {like: '^ +1( {8}\\d\\d| {9}\\d)$', as: 'the line of 1, its number in ten columns after it'}]}), ran('Index\n  1       12\n'), 'Line 2 differs: "  1       12" where the task expects the line of 1, its number in ten columns after it.'],
    // Quoted as the terminal shows them: the line typed after the prompt.
    [check({out: ['Enter a length : The volume of box is 8']}), {...ran('Enter a length : The volume of box is 27\n'), typed: [{at: 17, text: '3'}]}, 'Line 1 differs: "Enter a length : 3" then "The volume of box is 27" where the task expects "Enter a length : 3" then "The volume of box is 8".'],
    [check({has: [{line: 'Size: 1'}]}), {...ran('Size: 2\n'), typed: [{at: 6, text: '5'}]}, 'Line 1 differs: "Size: 5" then "2" where the task expects "Size: 5" then "1".'],
    // Of the lines that begin as it does (a prompt each), the one nearest
    // it; the numbers all typed at the first.
    [
      check({has: [{line: 'Enter a number : The mean is 2'}]}),
      {...ran('Enter a number : The number is odd\nEnter a number : The number is even\nEnter a number : The mean is 2.33333\n'), typed: [{at: 17, text: '3 4 0'}]},
      'Line 3 differs: "Enter a number : The mean is 2.33333" where the task expects "Enter a number : The mean is 2".',
    ],
    [whole, refused(2, 'unknown type name'), 'The compiler refused it (an error), so nothing ran: first dortgen.h line 2: unknown type name. It is marked in the editor.'],
  ];
  for (const [task, result, summary] of cases) {
    test(summary, () => {
      assert.equal(verdict(task, result).summary, summary, JSON.stringify(result));
    });
  }
  // A tool that ends with a status other than 1's refusal stopped before it
  // finished (an abort of clang, its fatal error handler): said as the
  // compiler's crash, not as code refused.
  for (const [code, says] of /** @type {[number, RegExp][]} */ ([
    [134, /^The compiler stopped before it finished \(it ran out of memory\?\), so nothing ran: reload the page and Check again\. It said: clang\+\+ failed \(exit status 134\)\.$/],
    [70, /^The compiler stopped before it finished .* It said: clang\+\+ failed \(exit status 70\)\.$/],
    [1, /^The program could not be built, so nothing ran\.$/],
  ])) {
    test(`a compiler that ends with exit status ${code}`, async () => {
      const failing = Object.assign(
        async () => {
          throw new toolchain.ToolFailed('clang++', code);
        },
        {with: () => failing},
      );
      assert.match(verdict(whole, await checkRun(failing, {}, {'main.cpp': 'int main() {}\n'}, whole)).summary, says);
    });
  }
});

// A destroyed: line as a function returns, and an assigns: line's
// function, named as Trace names it (a member function defined outside its
// class, Dortgen::Alan; one in a namespace, sekil::kenar): read from the
// check's block, and held to a traced run of the code, or to its tree; a
// block's end on its function's closing line is still a block's end. An
// assigns: line's function may be named without its class or namespace
// where no other function has its name.
describe('a destroyed: or assigns: line names the function as Trace does', () => {
  const withConsole = testIf(noConsole);
  const tools = compilerTools();
  const code = `#include <iostream>
struct Dortgen {
  int en = 1;
  int Alan(); void Koy(int k);
};
int Dortgen::Alan() {
  Dortgen ic;
  {
    Dortgen ici;
    std::cout << ici.en << std::endl;
  }
  return en + ic.en;
}
int main() {
  Dortgen d;
  {
    Dortgen e;
    std::cout << d.Alan() << std::endl;
  } }
void Dortgen::Koy(int k) { en = k; }
namespace sekil {
struct Ucgen { int en = 0; void Koy(int k) { en = k; } };
int kenar(int k) { int n = 0; n = k; return n; }
}  // namespace sekil
`;
  const lesson = (line) => ['## Try it', '', '- A task.', '  ```check later', `  ${line}`, '  why: w', '  ```', ''].join('\n');
  /** @type {[string, string][]} */
  const rows = [
    ['destroyed: ic, as Dortgen::Alan returns', '✓ w'],
    ['destroyed: d, as main returns', '✓ w'],
    ['destroyed: ici, as Dortgen::Alan returns', 'ici is destroyed at the end of a block inside Dortgen::Alan (main.cpp line 11), not as Dortgen::Alan returns.'],
    ['destroyed: ic, as main returns', 'ic is destroyed as Dortgen::Alan returns (main.cpp line 13), not as main returns.'],
    // A block inside main that closes on main's closing line.
    ['destroyed: e, as main returns', 'e is destroyed at the end of a block inside main (main.cpp line 19), not as main returns.'],
    ['assigns: en in Dortgen::Koy', '✓ w'],
    ['assigns: en in sekil::Ucgen::Koy', '✓ w'],
    ['assigns: n in sekil::kenar', '✓ w'],
    ['assigns: n in kenar', '✓ w'],
    ['assigns: en in Dortgen::Alan', 'Dortgen::Alan assigns nothing to en: the task expects it to.'],
    ['assigns: n in main', 'main assigns nothing to n: the task expects it to.'],
    ['assigns: en in Koy', 'More than one function is named Koy (Dortgen::Koy, sekil::Ucgen::Koy): the task means one of them, and cannot say which.'],
  ];
  for (const [line, summary] of rows) {
    withConsole(line, async () => {
      const task = readTasks('rect_clone', lesson(line)).items[0].check;
      assert.equal(verdict(task, await checkRun(tools.run, tools.tree, {'main.cpp': code}, task)).summary, summary);
    });
  }
});

// LESSONS_TASKS_ONLY: one lesson's tasks; a name that is no lesson's is an
// error, not a run that checked nothing.
const ONLY = process.env.LESSONS_TASKS_ONLY || null;
const CHECKED = LESSONS.filter(({name}) => ONLY === null || name === ONLY);

// The verdict on a result, and the same verdict where the page gives it
// before the objects and facts are read (tasks.js): none, or the same.
function judged(task, result) {
  const said = verdict(task, result);
  const before = {...result};
  delete before.objects;
  delete before.facts;
  const early = verdictWithoutModel(task, before);
  if (early !== null) {
    assert.deepEqual(early, said, 'the verdict given before the objects and facts are read');
  }
  return said;
}

describe('every checked task: its solution passes its check, and the lesson as it is fails it', () => {
  const withConsole = testIf(noConsole);
  const show = process.env.LESSONS_TASKS_SHOW === '1';
  const tools = compilerTools();
  if (CHECKED.length === 0) {
    test(`LESSONS_TASKS_ONLY=${ONLY}`, () => {
      assert.fail(`LESSONS_TASKS_ONLY=${ONLY} names no lesson: ${LESSONS.map(({name}) => name).join(', ')}`);
    });
  }
  for (const {subsystem, name} of CHECKED) {
    const folder = join(ROOT, subsystem, name);
    const own = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
    const tasks = readTasks(name, readLesson(folder).body, {folder, sources: own})
      .items.filter((item) => item.check)
      .map((item) => item.check);
    test(`${name}: at least two checked tasks`, () => {
      assert.ok(tasks.length >= 2, `${tasks.length}`);
    });
    for (const task of tasks) {
      for (const [which, files] of [
        ['solution', {...own, ...solutionFiles(folder, task.name)}],
        ['lesson', own],
      ]) {
        withConsole(`${name}: ${task.name}, the ${which} ${which === 'solution' ? 'passes' : 'fails'}`, async () => {
          const result = await checkRun(tools.run, tools.tree, files, task);
          const said = judged(task, result);
          if (show) {
            console.log(`--- ${name} ${task.name} (${which}): ${said.summary}\n${said.detail}\n${result.compiled ? result.output : result.messages}`);
          }
          assert.equal(said.passed, which === 'solution', `${said.summary}\n${said.detail}\n${result.compiled ? '' : result.messages}`);
        });
      }
    }
  }
});

// Other forms of a task's solution, as a learner writes them: each is an
// edit of the solution (the first `from` in `file` made `to`), and passes,
// or fails saying what the pattern finds. A failing error task's is the
// same error at another statement than the task's; a die that is not one
// fails over its draws, whatever one run happened to draw.
const NOT_THERE = /^The compiler refused it, but not as the task expects: /;
const DRAWS = /^(A number came that the task does not expect: (0|7) |Over [\d,]+ numbers drawn in 100 runs .*, 6 never came: |Line \d+ differs: .* where the task expects the line of \d+, a number from 1 to 6 after it\.)/;
const SAME = /^Run 2 of 100, with the clock 1 second on, drew other numbers than the first: line \d+ is "\s+\d+\s+\d+", where the first run's was "\s+\d+\s+\d+"\. The task expects the same numbers every time\.$/;
const RAND = /^The code still calls rand \(rand\(\)\): the task expects no call of it\.$/;
const FIXED = /^Over 1,000 numbers drawn in 100 runs \(each with the clock a second on\), [\d, and]+ never came: every number from 10 to 23 is to come\.$/;
const REPEAT = /^(All 10 numbers drawn are \d+, in each of the 100 runs|All the numbers drawn in a run are one number, in each of the 100 runs \(run 1: 10 times \d+, run 2: 10 times \d+, …\)|The numbers drawn in a run are one number over and over \(then another, where the clock's second changed as it ran\), in each of the 100 runs \(run 1: \d+( then \d+)?, run 2: \d+( then \d+)?, …\)): a seed set again before each draw starts rand at the same place each time \(is srand called in the loop\?\)\. The task expects it set once, before the numbers are drawn\.$/;
// swap_calls' first function given back its copies, in its declaration and its definition.
/** @type {[string, string][]} */
const COPIES = [
  ['void replace_CallByValue(int& a, int& b);', 'void replace_CallByValue(int a, int b);'],
  ['void replace_CallByValue(int& a, int& b) {', 'void replace_CallByValue(int a, int b) {'],
];
const BY_VALUE = /^replace_CallByValue takes \(int, int\), not \(int &, int &\): the task expects its parameters to be references\.$/;
const NO_RAND = /^The code makes no call of rand: the task expects one\.$/;
const SEED = /^srand is given static_cast<unsigned int>\(time\(nullptr\)\)( \+ 1)?, which the program works out as it runs: the task expects a fixed number, written in the code\.$/;
/** @type {[string, string, string, string | ([string, string] | [string, string, string])[], string, RegExp | null][]} */
const FORMS = [
  ['rect_area_global', 'pointer-dot', 'main.cpp', 'P1.degerVer(3, 4);', 'P1.degerVer(3,4);', null],
  ['rect_area_global', 'pointer-dot', 'main.cpp', 'P1.degerVer(3, 4);', 'P1 . degerVer( 3, 4 );', null],
  ['rect_area_global', 'pointer-dot', 'main.cpp', '  P1.degerVer(3, 4);\n\n  std::cout', '  P1->degerVer(3, 4);\n\n  std::cout << P1.alanHesapla() << std::endl;\n  std::cout', NOT_THERE],
  ['shape_family_1', 'protected', 'main.cpp', 'std::cout << U1.length << std::endl;', "std::cout << U1.length << '\\n';", null],
  ['shape_family_1', 'override', 'shapes.h', 'int alan() override { return height * length / 2; }', 'int alan() override\n  {\n    return height * length / 2;\n  }', null],
  ['rect_area_list', 'private', 'dortgen.h', ' public:\n', '', /^The compiler refused it as the task expects, but also main\.cpp line \d+: .*private.*: the task expects it to accept "D1\[1\]\.degerVer\(4, 5\);"\.$/],
  // The key wait where the task has it, and taken at all.
  ['rect_ctor_pair', 'third-outside', 'main.cpp', '  Dortgen D3(1, 2, 3, 4);\n\n  console::_getch();', '  console::_getch();\n  Dortgen D3(1, 2, 3, 4);', /^The key wait came right after line 6, "yok edici calisti": the task expects it right after "Parametreli kurucu calisti"\.$/],
  ['rect_teardown', 'no-delete', 'main.cpp', '  console::_getch();\n', '', /^The program ended without waiting for all the task gives: the key "k" was never asked for\.$/],
  // D1 and D2 written as text, their constructors' and destructors' lines
  // printed: the same output, but the objects it is about never made.
  ['rect_teardown', 'no-delete', 'main.cpp', [
    ['  Dortgen D1, D2(3, 7, 10, 4);\n', '  std::cout << "Parameresiz kurucu calisti" << std::endl;\n  std::cout << "Parametreli kurucu calisti" << std::endl;\n'],
    ['  D1.DegerVer(3, 4, 7, 9);\n  D2.DegerVer(7, 2, 6, 60);\n', ''],
    ['D1.Alan()', '63'],
    ['D2.Alan()', '360'],
    ['  console::_getch();\n', '  console::_getch();\n  std::cout << "yok edici calisti" << std::endl;\n  std::cout << "yok edici calisti" << std::endl;\n'],
  ], '', /^No object named D1 is made: the task expects it destroyed as main returns\.$/],
  // What the objects did, which the output does not show.
  ['rect_area_heap', 'copied-object', 'main.cpp', 'Dortgen D = *P1;', 'Dortgen D;', /^D is made by .*, not copied from \*P1\.$/],
  ['rect_area_heap', 'shared', 'main.cpp', [['Dortgen* P2 = P1;', 'Dortgen* P2 = new Dortgen;'], ['P1->degerVer(3, 4);', 'P1->degerVer(4, 5);']], '', /^The program made 2 Dortgen objects \(\*P1, \*P2\): the task expects 1\.$/],
  ['shape_family_3', 'delete-base', 'main.cpp', '  delete p;\n', '', /^\*p’s Cokgen base is never destroyed: the task expects it destroyed\.$/],
  ['rect_area_global', 'before-main', 'main.cpp', [['Dortgen* P1 = make();', 'Dortgen* P1 = nullptr;'], ['int main() {', 'int main() {\n  P1 = make();']], '', /^Dortgen #1 is made in make \(main\.cpp line \d+\), not before main\.$/],
  // What the code is, from its syntax tree.
  ['rect_area_list', 'loop', 'main.cpp', '  for (int i = 0; i < 10; i++) D1[i].degerVer(i, 2);', '  D1[9].degerVer(9, 2);', /^The code has no loop \(for, while or do\): the task expects one\.$/],
  ['rect_area_list', 'loop', 'main.cpp', '  for (int i = 0; i < 10; i++) D1[i].degerVer(i, 2);', '  int i = 0;\n  while (i < 10) {\n    D1[i].degerVer(i, 2);\n    ++i;\n  }', null],
  ['rect_area_basic', 'constructor', 'dortgen.h', [['  Dortgen() : x(1), y(1) {}\n', ''], ['  D1.degerVer(3, 4);', '  D1.degerVer(3, 4);\n  D2.degerVer(1, 1);', 'main.cpp']], '', /^Dortgen declares no constructor of its own: the task expects one\.$/],
  ['parity_mean', 'int-mean', 'main.cpp', [['  int mean;', '  float mean;'], ['<< mean <<', '<< static_cast<int>(mean) <<']], '', /^mean is declared as "float", not as "int"\.$/],
  // A double keeps the fraction: the mean's line differs, not the first.
  ['parity_mean', 'int-mean', 'main.cpp', '  int mean;', '  double mean;', /^Line 3 differs: "Enter a number : The mean is 2\.33333" where the task expects "Enter a number : The mean is 2"\.$/],
  ['box_volume', 'defaults-used', 'main.cpp', [['boxVolume(side) <<', 'side <<'], ['boxVolume(side, 2) <<', 'side * 2 <<']], '', /^No call of boxVolume is given 1 argument \(its calls are given 0, 3\): the task expects one, the rest left to their defaults\.$/],
  ['shape_family_3', 'virtual-destructor', 'shapes.h', [['  virtual ~Cokgen() = default;\n', ''], ['Cokgen* p = new Ucgen;', 'Ucgen* p = new Ucgen;', 'main.cpp']], '', /^Cokgen declares no destructor of its own: the task expects a virtual one\.$/],
  ['rect_area_basic', 'braces', 'main.cpp', [['Dortgen D1, D2{};', 'Dortgen D1, D2;'], ['  D1.degerVer(3, 4);', '  D1.degerVer(3, 4);\n  D2.degerVer(0, 0);']], '', /^D2 is declared without braces: the task expects it initialised with them \(`D2\{\}`\)\.$/],
  ['shape_area_menu', 'square-copy', 'main.cpp', '  marge = 0;\n', '', /^square assigns nothing to marge: the task expects it to\.$/],
  // The answer written in place of what the task is about: the area of
  // 3 and 3, or the side 5, as a number; a second shape tells them apart.
  ['shape_area_menu', 'triangle-half', 'main.cpp', 'int area = times(marge, extent) / 2;', 'int area = 4;', /^Line \d+ differs: ".*The area of triangle is 4" where the task expects a line ending "The area of triangle is 17"\.$/],
  ['shape_area_menu', 'triangle-half', 'main.cpp', 'int area = times(marge, extent) / 2;', 'int area = marge * extent / 2;', null],
  ['shape_area_menu', 'square-copy', 'main.cpp', 'std::cout << side << std::endl;', 'std::cout << 5 << std::endl;', /^A line is missing after line \d+ \(".*The area of square is 49"\): "7"\.$/],
  ['shape_family_2', 'height', 'main.cpp', [['  U1.height = 10;\n', ''], ['  U1.degerVer(3, 4);', '  U1.degerVer(10, 4);']], '', /^main assigns nothing to U1\.height: the task expects it to\.$/],
  ['shape_family_2', 'swapped', 'main.cpp', '  U1.degerVer(4, 3);', '  U1.degerVer(3, 4);\n  U1.height = 4;\n  U1.length = 3;', /^No call U1\.degerVer\(4, 3\) is made \(the calls of degerVer: U1\.degerVer\(3, 4\), D1\.degerVer\(3, 4\)\): the task expects it\.$/],
  ['shape_family_2', 'swapped', 'main.cpp', '  U1.degerVer(4, 3);', '  U1.degerVer( 4,3 );', null],
  ['shape_mixin', 'display-other', 'main.cpp', 'D1.display(U1.area());', 'D1.display(6);', /^No call D1\.display\(U1\.area\(\)\) is made \(the calls of display: .*D1\.display\(6\).*\): the task expects it\.$/],
  ['number_draw', 'die', 'main.cpp', 'std::rand() % 6 + 1', '1 + std::rand() % 6', null],
  ['number_draw', 'die', 'main.cpp', 'std::rand() % 6 + 1', 'std::rand() % 6', DRAWS],
  ['number_draw', 'die', 'main.cpp', 'std::rand() % 6 + 1', 'std::rand() % 7 + 1', DRAWS],
  ['number_draw', 'die', 'main.cpp', 'std::rand() % 6 + 1', 'std::rand() % 5 + 1', DRAWS],
  // Every face over the runs, but the clock's seed set before each draw:
  // one face ten times over in each run.
  ['number_draw', 'die', 'main.cpp', [['  std::srand(static_cast<unsigned>(std::time(nullptr)));\n', ''], ['  for (i = 0; i <= 9; i++) {\n', '  for (i = 0; i <= 9; i++) {\n    std::srand(static_cast<unsigned>(std::time(nullptr)));\n']], '', REPEAT],
  // Every face, but the same table whatever the clock: not drawn.
  ['number_draw', 'die', 'main.cpp', 'std::rand() % 6 + 1', 'i % 6 + 1', NO_RAND],
  // Every face, another table each second, but from the clock, not rand.
  ['number_draw', 'die', 'main.cpp', 'std::rand() % 6 + 1', 'static_cast<int>((std::time(nullptr) + i) % 6) + 1', NO_RAND],
  // The first task's fixed seed kept: the same ten numbers in every run.
  ['number_draw', 'die', 'main.cpp', 'std::srand(static_cast<unsigned>(std::time(nullptr)));', 'std::srand(1);', /^Over 1,000 numbers drawn in 100 runs \(each with the clock a second on\), [\d, and]+ never came: every number from 1 to 6 is to come\.$/],
  // Copies made by a copy, not by another constructor and an assignment.
  ['rect_clone', 'later-change', 'main.cpp', 'Dortgen D3 = D1;', 'Dortgen D3;\n  D3 = D1;', /^D3 is made by Dortgen::Dortgen\(\), not copied from D1\.$/],
  ['rect_clone', 'later-change', 'main.cpp', 'Dortgen D2(D1);', 'Dortgen D2;\n  D2.DegerVer(9, 10);', /^D2 is made by Dortgen::Dortgen\(\), not copied from D1\.$/],
  ['rect_clone', 'later-change', 'main.cpp', 'Dortgen D2(D1);', 'Dortgen D2{D1};', null],
  ['rect_area_heap', 'copied-object', 'main.cpp', 'Dortgen D = *P1;', 'Dortgen& D = *P1;', /^No object named D is made: the task expects it made as a copy of \*P1\.$/],
  ['shape_family_1', 'virtual', 'main.cpp', 'Cokgen c = U1;', 'Cokgen c;', /^c is made by Cokgen::Cokgen\(\), not copied from U1’s Cokgen base\.$/],
  // The answer asked of the object the task names, the call through the reference.
  ['rect_self_ref', 'tie', 'main.cpp', 'D3 = D2.Buyuk(D1);', 'D3 = &D1;', /^No call D2\.Buyuk\(D1\) is made: the task expects it\.$/],
  ['rect_self_ref', 'other-way', 'main.cpp', 'D3 = D1.Buyuk(D2);', 'D3 = &D2;', /^No call D1\.Buyuk\(D2\) is made: the task expects it\.$/],
  ['rect_self_ref', 'other-way', 'main.cpp', 'D3 = D1.Buyuk(D2);', 'D3 = D1.Buyuk( D2 );', null],
  ['shape_family_1', 'virtual', 'main.cpp', 'r.alan() << " "', 'U1.alan() << " "', /^No call r\.alan\(\) is made \(the calls of alan: .*\): the task expects it\.$/],
  ['shape_family_1', 'not-virtual', 'main.cpp', 'Cokgen& r = U1;', 'Cokgen &r = U1;', null],
  ['shape_family_1', 'not-virtual', 'shapes.h', [['  int alan() { return 0; }', '  virtual int alan() { return 0; }'], ['Cokgen& r = U1;', 'Cokgen r = U1;', 'main.cpp']], '', /^r is declared as "Cokgen", not as "Cokgen &"\.$/],
  ['shape_family_3', 'other-sides', 'main.cpp', 'D1.degerVer(2, 10);', 'D1.degerVer(2,10);', null],
  ['swap_calls', 'value-by-reference', 'main.cpp', 'void replace_CallByValue(int& a, int& b) {', 'void replace_CallByValue(int &a, int &b) {', null],
  ['swap_calls', 'value-by-reference', 'main.cpp', 'void replace_CallByValue(int& a, int& b);', 'void replace_CallByValue(int&, int&);', null],
  // The first function left taking copies, the exchange done beside it:
  // an int& of that name in main, or in a function of its own.
  ['swap_calls', 'value-by-reference', 'main.cpp', [...COPIES, ['  replace_CallByValue(x, y);\n', '  replace_CallByValue(x, y);\n  int& a = x;\n  int t = a;\n  x = y;\n  y = t;\n']], '', BY_VALUE],
  // References taken, but the exchange done in main, the function's body emptied.
  ['swap_calls', 'value-by-reference', 'main.cpp', [['  int temp = a;\n  a = b;\n  b = temp;\n', ''], ['  replace_CallByValue(x, y);\n', '  replace_CallByValue(x, y);\n  std::swap(x, y);\n']], '', /^replace_CallByValue assigns nothing to a: the task expects it to\.$/],
  ['swap_calls', 'value-by-reference', 'main.cpp', [...COPIES, ['#include <iostream>\n', '#include <iostream>\n#include <utility>\n'], ['  replace_CallByValue(x, y);\n', '  replace_CallByValue(x, y);\n  std::swap(x, y);\n'], ['void replace_CallByPointer(int* c, int* d) {', 'void unused(int& a) { a = 0; }\n\nvoid replace_CallByPointer(int* c, int* d) {']], '', BY_VALUE],
  ['deref_copy', 'copy-kept', 'main.cpp', '  number = 9;', '  *numPtr = 9;', null],
  ['parity_mean', 'three-reads', 'main.cpp', 'i != 3', 'i < 3', null],
  ['shape_mixin', 'bases-swapped', 'shapes.h', [['class Ucgen : public Print, public Cokgen {', 'class Ucgen : public Cokgen, public Print {'], ['class Dortgen : public Cokgen, public Print {', 'class Dortgen : public Print, public Cokgen {']], '', /^(Line \d+ differs|A line is missing)/],
  // The bases' announcements written by the derived classes instead: the
  // same lines, but no base builds or dies with a word of its own.
  ['shape_mixin', 'base-order', 'shapes.h', [
    ['  Cokgen() { std::cout << "Cokgen" << std::endl; }\n  ~Cokgen() { std::cout << "~Cokgen" << std::endl; }\n', ''],
    ['  Print() { std::cout << "Print" << std::endl; }\n  ~Print() { std::cout << "~Print" << std::endl; }\n', ''],
    ['class Ucgen : public Cokgen, public Print {\n public:\n', 'class Ucgen : public Cokgen, public Print {\n public:\n  Ucgen() { std::cout << "Cokgen\\nPrint" << std::endl; }\n  ~Ucgen() { std::cout << "~Print\\n~Cokgen" << std::endl; }\n'],
    ['class Dortgen : public Cokgen, public Print {\n public:\n', 'class Dortgen : public Cokgen, public Print {\n public:\n  Dortgen() { std::cout << "Cokgen\\nPrint" << std::endl; }\n  ~Dortgen() { std::cout << "~Print\\n~Cokgen" << std::endl; }\n'],
  ], '', /^Cokgen declares no constructor of its own: the task expects one\.$/],
  // The key wait taken out: the areas right, but the task's key never asked for.
  ['rect_ctor_pair', 'constructor-areas', 'main.cpp', '  console::_getch();\n', '', /^The program ended without waiting for all the task gives: the key "k" was never asked for\.$/],
  // The constructors' sides given again by DegerVer: the same areas, not the constructors'.
  ['rect_ctor_pair', 'constructor-areas', 'main.cpp', '  std::cout << "Alan1: "', '  D1.DegerVer(5, 5, 10, 3);\n  D2.DegerVer(3, 7, 10, 4);\n  std::cout << "Alan1: "', /^The code still calls DegerVer \(D1\.DegerVer\(5, 5, 10, 3\), D2\.DegerVer\(3, 7, 10, 4\)\): the task expects no call of it\.$/],
  // A third rectangle of another name is as good.
  ['rect_ctor_pair', 'third-outside', 'main.cpp', 'Dortgen D3(1, 2, 3, 4);', 'Dortgen D4(1, 2, 3, 4);', null],
  // A task done after the one before it, that one's edit kept.
  ['rect_ctor_pair', 'third-outside', 'main.cpp', '    D1.DegerVer(3, 4, 7, 9);\n    D2.DegerVer(7, 2, 6, 60);\n', '', null],
  ['rect_area_heap', 'copied-object', 'main.cpp', 'Dortgen* P2 = new Dortgen;', 'Dortgen* P2 = P1;', null],
  ['shape_family_2', 'height', 'main.cpp', 'U1.degerVer(3, 4);', 'U1.degerVer(4, 3);', null],
  ['shape_mixin', 'base-order', 'main.cpp', 'D1.display(D1.area());', 'D1.display(U1.area());', null],
  ['shape_mixin', 'bases-swapped', 'main.cpp', 'D1.display(D1.area());', 'D1.display(U1.area());', null],
  ['number_draw', 'wider', 'main.cpp', 'std::rand() % 14 + 10', 'std::rand() % 6 + 1', null],
  // A column short: the first line of the table differs, as it is.
  ['number_draw', 'wider', 'main.cpp', 'std::setw(10) << temp', 'std::setw(9) << temp', /^Line 5 differs: " {2}1 {7}\d\d" where the task expects the line of 1, its number right-aligned in ten columns after it\.$/],
  // A fault made on purpose, which the page stops: made as the task has
  // it, or another fault, or none, or one by another way.
  ['rect_teardown', 'double-delete', 'dortgen.h', '  ~Dortgen();\n', '  ~Dortgen();\n  Dortgen(const Dortgen&) = delete;\n  Dortgen& operator=(const Dortgen&) = delete;\n', /^The compiler refused it \(an error\), so nothing ran: first main\.cpp line 13: call to deleted constructor of 'Dortgen'\./],
  ['rect_teardown', 'double-delete', 'main.cpp', '  Dortgen D4 = D2;\n', '', /^The program ended normally: the task expects it stopped at a delete of a pointer already deleted\.$/],
  ['rect_teardown', 'double-delete', 'main.cpp', [['  Dortgen D4 = D2;\n', ''], ['  delete D3;\n', '  delete D3;\n  delete D3;\n']], '', /^No object named D4 is made: the task expects it made as a copy of D2\. The task's fault, a delete of a pointer already deleted, comes from that copy; this program was stopped by another: The program was stopped( at \S+ line \d+)?: delete of a pointer read from memory already deleted \(was the object that held it deleted twice\?\)\.$/],
  // The copy made as the task has it, but D3 deleted twice before it dies:
  // that fault first, said as another than the task's.
  ['rect_teardown', 'double-delete', 'main.cpp', '  delete D3;\n', '  delete D3;\n  delete D3;\n', /^The program was stopped( at \S+ line \d+)?: delete of a pointer read from memory already deleted \(was the object that held it deleted twice\?\)\. That is another fault than the task's: the task expects it stopped at a delete of a pointer already deleted\.$/],
  ['rect_teardown', 'double-delete', 'main.cpp', 'Dortgen D4 = D2;', 'Dortgen D4 = *D3;', /^D4 is made as a copy of \*D3, not copied from D2\.$/],
  // After no-delete's edit, left as it was: D3 never deleted, the fault the same.
  ['rect_teardown', 'double-delete', 'main.cpp', '  delete D3;\n', '', null],
  ['rect_teardown', 'double-delete', 'main.cpp', 'Dortgen D4 = D2;', 'Dortgen D4 = D1;', /^D4 is made as a copy of D1, not copied from D2\.$/],
  ['rect_teardown', 'double-delete', 'main.cpp', 'Dortgen D4 = D2;', 'Dortgen D4(D2);', null],
  // An error at every use of a name two bases have: the member put where
  // it hides the other, or beside it in the same class, or misspelt.
  ['shape_mixin', 'ambiguous-length', 'shapes.h', [['  int length = 0;\n  void display', '  void display'], ['  // Integer division', '  int length = 0;\n  // Integer division']], '', /^It compiled, and ran: the task expects the compiler to refuse it, at the line of shapes\.h with "int area\(\) \{ return height \* length \/ 2; \}"\.$/],
  ['shape_mixin', 'ambiguous-length', 'shapes.h', [['  int length = 0;\n  void display', '  void display'], ['  int length, height;\n', '  int length, height;\n  int length = 0;\n']], '', NOT_THERE],
  ['shape_mixin', 'ambiguous-length', 'shapes.h', 'return height * length / 2;', 'return height * Cokgen::length / 2;', NOT_THERE],
  ['shape_mixin', 'ambiguous-length', 'shapes.h', '  int length = 0;', '  int lenght = 0;', /^It compiled, and ran: the task expects the compiler to refuse it/],
  ['shape_mixin', 'ambiguous-length', 'shapes.h', '  int length = 0;\n  void display(int c);', '  void display(int c);\n  double length;', null],
  // The key wait after the objects' last line, and before they die: only
  // one brace taken away, the key wait gone with them; or the objects
  // declared before a block that is kept.
  ['rect_ctor_pair', 'no-block', 'main.cpp', '  std::cout << "Alan2: " << D2.Alan() << std::endl;\n', '  std::cout << "Alan2: " << D2.Alan() << std::endl;\n  }  // D2 dies here, then D1\n', /^The compiler refused it \(3 errors\), so nothing ran: first main\.cpp line 58: a type specifier is required for all declarations\./],
  ['rect_ctor_pair', 'no-block', 'main.cpp', 'int main() {\n', 'int main() {\n  {\n', /^The compiler refused it \(an error\), so nothing ran: first main\.cpp line 60: expected '\}'\./],
  ['rect_ctor_pair', 'no-block', 'main.cpp', '  console::_getch();\n', '', /^The program ended without waiting for all the task gives: the key "k" was never asked for\.$/],
  ['rect_ctor_pair', 'no-block', 'main.cpp', [['  Dortgen D1, D2(3, 7, 10, 4);\n', '  Dortgen D1, D2(3, 7, 10, 4);\n  {\n'], ['  std::cout << "Alan2: " << D2.Alan() << std::endl;\n', '  std::cout << "Alan2: " << D2.Alan() << std::endl;\n  }\n']], '', null],
  // The block kept, the key wait moved into it: the same lines, the key
  // after "Alan2: 360", but the objects still die at the block's end; and
  // with the return moved in too, they die as main returns all the same.
  ['rect_ctor_pair', 'no-block', 'main.cpp', [['int main() {\n', 'int main() {\n  {\n'], ['  console::_getch();\n', '  console::_getch();\n  }\n']], '', /^D1 is destroyed at the end of a block inside main \(main\.cpp line 59\), not as main returns\.$/],
  ['rect_ctor_pair', 'no-block', 'main.cpp', [['int main() {\n', 'int main() {\n  {\n'], ['  return 0;\n', '  return 0;\n  }\n']], '', null],
  // A loop's block that ends in a return, but is left by a break: the
  // objects die at its end, and main goes on to its own return.
  ['rect_ctor_pair', 'no-block', 'main.cpp', [['int main() {\n', 'int main() {\n  while (true) {\n'], ['  return 0;\n', '  if (D1.Alan() > 0) break;\n  return 0;\n  }\n  return 0;\n']], '', /^D1 is destroyed at the end of a block inside main \(main\.cpp line 61\), not as main returns\.$/],
  // A fixed seed: the same table whatever the clock; a seed that still
  // follows it, or the clock's seed left after the fixed one, do not.
  ['number_draw', 'fixed-seed', 'main.cpp', 'std::srand(1);', 'std::srand(static_cast<unsigned>(std::time(nullptr)) + 1);', SEED],
  ['number_draw', 'fixed-seed', 'main.cpp', '  std::srand(1);\n', '  std::srand(1);\n  std::srand(static_cast<unsigned>(std::time(nullptr)));\n', SEED],
  // The clock's seed kept, and the table written without rand: the same
  // numbers every run, but none drawn; or rand left out with the fixed seed.
  ['number_draw', 'fixed-seed', 'main.cpp', [['std::srand(1);', 'std::srand(static_cast<unsigned>(std::time(nullptr)));'], ['temp = std::rand() % 14 + 10;', 'temp = 10 + i;']], '', SEED],
  ['number_draw', 'fixed-seed', 'main.cpp', 'temp = std::rand() % 14 + 10;', 'temp = 10 + i;', NO_RAND],
  ['number_draw', 'fixed-seed', 'main.cpp', 'std::srand(1);', 'std::srand(2024u);', null],
  // The seed fixed, but the clock read into each number: not the same table.
  ['number_draw', 'fixed-seed', 'main.cpp', 'temp = std::rand() % 14 + 10;', 'temp = std::rand() % 14 + 10 + static_cast<int>(std::time(nullptr) % 2);', SAME],
  ['number_draw', 'fixed-seed', 'main.cpp', '  std::srand(1);\n', '', null],
  ['number_draw', 'fixed-seed', 'main.cpp', 'std::srand(1);', 'std::srand(2024);', null],
  // The fixed seed set again before each draw: the same table in every
  // run, but one number ten times over.
  ['number_draw', 'fixed-seed', 'main.cpp', [['  std::srand(1);\n', ''], ['  for (i = 0; i <= 9; i++) {\n', '  for (i = 0; i <= 9; i++) {\n    std::srand(1);\n']], '', REPEAT],
  // Drawn with <random>: rand kept, beside the engine or with only the
  // include added; a range one short, or moved; an engine's fixed seed,
  // or none. Other spellings of the engine, the distribution and a seed
  // that changes each run pass.
  ['number_draw', 'random', 'main.cpp', 'temp = draw(engine);', 'temp = std::rand() % 14 + 10;', RAND],
  ['number_draw', 'random', 'main.cpp', [['  std::mt19937 engine(static_cast<unsigned>(std::time(nullptr)));\n  std::uniform_int_distribution<int> draw(10, 23);\n', '  std::srand(static_cast<unsigned>(std::time(nullptr)));\n'], ['temp = draw(engine);', 'temp = std::rand() % 14 + 10;']], '', RAND],
  // The engine's numbers taken % 14 + 10, with no distribution: 10 to 23,
  // but not each as likely.
  ['number_draw', 'random', 'main.cpp', [['  std::uniform_int_distribution<int> draw(10, 23);\n', ''], ['temp = draw(engine);', 'temp = static_cast<int>((engine() + i) % 14) + 10;']], '', /^No variable of type std::uniform_int_distribution is declared: the task expects one\.$/],
  ['number_draw', 'random', 'main.cpp', 'draw(10, 23)', 'draw(10, 22)', /^Over 1,000 numbers drawn in 100 runs \(each with the clock a second on\), 23 never came: every number from 10 to 23 is to come\.$/],
  ['number_draw', 'random', 'main.cpp', 'draw(10, 23)', 'draw(0, 13)', /^A number came that the task does not expect: \d+ \(run \d+ of 100, line \d+\), where every number is to be from 10 to 23\.$/],
  ['number_draw', 'random', 'main.cpp', 'engine(static_cast<unsigned>(std::time(nullptr)))', 'engine(1)', FIXED],
  ['number_draw', 'random', 'main.cpp', 'engine(static_cast<unsigned>(std::time(nullptr)))', 'engine', FIXED],
  ['number_draw', 'random', 'main.cpp', 'std::uniform_int_distribution<int> draw(10, 23);', 'std::uniform_int_distribution<> draw{10, 23};', null],
  ['number_draw', 'random', 'main.cpp', 'std::uniform_int_distribution<int> draw(10, 23);', 'auto draw = std::uniform_int_distribution<int>(10, 23);', null],
  ['number_draw', 'random', 'main.cpp', 'std::mt19937 engine(static_cast<unsigned>(std::time(nullptr)));', 'std::random_device device;\n  std::mt19937 engine(device());', null],
  ['number_draw', 'random', 'main.cpp', [['std::mt19937 engine', 'std::mt19937 generator'], ['draw(engine)', 'draw(generator)']], '', null],
];

describe('a task takes another form of its solution, and refuses a wrong one, as a learner writes them', () => {
  const withConsole = testIf(noConsole);
  const tools = compilerTools();
  for (const [name, taskName, file, from, to, fails] of FORMS) {
    withConsole(`${name}: ${taskName}, ${JSON.stringify(typeof from === 'string' ? to : from.map(([, now]) => now).join(' … '))} ${fails ? 'fails' : 'passes'}`, async () => {
      const {subsystem} = LESSONS.find((lesson) => lesson.name === name);
      const folder = join(ROOT, subsystem, name);
      const own = Object.fromEntries(lessonSources(subsystem, name).map((each) => [each.name, each.text]));
      const task = readTasks(name, readLesson(folder).body, {folder, sources: own}).items.find((item) => item.check?.name === taskName).check;
      const files = {...own, ...solutionFiles(folder, taskName)};
      for (const [was, now, other = file] of typeof from === 'string' ? [[from, to]] : from) {
        assert.ok(files[other].includes(was), `${other} has ${was}`);
        files[other] = files[other].replace(was, now);
      }
      const said = judged(task, await checkRun(tools.run, tools.tree, files, task));
      assert.equal(said.passed, !fails, said.summary);
      if (fails) {
        assert.match(said.summary, fails);
      }
    });
  }
});

// A main that only writes what the solution writes (reading each line and
// waiting for each key where the solution does, ending with its status)
// passes no task about what the output cannot show: each fails saying what
// its code lacks. Left out, as tasks about their output alone: shape_area_menu's
// triangle-half and parity_average's float-division (a division's result),
// number_draw's wider (a width).
/** @type {[string, string, RegExp][]} */
const PRINTED = [
  // The one table the solution drew, written without what draws it.
  ['number_draw', 'die', /^The code makes no call of rand: the task expects one\.$/],
  ['number_draw', 'random', /^No variable of type std::uniform_int_distribution is declared: the task expects one\.$/],
  ['rect_teardown', 'no-delete', /^No object named D1 is made: the task expects it destroyed as main returns\.$/],
  ['rect_ctor_pair', 'no-block', /^No object named D1 is made: the task expects it destroyed as main returns\.$/],
  ['rect_ctor_pair', 'constructor-areas', /^The program made 0 Dortgen objects: the task expects 2\.$/],
  ['rect_ctor_pair', 'third-outside', /^The program made 0 Dortgen objects: the task expects 3\.$/],
  ['rect_clone', 'later-change', /^No object named D2 is made: the task expects it made as a copy of D1\.$/],
  ['rect_self_ref', 'tie', /^No call D2\.Buyuk\(D1\) is made: the task expects it\.$/],
  ['rect_self_ref', 'other-way', /^No call D1\.Buyuk\(D2\) is made: the task expects it\.$/],
  ['rect_area_basic', 'third', /^The program made 0 Dortgen objects: the task expects 3\.$/],
  ['rect_area_basic', 'constructor', /^Dortgen declares no constructor of its own: the task expects one\.$/],
  ['rect_area_basic', 'braces', /^No variable named D2 is declared: the task expects it\.$/],
  ['rect_area_list', 'loop', /^The code has no loop \(for, while or do\): the task expects one\.$/],
  ['rect_area_global', 'before-main', /^No Dortgen object is made: the task expects one\.$/],
  ['rect_area_heap', 'shared', /^The program made 0 Dortgen objects: the task expects 1\.$/],
  ['rect_area_heap', 'copied-object', /^No object named D is made: the task expects it made as a copy of \*P1\.$/],
  ['shape_family_1', 'virtual', /^No object named c is made: the task expects it made as a copy of U1’s Cokgen base\.$/],
  ['shape_family_1', 'not-virtual', /^No variable named r is declared: the task expects it, a Cokgen &\.$/],
  ['shape_family_2', 'swapped', /^No call U1\.degerVer\(4, 3\) is made: the task expects it\.$/],
  ['shape_family_2', 'height', /^main assigns nothing to U1\.height: the task expects it to\.$/],
  ['shape_family_3', 'other-sides', /^No call D1\.degerVer\(2, 10\) is made: the task expects it\.$/],
  ['shape_family_3', 'delete-base', /^No object named \*p’s Cokgen base is made: the task expects it destroyed\.$/],
  ['shape_family_3', 'virtual-destructor', /^No object named \*p is made: the task expects it destroyed\.$/],
  ['shape_mixin', 'display-other', /^No call D1\.display\(U1\.area\(\)\) is made: the task expects it\.$/],
  ['shape_mixin', 'base-order', /^Cokgen declares no constructor of its own: the task expects one\.$/],
  ['shape_mixin', 'bases-swapped', /^Print declares no constructor of its own: the task expects one\.$/],
  ['shape_area_menu', 'square-copy', /^square assigns nothing to marge: the task expects it to\.$/],
  ['swap_calls', 'value-by-reference', /^No function named replace_CallByValue is declared: the task expects it, taking \(int &, int &\)\.$/],
  ['box_volume', 'defaults-used', /^No call of boxVolume is given 1 argument: the task expects one, the rest left to their defaults\.$/],
  ['deref_copy', 'copy-kept', /^main assigns nothing to number: the task expects it to\.$/],
  ['parity_mean', 'three-reads', /^The code has no loop \(for, while or do\): the task expects one\.$/],
  ['parity_mean', 'int-mean', /^No variable named mean is declared: the task expects it, an int\.$/],
  ['parity_average', 'five-kept', /^The code has no loop \(for, while or do\): the task expects one\.$/],
];

// That main, as C++, from a run of the solution: its output in pieces, a
// read of each number typed where the line was typed, a key wait where the
// key was taken.
/**
 * @param {{output?: string, typed?: {at: number, text: string}[], keyAt?: number[]}} run
 * @param {number} status
 */
function printedMain({output = '', typed = [], keyAt = []}, status) {
  // One byte a character; those outside printable ASCII as octal escapes.
  const byte = (c) => (c === '"' || c === '\\' ? `\\${c}` : c < ' ' || c > '~' ? `\\${c.charCodeAt(0).toString(8).padStart(3, '0')}` : c);
  const text = (piece) => `"${[...piece].map(byte).join('')}"`;
  const stops = [...typed.map(({at, text: line}) => ({at, reads: Math.max(1, line.trim().split(/\s+/).length)})), ...keyAt.map((at) => ({at, reads: 0}))].sort((a, b) => a.at - b.at);
  const body = [];
  let from = 0;
  for (const {at, reads} of [...stops, {at: output.length, reads: -1}]) {
    if (at > from) {
      body.push(`  std::cout << ${text(output.slice(from, at))} << std::flush;`);
    }
    from = at;
    if (reads === 0) {
      body.push('  console::_getch();');
    } else if (reads > 0) {
      body.push(`  { int number; ${'console::in >> number; '.repeat(reads)}}`);
    }
  }
  return ['#include <iostream>', '#include "console/getch.h"', '#include "console/streams.h"', 'int main() {', ...body, `  return ${status};`, '}', ''].join('\n');
}

describe('a main that only writes what the solution writes fails a task about what the output cannot show', () => {
  const withConsole = testIf(noConsole);
  const tools = compilerTools();
  for (const [name, taskName, fails] of PRINTED) {
    withConsole(`${name}: ${taskName}`, async () => {
      const {subsystem} = LESSONS.find((lesson) => lesson.name === name);
      const folder = join(ROOT, subsystem, name);
      const own = Object.fromEntries(lessonSources(subsystem, name).map((each) => [each.name, each.text]));
      const task = readTasks(name, readLesson(folder).body, {folder, sources: own}).items.find((item) => item.check?.name === taskName).check;
      const solution = await checkRun(tools.run, tools.tree, {...own, ...solutionFiles(folder, taskName)}, task);
      assert.ok(verdict(task, solution).passed, 'the solution passes');
      const printed = await checkRun(tools.run, tools.tree, {...own, 'main.cpp': printedMain(solution, solution.end.status)}, task);
      assert.equal(outputLines(printed.output).join('\n'), outputLines(solution.output).join('\n'), 'it writes what the solution writes');
      const said = verdict(task, printed);
      assert.equal(said.passed, false, said.summary);
      assert.match(said.summary, fails);
    });
  }
});
