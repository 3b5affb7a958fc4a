// A lesson page's terminal: the lesson's program, built for WebAssembly,
// runs in it as on a console. The terminal edits and echoes a line as a
// console does (Enter hands it to the program, Backspace and Ctrl-U edit
// it, Tab moves to the next tab stop, Ctrl-D on an empty line is the end of
// input, Ctrl-C stops the program), and the key wait takes one key without
// echo. Output bytes are shown one byte a character, so the program's single
// byte 0xFC is a ü.
//
// Each run is a fresh Worker (program-worker.js), so that Stop and Ctrl-C
// end it at once, whatever it is doing; the page only answers its reads.
// Edit (editor.js, loaded when asked for) compiles the learner's own version
// with the compiler the lesson's program was built with, and runs it here;
// Trace (trace-view.js, the same) runs a traced build and shows which lines
// wrote each piece of output.
import {FitAddon} from '@xterm/addon-fit';
import {LineDiscipline} from './line-discipline.js';
import {terminalText} from './terminal-text.js';

/* global PROGRAM_WORKER_SOURCE */

const MAX_COLUMNS = 80; // a console's width; narrower where the page is
const SCROLLBACK = 1000;

// What the status line says in each state of the program.
const STATUS = {
  idle: 'Press Run to start the program.',
  loading: 'Starting the program…',
  running: 'Running.',
  reading: 'Waiting for a line: type it and press Enter.',
  key: 'Waiting for one key: press any key.',
};

// What the status says after Escape, until the next key.
const LEAVING = 'Tab now leaves the terminal (Shift+Tab: backwards); any other key stays in it.';

// A trap of the engine in plain words: each engine names them its own way.
const TRAPS = [
  [/divi\w* by zero/i, 'division by zero'],
  [/unrepresentable|integer overflow/i, 'integer overflow in a division'],
  [/call_indirect|indirect call|function signature|table index|null function/i, 'a call through a pointer to a function that is not valid (a virtual function of an object already deleted?)'],
  [/out of bounds/i, 'a memory access outside the program’s memory, through a pointer that holds no address (one read from memory already deleted, or never set?)'],
  [/unreachable/i, 'it aborted'],
];

function plainTrap(message) {
  return TRAPS.find(([pattern]) => pattern.test(message))?.[1] ?? message;
}

// How a run ended, as the status says it.
function endText(end) {
  const at = end.file ? ` at ${end.file} line ${end.line}` : '';
  if (end.stopped === 'ctrl-c') {
    return 'Stopped by Ctrl-C.';
  }
  if (end.stopped === 'stop') {
    return 'Stopped.';
  }
  if (end.trap === 'memory') {
    return 'The program ran out of memory and was stopped.';
  }
  if (end.trap === 'stack') {
    return `The program ran out of stack (too deep a recursion?)${at} and was stopped.`;
  }
  if (end.trap === 'fault') {
    return `The program was stopped${at}: ${end.message}.`;
  }
  if (end.trap === 'replay') {
    // Without JSPI an edited program runs again from its start at each read.
    return 'The program was stopped: run again from its start for its next input, it wrote something else than the first time, so this browser cannot go on with it. Chromium and Firefox can.';
  }
  if (end.trap) {
    return `The program crashed${at}: ${plainTrap(end.message)}.`;
  }
  if (end.failed) {
    return end.failed;
  }
  return `The program ended with exit status ${end.status}.`;
}

// The page's terminal and the program in it.
class LessonTerminal {
  constructor(element, {onState, onEnd, onIdleKey, onShortcut, onLeaving, onOutput, onObjects}) {
    this.element = element;
    this.onOutput = onOutput; // each output's message, for Trace
    this.onObjects = onObjects; // a traced build's objects, for Trace
    this.onLeaving = onLeaving;
    this.onState = onState;
    this.onEnd = onEnd;
    this.onIdleKey = onIdleKey;
    this.onShortcut = onShortcut;
    this.terminal = new Terminal({
      cols: MAX_COLUMNS,
      rows: 24,
      scrollback: SCROLLBACK,
      convertEol: true, // a console's newline moves to the start of the next line
      cursorBlink: true,
      screenReaderMode: true,
      fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
      fontSize: 15,
      theme: {background: '#1e1f22', foreground: '#e6e6e6', cursor: '#e6e6e6'},
    });
    this.fit = new FitAddon();
    this.terminal.loadAddon(this.fit);
    this.terminal.open(element);
    this.terminal.textarea?.setAttribute('aria-label', 'Terminal: the program’s input');
    this.discipline = new LineDiscipline(this.terminal);
    this.leaving = false; // Escape was pressed: the next Tab leaves
    this.terminal.attachCustomKeyEventHandler((event) => this.key(event));
    // From Run on, keys go to the line discipline, even before the program
    // has loaded: what is typed at once waits there for its first read.
    this.active = false;
    this.terminal.onData((data) => {
      if (this.active) {
        this.discipline.input(data);
      } else {
        this.onIdleKey();
      }
    });
    this.worker = null;
    this.spare = null; // a Worker started early, for the next program
    this.firstOutput = null;
    this.waits = 0; // how many times a program waited for the learner
    this.resize();
    new ResizeObserver(() => this.resize()).observe(element.parentElement);
    this.setState('idle');
  }

