// @ts-check
// The lesson's checked tasks, in Edit: beside each task of Try it that the
// README gives a check (web/tools/tasks.mjs), a Check button, its hints one
// at a time, and the verdict (task-check.js). Check is a Run of what the
// editor builds, seen in the terminal as any run, and listened to: the
// task's input is typed at the program's reads, and a program that waits
// for more, or does not end, is stopped. Tasks passed are kept per lesson in this browser, as the
// edits are; Reset keeps them, Clear progress (confirmed) forgets them.
import {consoleText} from './console-text.js';
import {verdict, verdictWithoutModel} from './task-check.js';
import {againFinding, endText} from './run.js';
import {objectsOf} from './trace-objects.js';
import {traceTables} from './trace.js';

// How long a checked program may run (it runs for microseconds) before the
// check stops it as one without an end.
const RUN_LIMIT_MS = 5000;

// How much of a checked program's output is kept to compare (a program that
// floods the terminal until it is stopped writes megabytes).
const KEPT_BYTES = 1 << 20;

// A task whose program draws random numbers (its check's draws:) has it run
// this many times in all, each with the clock a second on.
export const DRAW_RUNS = 100;

export const progressKey = (name) => `lessons.tasks.${name}`;

// The names of the tasks passed, as stored; none where storage is refused.
export function readProgress(name) {
  try {
    const stored = JSON.parse(localStorage.getItem(progressKey(name)) ?? '[]');
    return new Set(Array.isArray(stored) ? stored.filter((each) => typeof each === 'string') : []);
  } catch {
    return new Set();
  }
}

// Whether it was kept: with storage refused it is not, and nothing is marked.
function writeProgress(name, done) {
  try {
    if (done.size === 0) {
      localStorage.removeItem(progressKey(name));
    } else {
      localStorage.setItem(progressKey(name), JSON.stringify([...done]));
    }
    return true;
  } catch {
    return false;
  }
}

export const doneText = (done, total) => `${done} of ${total} ${total === 1 ? 'task' : 'tasks'} done`;

// What the count of tasks done says beside it where this browser refuses to
// keep anything (storage turned off, or refused to a page opened from disk).
export const UNKEPT = ': progress cannot be kept in this browser';

