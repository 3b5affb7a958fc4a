// Every checked Try it task of every lesson, judged as the page's Check
// judges it (site/task-check.js), on a build with the page's compiler and
// command lines (site/toolchain.js) and a run by the page's WebAssembly host
// (site/wasi-host.js), here in Node.js: the task's solution (try/NAME/
// beside its lesson) passes, and the lesson's own code fails.
//
//   LESSONS_TASKS_SHOW=1 node --test tests/tasks.test.mjs   also prints each run
import assert from 'node:assert/strict';
import {existsSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {describe, test} from 'node:test';
import {runProgram} from '../site/wasi-host.js';
import {verdict} from '../site/task-check.js';
import {LESSONS, lessonSources, readLesson} from '../tools/lessons.mjs';
import {readTasks, solutionFiles} from '../tools/tasks.mjs';
import {readTree, ROOT, toolchain} from '../tools/toolchain.mjs';

const SITE = resolve(process.env.LESSONS_SITE ?? join(ROOT, 'build/web/site'));
const CONSOLE = join(SITE, '../console');
const noConsole = existsSync(join(CONSOLE, toolchain.PCH)) ? false : `no console layer built for WebAssembly in ${CONSOLE} (cmake --build --preset web)`;

// What the page's Check gets of a build and a run of `files` with the
// task's input: the input typed at the reads, in order; a read past it
// ends the run as waiting.
export async function checkRun(run, tree, files, task) {
  let messages = '';
  let wasm;
  try {
    wasm = await toolchain.buildProgram(run.with((text) => (messages += text)), tree, files);
  } catch (error) {
    if (!(error instanceof toolchain.ToolFailed)) {
      throw error;
    }
    return {compiled: false, diagnostics: toolchain.parseDiagnostics(messages), sources: files, messages};
  }
  const input = [...task.input];
  let output = '';
  let waiting = null;
  const latin1 = new TextDecoder('latin1');
  const end = await runProgram(await WebAssembly.compile(wasm), {
    name: 'task',
    write(bytes) {
      output += latin1.decode(bytes);
    },
    readLine() {
      if (input[0]?.line === undefined) {
        waiting ??= 'a line';
        return new Uint8Array(0);
      }
      return new TextEncoder().encode(`${input.shift().line}\n`);
    },
    readKey() {
      if (input[0]?.key === undefined) {
        waiting ??= 'a key';
        return -1;
      }
      return input.shift().key.charCodeAt(0);
    },
  });
  const ended = waiting ? {waiting} : end.trap ? {crashed: `${end.trap}: ${end.message}`} : end;
  return {compiled: true, output, end: ended, messages};
}

// One runner of the tools, with a way to see what each says.
async function runner() {
  const {runLLVM, Exit} = await import('@yowasp/clang');
  let sink = () => {};
  const run = toolchain.runnerOver(runLLVM, Exit, (text) => sink(text));
  run.with = (messages) => {
    sink = messages;
    return run;
  };
  return run;
}

describe('every checked task', {skip: noConsole}, () => {
  test('its solution passes its check, and the lesson as it is fails it', async () => {
    const run = await runner();
    const tree = readTree(CONSOLE);
    const show = process.env.LESSONS_TASKS_SHOW === '1';
    const only = process.env.LESSONS_TASKS_ONLY;
    const wrong = [];
    for (const {subsystem, name} of LESSONS) {
      if (only && only !== name) {
        continue;
      }
      const folder = join(ROOT, subsystem, name);
      const own = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
      const {items} = readTasks(name, readLesson(folder).body, {folder, sources: own});
      for (const {check: task} of items.filter((item) => item.check)) {
        for (const [which, files] of [
          ['solution', {...own, ...solutionFiles(folder, task.name)}],
          ['lesson', own],
        ]) {
          const result = await checkRun(run, tree, files, task);
          const said = verdict(task, result);
          if (show) {
            console.log(`--- ${name} ${task.name} (${which}): ${said.summary}\n${said.detail}\n${result.compiled ? result.output : result.messages}`);
          }
          if (said.passed !== (which === 'solution')) {
            wrong.push(`${name}: ${task.name}, the ${which}: ${said.summary}\n${said.detail}\n${result.compiled ? '' : result.messages}`);
          }
        }
      }
    }
    assert.deepEqual(wrong, []);
  });
});