  // Columns as the terminal's box allows, at most a console's 80, and at
  // least 12 pixels a character; rows to fit a phone's screen too.
  resize() {
    const width = this.element.parentElement.clientWidth;
    const fontSize = width < 500 ? 12 : width < 700 ? 13 : 15;
    if (this.terminal.options.fontSize !== fontSize) {
      this.terminal.options.fontSize = fontSize;
    }
    const proposed = this.fit.proposeDimensions();
    if (!proposed || !Number.isFinite(proposed.cols)) {
      return;
    }
    const cols = Math.max(20, Math.min(MAX_COLUMNS, proposed.cols));
    const rows = Math.max(10, Math.min(26, Math.floor((window.innerHeight * 0.45) / (fontSize * 1.25))));
    if (cols !== this.terminal.cols || rows !== this.terminal.rows) {
      this.terminal.resize(cols, rows);
    }
  }

  // Keys the terminal lets the page have: a way out (Escape, then Tab),
  // Tab itself while no program reads, copying a selection, and the page's
  // shortcuts. Returning false leaves the key to the browser.
  key(event) {
    // Shift+Tab is "Unidentified" on the Tab key in WebKitGTK.
    const tab = event.key === 'Tab' || event.code === 'Tab';
    if (event.type !== 'keydown') {
      // Safari's engine follows Escape's keydown with a keypress of its own:
      // that one must not reach the program either.
      return event.key !== 'Escape' && !(this.leaving && tab);
    }
    const reading = this.state === 'reading' || this.state === 'key';
    if (event.key === 'Escape') {
      this.setLeaving(true);
      return false;
    }
    if (tab) {
      const leave = this.leaving || !reading;
      this.setLeaving(false);
      return !leave;
    }
    if (!['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) {
      this.setLeaving(false);
    }
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      this.onShortcut(event.shiftKey ? 'stop' : 'run');
      event.preventDefault();
      return false;
    }
    const copyKey = event.code === 'KeyC' && (event.ctrlKey || event.metaKey);
    if (copyKey && (event.shiftKey || this.terminal.hasSelection())) {
      if (this.terminal.hasSelection()) {
        copyText(this.terminal.getSelection());
      }
      event.preventDefault();
      return false;
    }
    return true;
  }

  // Escape was pressed (the status says that Tab now leaves), or a key after it.
  setLeaving(leaving) {
    if (this.leaving !== leaving) {
      this.leaving = leaving;
      this.onLeaving(leaving);
    }
  }

  setState(state) {
    this.state = state;
    document.body.dataset.state = state;
    this.onState(state);
  }

  show(bytes) {
    if (this.firstOutput === null) {
      this.firstOutput = performance.now();
    }
    let text = '';
    for (const byte of bytes) {
      text += String.fromCharCode(byte); // one byte, one character
    }
    return new Promise((resolve) => this.discipline.write(text, resolve));
  }

  // Writes a message of the page (not the program's) on the terminal.
  note(text) {
    this.terminal.write(`\x1b[2m${text.replace(/\n/g, '\r\n')}\x1b[0m`);
  }

  // A fresh terminal for a program about to start: from now on it takes
  // keys for the program, and Ctrl-C stops it, loaded or not. `ownProgram`:
  // the lesson's own program is to run, not an edited one.
  begin(ownProgram = true) {
    this.stop(null);
    this.terminal.reset(); // and its cursor shown again, blinking
    this.firstOutput = null;
    this.discipline.reset();
    this.discipline.interrupted = () => this.finish({stopped: 'ctrl-c'});
    this.active = true;
    this.setState('loading');
    this.terminal.focus();
    // The program's Worker starts while its code loads or compiles.
    this.spare ??= takeEarlyWorker() ?? programWorker(ownProgram);
  }

