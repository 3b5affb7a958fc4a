// The lesson's checked tasks, in Edit: beside each task of Try it that the
// README gives a check (web/tools/tasks.mjs), a Check button, its hints one
// at a time, and the verdict (task-check.js). Check is a Run of what the
// editor holds, seen in the terminal as any run: the task's input is typed
// at the program's reads, and a program that waits for more, or does not
// end, is stopped. Tasks passed are kept per lesson in this browser, as the
// edits are; Reset keeps them, Clear progress (confirmed) forgets them.
import {verdict} from './task-check.js';
import {toolchain} from './toolchain.js';

// How long a checked program may run (it runs for microseconds) before the
// check stops it as one without an end.
const RUN_LIMIT_MS = 5000;

// How much of a checked program's output is kept to compare (a program that
// floods the terminal until it is stopped writes megabytes).
const KEPT_BYTES = 1 << 20;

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

const element = (tag, props = {}, ...children) => {
  const made = Object.assign(document.createElement(tag), props);
  made.append(...children);
  return made;
};

// One build and run of the editor's code with `task`'s input, through the
// page's own Run: resolves to what task-check.js judges.
function checkRun(api, task, messages) {
  const lesson = api.terminal;
  return new Promise((resolve) => {
    const input = [...task.input];
    const bytes = [];
    let timer = null;
    let settled = false;
    const own = {show: lesson.show, onState: lesson.onState, onEnd: lesson.onEnd, build: api.build};
    const finish = (result) => {
      if (settled) {
        return;
      }
      settled = true;
      clearTimeout(timer);
      lesson.show = own.show;
      lesson.onState = own.onState;
      lesson.onEnd = own.onEnd;
      api.build = own.build;
      resolve(result);
    };
    let why = null; // why the check stopped the program, if it did
    let starts = 0;
    lesson.show = function (chunk) {
      for (let i = 0; i < chunk.length && bytes.length < KEPT_BYTES; ++i) {
        bytes.push(chunk[i]);
      }
      return own.show.call(this, chunk);
    };
    lesson.onState = (state) => {
      own.onState(state);
      if (settled) {
        return;
      }
      // A run started anew (Run, while the check's ran) ends the check.
      if (state === 'loading' && ++starts > 1) {
        finish({compiled: true, output: '', end: {stopped: true}});
        return;
      }
      if (state === 'running' && timer === null) {
        timer = setTimeout(() => {
          why = {endless: `${RUN_LIMIT_MS / 1000} seconds`};
          lesson.stop();
        }, RUN_LIMIT_MS);
      }
      if (state === 'reading' || state === 'key') {
        const wanted = state === 'reading' ? 'line' : 'key';
        // The next answer is typed, as a learner types it, once the
        // terminal has taken its state.
        queueMicrotask(() => {
          if (settled) {
            return;
          }
          if (input[0]?.[wanted] === undefined) {
            why = {waiting: state === 'reading' ? 'a line of input' : 'a key'};
            lesson.stop();
            return;
          }
          const next = input.shift();
          lesson.discipline.input(wanted === 'line' ? `${next.line}\r` : next.key);
        });
      }
    };
    lesson.onEnd = (end) => {
      own.onEnd(end);
      let ended = end;
      if (why) {
        ended = why;
      } else if (end.stopped) {
        ended = {stopped: true};
      } else if (end.status === undefined) {
        ended = {crashed: document.getElementById('status').textContent};
      }
      let output = '';
      for (const byte of bytes) {
        output += String.fromCharCode(byte); // one byte, one character, as the terminal shows it
      }
      finish({compiled: true, output, end: ended});
    };
    api.build = async (terminal) => {
      const program = await own.build(terminal);
      if (program === null) {
        const text = messages.textContent;
        const diagnostics = toolchain.parseDiagnostics(text);
        const sources = api.editor.sources();
        // Refused: an error at a line, or the linker's (a function
        // declared and never defined).
        if (diagnostics.some((d) => d.severity === 'error') || /\berror\b/.test(text)) {
          finish({compiled: false, diagnostics, sources, messages: text});
        } else {
          finish({compiled: true, output: '', end: {stopped: true}});
        }
      }
      return program;
    };
    api.run();
  });
}

export function openTasks(api) {
  const name = document.body.dataset.lesson;
  const list = document.querySelector('#editor .try');
  const data = document.getElementById('lesson-tasks');
  const tasks = data ? JSON.parse(data.textContent) : [];
  const counter = document.getElementById('tasks-done');
  const messages = document.querySelector('#editor .messages');
  if (!list || tasks.length === 0) {
    return;
  }
  let done = readProgress(name);
  let busy = false;
  const items = new Map();

  const showProgress = () => {
    const count = tasks.filter((task) => done.has(task.name)).length;
    if (counter) {
      counter.textContent = doneText(count, tasks.length);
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
      for (const button of list.querySelectorAll('button.check')) {
        button.disabled = true;
      }
      said.textContent = 'Checking: compiling and running…';
      detail.hidden = true;
      try {
        const result = await checkRun(api, task, messages);
        const answer = verdict(task, result);
        if (answer.passed) {
          said.innerHTML = `✓ ${task.whyHtml}`;
        } else {
          said.textContent = `✗ Not yet. ${answer.summary}`;
        }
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
          button.disabled = false;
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
}