// Whether this browser keeps what the page stores.
function storageKept() {
  try {
    const key = progressKey('');
    localStorage.setItem(key, '');
    localStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

const element = (tag, props = {}, ...children) => {
  const made = Object.assign(document.createElement(tag), props);
  made.append(...children);
  return made;
};

/** @typedef {import('./messages.js').BuildOutcome} BuildOutcome */

// One build and run of the editor's code with `task`'s input, as the page's
// Run does it: the editor builds (as Trace wants it, when it is on), the
// run is seen in the terminal, and the task's input is typed there at the
// program's reads. Resolves to what task-check.js judges.
async function checkRun(page, editor, task) {
  const input = [...task.input];
  const bytes = [];
  const typed = []; // each line typed, and where in the output the terminal shows it
  const keyAt = []; // where in the output each key wait came
  let why = null; // why the check stopped the program, if it did
  let timer = null;
  /** @type {BuildOutcome | null} */
  let built = null;
  const run = page.run({
    // The task's input is typed by the check: the focus stays on Check.
    focus: false,
    program: async (current, request) => {
      // A check of the objects (made:, destroyed:, count:) is a traced
      // build, read as Trace reads it; one of the code's facts (uses:,
      // declares:) is Run's build, with the syntax trees read beside it.
      built = await editor.build({traced: request.traced || (task.objects?.length ?? 0) > 0, facts: (task.facts?.length ?? 0) > 0, run: current});
      if (built.kind === 'built' && task.draws) {
        built.program.repeat = DRAW_RUNS - 1;
      }
      if (built.kind === 'built') {
        // The task's input is typed at once: a run without JSPI that runs
        // again from its start at a read is over before the program able
        // to wait could be made, and making it would only compete with the
        // next build.
        delete built.program.resumable;
      }
      if (built.kind === 'built' && !current.done) {
        // The program starts now: it runs for microseconds, or never ends.
        timer = setTimeout(() => {
          why = {endless: `${RUN_LIMIT_MS / 1000} seconds`};
          current.stop();
        }, RUN_LIMIT_MS);
      }
      return built;
    },
  });
  /** @type {object[]} a traced build's objects' events */
  let events = [];
  let dropped = 0;
  run.onObjects((data) => {
    if (data.again) {
      events = [];
    }
    events.push(...data.events);
    dropped = data.dropped;
  });
  /** @type {string[]} the outputs of the runs after the first (draws:) */
  let repeated = [];
  run.onRepeated((outputs) => {
    repeated = outputs.map((bytes) => consoleText(bytes));
  });
  run.onOutput((output) => {
    for (let i = 0; i < output.bytes.length && bytes.length < KEPT_BYTES; ++i) {
      bytes.push(output.bytes[i]);
    }
  });
  run.onWait(({kind}) => {
    // The next answer is typed, as a learner types it, once the terminal
    // has taken the wait.
    queueMicrotask(() => {
      if (run.done) {
        return;
      }
      if (input[0]?.[kind] === undefined) {
        why = {waiting: kind === 'line' ? 'a line of input' : 'a key'};
        run.stop(undefined, {again: true}); // run again as far as this wait
        return;
      }
      const next = input.shift();
      if (kind === 'key') {
        keyAt.push(consoleText(Uint8Array.from(bytes)).length);
      }
      if (kind === 'line') {
        typed.push({at: consoleText(Uint8Array.from(bytes)).length, text: next.line});
      }
      page.terminal.input(kind === 'line' ? `${next.line}\r` : next.key);
    });
  });
  const end = await run.ended;
  clearTimeout(timer);
  // A traced build's objects and facts are read while the run again runs:
  // the module's tables now, and the objects as soon as the model comes
  // (it comes while the program runs, or soon after).
  /** @type {Promise<{objects?: object[], facts?: any}> | null} */
  let reading = null;
  const wanted = (task.objects?.length ?? 0) + (task.facts?.length ?? 0) > 0;
  const program = built?.kind === 'built' ? built.program : null;
  if (wanted && (program?.traced || program?.facts) && !('abandoned' in end) && !('stopped' in end) && !why) {
    const {traced} = program;
    const model = traced ? traced.model : program.facts;
    const tables = traced && task.objects?.length ? traceTables(traced.bytes, traced.lines) : null;
    reading = Promise.resolve(model).then((found) => ({
      objects: found && tables ? objectsOf({events, dropped}, found, tables).objects : undefined,
      facts: /** @type {any} */ (found)?.facts,
    }));
  }
  // The run again, after the end (a few seconds at most): a program whose
  // output changes with what memory held has no ✓.
  const differs = (await run.again)?.differs ?? null;
  const unset = differs === null ? {} : {unset: againFinding(differs, run.warnings)};
  if ('abandoned' in end) {
    // Refused: an error at a line, or the linker's (a function declared
    // and never defined). Stopped (or crashed) before anything ran: the
    // check was stopped.
    if (built?.kind === 'refused') {
      return {compiled: false, diagnostics: built.diagnostics, sources: built.sources, messages: built.messages};
    }
    if (built?.kind === 'crashed') {
      return {compiled: true, output: '', end: {compilerFailed: built.message}};
    }
    return {compiled: true, output: '', end: {stopped: true}};
  }
  const output = consoleText(Uint8Array.from(bytes)); // as the terminal shows it
  if (why) {
    return {compiled: true, output, typed, end: {...why, ...unset}};
  }
  if ('stopped' in end) {
    // Stop, Ctrl-C, or a Run started anew while the check's ran.
    return {compiled: true, output: '', end: {stopped: true}};
  }
  const result =
    'status' in end
      ? {compiled: true, output, typed, keyAt, unused: input, repeated, end: {...end, ...unset}}
      : // Stopped by a fault: said in the status line's words, which a
        // task's stops: is held to (task-check.js).
        {compiled: true, output, typed, keyAt, unused: input, end: {crashed: endText(end), ...unset}};
  if (reading === null) {
    return result;
  }
  // The objects and facts are judged last: where the rest already fails
  // the task, the verdict does not wait for the syntax trees.
  const early = verdictWithoutModel(task, result);
  if (early !== null) {
    return {...result, verdict: early};
  }
  return {...result, ...(await reading)};
}

// Returns whether a Check here reads the code's syntax trees (a task about
// its objects or its facts), for the editor to have them read at once, and
// whether one makes a traced build (a task about its objects):
// {readsTrees, checksTraced}.
export function openTasks(page, editor) {
  const name = document.body.dataset.lesson;
  const list = document.querySelector('#editor .try');
  const data = document.getElementById('lesson-tasks');
  const tasks = data ? JSON.parse(data.textContent) : [];
  const counter = document.getElementById('tasks-done');
  if (!list || tasks.length === 0) {
    return {readsTrees: false, checksTraced: false};
  }
  let done = readProgress(name);
  const kept = storageKept();
  let busy = false;
  const items = new Map();

  const showProgress = () => {
    const count = tasks.filter((task) => done.has(task.name)).length;
    if (counter) {
      counter.textContent = doneText(count, tasks.length) + (kept ? '' : UNKEPT);
    }
    for (const task of tasks) {
      const item = items.get(task.name);
      item.mark.hidden = !done.has(task.name);
      item.li.classList.toggle('done', done.has(task.name));
    }
  };

  tasks.forEach((task, index) => {
    const li = list.querySelector(`li[data-task="${task.name}"]`);
    if (!li) {
      return;
    }
    const label = `task ${index + 1}`;
    const tick = element('span', {textContent: '✓ '});
    tick.setAttribute('aria-hidden', 'true');
    const mark = element('span', {className: 'task-mark', hidden: true}, tick, 'done');
    const check = element('button', {type: 'button', className: 'check', textContent: 'Check'});
    check.setAttribute('aria-label', `Check, ${label}`);
    // Its name is the words it shows, and the task's number.
    const hint = element('button', {type: 'button', className: 'hint-button'});
    const hintWords = (words) => {
      hint.textContent = words;
      hint.setAttribute('aria-label', `${words}, ${label}`);
    };
    hintWords(task.hints.length > 1 ? `Hint (1 of ${task.hints.length})` : 'Hint');
    hint.hidden = task.hints.length === 0;
    const hints = element('ol', {className: 'task-hints'});
    hints.setAttribute('aria-label', `Hints for ${label}`);
    hints.hidden = true;
    const said = element('p', {className: 'verdict'});
    said.setAttribute('role', 'status');
    const detail = element('pre', {className: 'difference', tabIndex: 0, hidden: true});
    detail.setAttribute('role', 'region');
    detail.setAttribute('aria-label', `The first difference, ${label}`);
    const tools = element('div', {className: 'task-tools'}, check, hint, mark);
    li.append(tools, hints, said, detail);
    items.set(task.name, {li, mark});

    hint.addEventListener('click', () => {
      const shown = hints.children.length;
      hints.append(element('li', {innerHTML: task.hintsHtml[shown]}));
      hints.hidden = false;
      if (shown + 1 >= task.hints.length) {
        hint.hidden = true;
        hints.lastChild.tabIndex = -1;
        hints.lastChild.focus();
      } else {
        hintWords(`Hint (${shown + 2} of ${task.hints.length})`);
      }
    });

    check.addEventListener('click', async () => {
      if (busy) {
        return;
      }
      busy = true;
      // The Checks wait for this one; the one pressed keeps the focus (a
      // button made disabled would lose it to the page), said as disabled
      // to a screen reader, its clicks meanwhile ignored.
      for (const button of list.querySelectorAll('button.check')) {
        if (button === check) {
          button.setAttribute('aria-disabled', 'true');
        } else {
          /** @type {HTMLButtonElement} */ (button).disabled = true;
        }
      }
      said.textContent = 'Checking: compiling and running…';
      detail.hidden = true;
      try {
        performance.mark('check:pressed');
        const result = await checkRun(page, editor, task);
        const answer = result.verdict ?? verdict(task, result);
        if (answer.passed) {
          said.innerHTML = `✓ ${task.whyHtml}`;
        } else {
          said.textContent = `✗ Not yet. ${answer.summary}`;
        }
        performance.mark('check:verdict');
        said.classList.toggle('passed', answer.passed);
        said.classList.toggle('failed', !answer.passed);
        detail.textContent = answer.detail;
        detail.hidden = answer.detail === '';
        if (answer.passed && !done.has(task.name)) {
          const next = new Set(done).add(task.name);
          if (writeProgress(name, next)) {
            done = next;
          }
        }
        showProgress();
      } finally {
        busy = false;
        for (const button of list.querySelectorAll('button.check')) {
          /** @type {HTMLButtonElement} */ (button).disabled = false;
          button.removeAttribute('aria-disabled');
        }
      }
    });
  });

  // Clearing the progress: asked, then confirmed.
  const clear = element('button', {type: 'button', className: 'clear-progress', textContent: 'Clear progress…'});
  const yes = element('button', {type: 'button', textContent: 'Clear it'});
  const no = element('button', {type: 'button', textContent: 'Keep it'});
  const question = element('p', {className: 'confirm-clear', hidden: true}, 'Forget which tasks of this lesson are done? Your code stays. ', yes, ' ', no);
  question.setAttribute('role', 'group');
  question.setAttribute('aria-label', 'Clear progress');
  const row = element('div', {className: 'task-progress'}, clear, question);
  list.append(row);
  clear.addEventListener('click', () => {
    question.hidden = false;
    clear.hidden = true;
    no.focus();
  });
  no.addEventListener('click', () => {
    question.hidden = true;
    clear.hidden = false;
    clear.focus();
  });
  yes.addEventListener('click', () => {
    writeProgress(name, new Set());
    done = readProgress(name);
    question.hidden = true;
    clear.hidden = false;
    showProgress();
    clear.focus();
  });
  showProgress();
  return {
    readsTrees: tasks.some((task) => (task.objects?.length ?? 0) + (task.facts?.length ?? 0) > 0),
    checksTraced: tasks.some((task) => (task.objects?.length ?? 0) > 0),
  };
}