  // Nothing started after all (the compiler refused the program); the page
  // has said why.
  abandon() {
    this.active = false;
    this.discipline.reset();
    this.setState('ended');
  }

  // Runs `module` (a WebAssembly.Module of the program; null: the lesson's
  // own, which its Worker prepared) in the terminal that begin() made ready;
  // `lines` is its line table, where it has one; `trace`, for a traced
  // build, how many writes to give their stacks (program-worker.js).
  run(module, name, lines = null, trace = 0) {
    this.setState('running');
    const worker = this.spare ?? programWorker(module === null);
    this.spare = null;
    this.worker = worker;
    const ended = (end) => {
      if (this.worker === worker) {
        this.finish(end);
      }
    };
    const early = worker.early; // what a Worker that started at once said so far
    delete worker.early;
    worker.onmessage = ({data}) => {
      if (this.worker !== worker) {
        return;
      }
      switch (data.type) {
        case 'output':
          this.onOutput(data);
          this.show(data.bytes).then(() => worker.postMessage({type: 'shown'}));
          break;
        case 'read':
          if (this.discipline.readLine((bytes) => this.answer(worker, {type: 'input', bytes}))) {
            ++this.waits;
            this.setState('reading');
          }
          break;
        case 'key':
          if (this.discipline.readKey((byte) => this.answer(worker, {type: 'key', byte}))) {
            ++this.waits;
            this.setState('key');
          }
          break;
        case 'objects':
          this.onObjects(data);
          break;
        // The end is said at once: the terminal shows the output before
        // it, in order, as soon as it has taken it in (settled() waits).
        case 'exit':
          ended({status: data.status});
          break;
        case 'trap':
          ended({trap: data.reason, message: data.message, file: data.file, line: data.line});
          break;
        case 'failed':
          ended({failed: `The program could not start: ${data.message}.`});
          break;
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      ended({failed: `The program could not run: ${event.message || 'its Worker failed'}.`});
    };
    if (early) {
      for (const [kind, event] of early) {
        (kind === 'message' ? worker.onmessage : worker.onerror)(event);
      }
      return;
    }
    // The Worker waits for the terminal as this page can: with JSPI where
    // the page has it.
    worker.postMessage({type: 'start', module, lines, name, jspi: pageHasJspi(), trace});
  }

  answer(worker, message) {
    if (this.worker === worker) {
      this.setState('running');
      worker.postMessage(message);
    }
  }

  // Ends the program at once, if one runs; `why` is what the status says
  // (none: ended without a word, as when it is started afresh).
  stop(why = {stopped: 'stop'}) {
    if (!this.active) {
      return;
    }
    if (!this.worker) {
      if (why) {
        this.finish(why); // stopped before it had loaded
      } else {
        this.active = false;
      }
      return;
    }
    if (why) {
      this.finish(why);
    } else {
      this.worker.terminate();
      this.worker = null;
    }
  }

  running() {
    return this.active;
  }

  finish(end) {
    this.worker?.terminate();
    this.worker = null;
    this.active = false;
    this.discipline.reset();
    this.setLeaving(false);
    // The cursor goes: nothing more is read here. (It is hidden, not made
    // to stop blinking: a change of the terminal's options draws it all
    // again at once, some 10 ms, at every end and start.)
    this.terminal.write('\x1b[?25l');
    this.setState('ended');
    this.onEnd(end);
  }

  text() {
    return terminalText(this.terminal);
  }

  settled() {
    return new Promise((resolve) => this.terminal.write('', resolve));
  }
}

// The program Worker's script, carried in this one (a page opened from disk
// may not load a Worker from a file); for the lesson's own program, with
// that program's payload before it, so that the Worker starts decoding and
// compiling it as soon as it runs, without waiting for a message from this
// page (which may be busy making itself meanwhile).
const workerUrls = new Map();
function workerUrl(withProgram) {
  if (!workerUrls.has(withProgram)) {
    const parts = withProgram ? [`self.lessonProgram = ${JSON.stringify(self.lessonAssets.program)};\n`, PROGRAM_WORKER_SOURCE] : [PROGRAM_WORKER_SOURCE];
    workerUrls.set(withProgram, URL.createObjectURL(new Blob(parts, {type: 'text/javascript'})));
  }
  return workerUrls.get(withProgram);
}

// A Worker for the next program. For the lesson's own program, it decodes
// and compiles that program at once, beside the page's own work.
function programWorker(prepare = true) {
  return new Worker(workerUrl(prepare && hasLessonProgram()));
}

const pageHasJspi = () => typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';

// A Worker that runs the lesson's own program at once, as soon as it has
// compiled it, before this page has its terminal: what it says until then
// is kept in its `early`, for LessonTerminal.run.
function startedWorker() {
  const start = {name: self.lessonAssets.programName, jspi: pageHasJspi()};
  const source = [`self.lessonProgram = ${JSON.stringify(self.lessonAssets.program)};\nself.lessonStart = ${JSON.stringify(start)};\n`, PROGRAM_WORKER_SOURCE];
  const url = URL.createObjectURL(new Blob(source, {type: 'text/javascript'}));
  const worker = new Worker(url);
  URL.revokeObjectURL(url);
  const early = [];
  worker.early = early;
  worker.onmessage = (event) => early.push(['message', event]);
  worker.onerror = (event) => {
    event.preventDefault();
    early.push(['error', event]);
  };
  return worker;
}

const hasLessonProgram = () => typeof self.lessonAssets?.program === 'string';

// Puts `text` on the clipboard, with the older way where the newer is
// refused (a page from disk may not have it).
export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    const focused = document.activeElement;
    area.select();
    const done = document.execCommand('copy');
    area.remove();
    focused?.focus();
    return done;
  }
}

// What a terminal shows for `bytes` (one character a byte): a console's
// output, typed echo included, made into text.
function render(bytes) {
  const host = document.createElement('div');
  host.style.position = 'absolute';
  host.style.left = '-10000px';
  document.body.appendChild(host);
  const terminal = new Terminal({cols: MAX_COLUMNS, rows: 24, scrollback: SCROLLBACK});
  terminal.open(host);
  return new Promise((resolve) => {
    terminal.write(bytes, () => {
      const text = terminalText(terminal);
      terminal.dispose();
      host.remove();
      resolve(text);
    });
  });
}

// Scripts are added to the page when needed (a page from disk can load a
// script, though not fetch a file), each once; `again` runs one once more
// (a script whose result was let go of).
const loaded = new Map();
export function loadScript(src, {again = false} = {}) {
  if (again) {
    loaded.delete(src);
  }
  if (!loaded.has(src)) {
    loaded.set(
      src,
      new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = src;
        script.onload = resolve;
        script.onerror = () => {
          loaded.delete(src);
          script.remove();
          reject(new Error(`${src} is missing`));
        };
        document.head.appendChild(script);
      }),
    );
  }
  return loaded.get(src);
}

// A page opened with #run starts its program at once: its Worker starts
// with this script, while the page and its terminal are still being made.
let earlyWorker = hasLessonProgram() && typeof self.lessonAssets.programName === 'string' && location.hash === '#run' ? startedWorker() : null;
function takeEarlyWorker() {
  const worker = earlyWorker;
  earlyWorker = null;
  return worker;
}

function markRun(name) {
  try {
    localStorage.setItem(`lessons.run.${name}`, '1');
  } catch {
    // no storage (private mode, or turned off): nothing to remember it by
  }
}

function start() {
  const page = document.body;
  const name = page.dataset.lesson;
  const element = document.getElementById('terminal');
  const status = document.getElementById('status');
  const button = document.getElementById('run');
  const stopButton = document.getElementById('stop');
  const copyButton = document.getElementById('copy');
  const endMark = document.getElementById('end');
  const missing = document.getElementById('missing');
  if (typeof Terminal !== 'function') {
    missing.hidden = false;
    missing.textContent = 'The terminal cannot start: its script (assets/xterm.js) is missing from the site.';
    button.disabled = true;
    takeEarlyWorker()?.terminate();
    return;
  }
  let lastEnd = null;
  let statusText = status.textContent; // what the status says, Escape's note aside
  const setStatus = (text) => {
    statusText = text;
    if (status.textContent !== text) {
      status.textContent = text;
    }
  };
  const lesson = new LessonTerminal(element, {
    onState: (state) => {
      stopButton.disabled = !['loading', 'running', 'reading', 'key'].includes(state);
      if (STATUS[state]) {
        setStatus(STATUS[state]);
        endMark.hidden = true;
      }
    },
    onEnd: (end) => {
      api.stopBuild?.(); // Ctrl-C while it compiles
      api.trace?.ended();
      lastEnd = end;
      const text = endText(end);
      setStatus(text);
      endMark.textContent = `■ ${text}`;
      endMark.hidden = false;
    },
    onIdleKey: () => {
      setStatus(
        lastEnd === null
          ? 'The program is not running: press Run (or Ctrl+Enter) to start it.'
          : `${endText(lastEnd)} Press Run again (or Ctrl+Enter) to start it afresh.`,
      );
    },
    onShortcut: (what) => (what === 'run' ? button.click() : stopButton.click()),
    onOutput: (data) => api.trace?.output(data),
    onObjects: (data) => api.trace?.objects(data),
    onLeaving: (leaving) => {
      if (leaving) {
        statusText = status.textContent;
        status.textContent = LEAVING;
      } else if (status.textContent === LEAVING) {
        status.textContent = statusText;
      }
    },
  });

  // Run: the lesson's own program, or the learner's edited one (editor.js
  // sets `window.lesson.build` while Edit is open); with Trace on
  // (trace-view.js sets `window.lesson.trace`), its traced build.
  let generation = 0;
  const run = async () => {
    const current = ++generation;
    button.textContent = 'Run again';
    const traced = api.trace?.on === true;
    lesson.begin(!api.build && !traced);
    try {
      if (!api.build && !hasLessonProgram()) {
        throw new Error('the program’s script is missing');
      }
      // The edited program, compiled now ({module, lines, trace}); the
      // lesson's own traced build; or null for the lesson's own, which its
      // Worker prepares.
      let program = null;
      if (api.build) {
        setStatus('Compiling…');
        program = await api.build(lesson);
      } else if (traced) {
        program = await api.trace.program();
      }
      if (current !== generation || !lesson.running()) {
        return; // stopped, or started afresh, meanwhile
      }
      if (api.build && program === null) {
        lesson.abandon();
        return; // the compiler said why, on the terminal and in the editor
      }
      markRun(name);
      lesson.run(program?.module ?? null, name, program?.lines ?? null, program?.trace ?? 0);
    } catch (error) {
      if (current === generation && lesson.running()) {
        lesson.finish({failed: `The program could not start: ${error.message}.`});
      }
    }
  };
  button.addEventListener('click', run);
  stopButton.addEventListener('click', () => {
    ++generation;
    lesson.stop();
    api.stopBuild?.();
  });
  copyButton.addEventListener('click', async () => {
    const done = await copyText(lesson.text());
    copyButton.textContent = done ? 'Copied' : 'Copy failed';
    setTimeout(() => (copyButton.textContent = 'Copy'), 1500);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !event.defaultPrevented) {
      if (event.target.closest?.('.cm-editor') || event.target === document.body || event.target.closest?.('main')) {
        event.preventDefault();
        (event.shiftKey ? stopButton : button).click();
      }
    }
  });
  element.addEventListener('click', () => lesson.terminal.focus());
  document.querySelector('.skip')?.addEventListener('click', (event) => {
    event.preventDefault();
    lesson.terminal.focus();
  });

  const api = {
    terminal: lesson,
    text: () => lesson.text(),
    settled: () => lesson.settled(),
    state: () => lesson.state,
    firstOutput: () => lesson.firstOutput,
    waits: () => lesson.waits,
    render,
    run,
    loadScript,
    copyText,
    build: null,
    stopBuild: null,
    trace: null,
  };
  window.lesson = api;

  // Edit and Trace, each a script of its own loaded when first asked for.
  for (const [id, what, opener] of [['edit', 'editor', 'lessonEditor'], ['trace', 'trace view', 'lessonTrace']]) {
    const control = document.getElementById(id);
    const first = async () => {
      control.removeEventListener('click', first);
      control.disabled = true;
      try {
        await loadScript(control.dataset.script);
        await window[opener].open(api);
      } catch (error) {
        setStatus(`The ${what} cannot start: ${error.message}.`);
        control.addEventListener('click', first);
      }
      control.disabled = false;
    };
    control?.addEventListener('click', first);
  }

  if (location.hash === '#run') {
    run();
    // The address's #run also points the browser at the Run button, which
    // it focuses once the page has loaded: the focus belongs in the terminal.
    window.addEventListener('load', () => {
      if (lesson.running() && [document.body, button].includes(document.activeElement)) {
        lesson.terminal.focus();
      }
    });
  }
}

if (document.readyState === 'loading') {
  window.addEventListener('DOMContentLoaded', start);
} else {
  start();
}
