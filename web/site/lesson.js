// @ts-check
// A lesson page's terminal: the lesson's program, built for WebAssembly,
// runs in it as on a console. The terminal edits and echoes a line as a
// console does (Enter hands it to the program, Backspace and Ctrl-U edit
// it, Tab moves to the next tab stop, Ctrl-D on an empty line is the end of
// input, Ctrl-C stops the program), and the key wait takes one key without
// echo. Output bytes are shown as a UTF-8 terminal shows them, and a byte
// that is no part of UTF-8 as the Turkish Windows console showed it
// (console-text.js), so the program's single byte 0xFC is a ü.
//
// Each run is an object of its own (run.js) with a fresh Worker, so that
// Stop and Ctrl-C end it at once, whatever it is doing; the page only
// answers its reads. The features loaded when asked for (Edit, editor.js;
// Trace, trace-view.js) plug in through the page object they are opened
// with: they say things through its status line, add to each Run (a program
// of their own to run, a traced build) and subscribe to its runs, add
// addons to its terminal, and make themselves known to one another by name
// (provide, whenProvided). No part changes another's objects.
import {FitAddon} from '@xterm/addon-fit';
import {ConsoleDecoder} from './console-text.js';
import {Emitter} from './events.js';
import {LineDiscipline} from './line-discipline.js';
import {againFinding, deletedFinding, endText, hasLessonProgram, ProgramRun, programWorker, startedWorker, uninitWarning, warningsText} from './run.js';
import {StatusLine} from './status.js';
import {keptEdits} from './kept-edits.js';
import {terminalText} from './terminal-text.js';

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

// What the page says of an edit kept in this browser, before Edit is open.
const KEPT_MARK = 'edit kept: Run runs the lesson’s own code';
const keptStatus = (/** @type {string[]} */ files) =>
  `Your edit of ${files.join(', ')} is kept in this browser: press Edit to see it and run it. Until then Run runs the lesson’s own program.`;

// The lesson's files as the page carries them ([] when it carries none).
/** @returns {{name: string, text: string, editable: boolean}[]} */
function lessonFiles() {
  try {
    return JSON.parse(document.getElementById('lesson-files')?.textContent ?? '[]');
  } catch {
    return [];
  }
}

// A run again from its start (an engine without JSPI) that took this long
// to catch up is said, with the wait or end that came after it.
const RAN_AGAIN_SAID_MS = 100;

/**
 * `unresumable`: why the program could not be made able to go on at a read
 * (run.js's ProgramRun), or null; `output`, for a run again that went on
 * after its output had got far ahead of the terminal (not after an
 * answer): how many times it did so far.
 * @param {number} milliseconds @param {string | null} unresumable @param {number} output
 */
const ranAgainText = (milliseconds, unresumable, output = 0) =>
  (output > 0
    ? `This browser has no JSPI, so the program ran again from its start${output > 1 ? ` ${output} times` : ''} to go on after its output had got far ahead of the terminal: ${(milliseconds / 1000).toFixed(1)} s${output > 1 ? ' in all' : ''}.`
    : `This browser has no JSPI, so the program ran again from its start to go on after the last answer: ${(milliseconds / 1000).toFixed(1)} s.`) +
  (unresumable === null ? '' : ` It could not be made able to go on from a read instead (${unresumable}), so it runs again at each.`);

// What the status says after Escape, until the next key.
const LEAVING = 'Tab now leaves the terminal (Shift+Tab: backwards); any other key stays in it.';

/** @typedef {import('./messages.js').End} End */
/** @typedef {import('./messages.js').Disposable} Disposable */
/** @typedef {import('./messages.js').RunHooks} RunHooks */
/** @typedef {import('./messages.js').ProgramMaker} ProgramMaker */
/** @typedef {import('./messages.js').RunRequest} RunRequest */

// The page's terminal, and the run in it: it shows the run's output, takes
// the learner's keys for its waits (the line discipline), and stops it.
class LessonTerminal {
  /**
   * @param {HTMLElement} element
   * @param {{status: StatusLine, onState: (state: string) => void, onEnd: (end: End, run: ProgramRun) => void,
   *   onAgain: (text: string, run: ProgramRun) => void, onCaughtUp: (caughtUp: {milliseconds: number, output: boolean}, run: ProgramRun) => void, onIdleKey: () => void, onShortcut: (what: 'run' | 'stop') => void}} page
   */
  constructor(element, {status, onState, onEnd, onAgain, onCaughtUp, onIdleKey, onShortcut}) {
    this.element = element;
    this.status = status;
    this.onState = onState;
    this.onEnd = onEnd;
    this.onAgain = onAgain;
    this.onCaughtUp = onCaughtUp;
    this.runsAgain = 0;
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
    this.decoder = new ConsoleDecoder(); // the output of the run under way
    /** @type {Disposable | null} Escape's note, while the next Tab leaves */
    this.leavingNote = null;
    this.terminal.attachCustomKeyEventHandler((event) => this.key(event));
    // From Run on, keys go to the line discipline, even before the program
    // has loaded: what is typed at once waits there for its first read.
    this.terminal.onData((data) => {
      if (this.running()) {
        this.discipline.input(data);
      } else {
        this.onIdleKey();
      }
    });
    /** @type {ProgramRun | null} the newest run */
    this.run = null;
    // Told of each output of the terminal's runs: a test's recording of what
    // the program wrote. (The page's parts subscribe to the run itself.)
    /** @type {(data: import('./messages.js').ProgramOutput) => void} */
    this.onOutput = () => {};
    this.firstOutput = null;
    this.waits = 0; // how many times a program waited for the learner
    this.resize();
    new ResizeObserver(() => this.resize()).observe(element.parentElement);
    this.setState('idle');
  }

  // The Worker of a program that runs now (none before its program is
  // given to it, or after its end).
  get worker() {
    return this.run?.started && !this.run.done ? this.run.worker : null;
  }

  // Whether Escape was pressed, and the next Tab leaves.
  get leaving() {
    return this.leavingNote !== null;
  }

  /**
   * A feature's addon of the terminal (xterm.js's kind: {activate(terminal),
   * dispose()}).
   * @param {{activate: (terminal: any) => void, dispose: () => void}} addon
   */
  loadAddon(addon) {
    this.terminal.loadAddon(addon);
  }

  /**
   * Keys, as the learner types them (Enter is "\r"): echoed, and given to
   * the program's reads.
   * @param {string} data
   */
  input(data) {
    this.discipline.input(data);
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

  // Escape was pressed (the status says, over what it said, that Tab now
  // leaves), or a key after it (the note goes).
  setLeaving(leaving) {
    if (leaving && this.leavingNote === null) {
      this.leavingNote = this.status.layer(LEAVING);
    } else if (!leaving && this.leavingNote !== null) {
      this.leavingNote.dispose();
      this.leavingNote = null;
    }
  }

  setState(state) {
    this.state = state;
    document.body.dataset.state = state;
    this.onState(state);
  }

  /** @param {Uint8Array} bytes */
  show(bytes) {
    if (this.firstOutput === null) {
      this.firstOutput = performance.now();
      performance.mark('run:first-output');
    }
    const text = this.decoder.decode(bytes);
    return new Promise((resolve) => this.discipline.write(text, resolve));
  }

  // What the decoder holds back of a letter split between writes, shown:
  // the program waits, or has ended, and writes no more of it first.
  flushOutput() {
    const text = this.decoder.flush();
    if (text !== '') {
      this.discipline.write(text, () => {});
    }
  }

  // Writes a message of the page (not the program's) on the terminal.
  note(text) {
    this.terminal.write(`\x1b[2m${text.replace(/\n/g, '\r\n')}\x1b[0m`);
  }

  /**
   * A fresh terminal for a program about to start, and its run: from now on
   * it takes keys for the program, and Ctrl-C stops it, loaded or not. A
   * run still going is ended without a word. `ownProgram`: the lesson's own
   * program is to run, not an edited one. `focus`: the terminal takes the
   * focus (not for a Check, whose run types its own input).
   * @param {boolean} ownProgram
   * @param {{focus?: boolean}} [options]
   * @returns {ProgramRun}
   */
  begin(ownProgram = true, {focus = true} = {}) {
    this.run?.stop({stopped: 'replaced'});
    // The terminal is cleared (and its cursor shown again, blinking) by a
    // reset written after what it still has to write: a run stopped in a
    // flood of output leaves writes behind it, which a reset made at once
    // would let onto the new run's screen. What the new run writes, and
    // what is typed, comes after it.
    this.terminal.write('\x1bc');
    this.firstOutput = null;
    this.discipline.reset();
    this.decoder = new ConsoleDecoder();
    // The program's Worker starts while its code loads or compiles.
    const run = new ProgramRun(takeEarlyWorker() ?? programWorker(ownProgram), {show: (bytes) => this.show(bytes)});
    this.run = run;
    this.discipline.interrupted = () => run.stop({stopped: 'ctrl-c'});
    run.onStart(() => this.setState('running'));
    this.runsAgain = 0; // from its start, this run's (for the tests)
    run.onCaughtUp((caughtUp) => {
      this.runsAgain += 1;
      this.onCaughtUp(caughtUp, run);
    });
    run.onOutput((data) => this.onOutput(data));
    run.onWait(({kind}) => {
      this.flushOutput();
      const answered = (answer) => {
        if (this.run === run && !run.done) {
          this.setState('running');
          answer();
        }
      };
      const waits =
        kind === 'line'
          ? this.discipline.readLine((bytes) => answered(() => run.answerLine(bytes)))
          : this.discipline.readKey((byte) => answered(() => run.answerKey(byte)));
      if (waits) {
        ++this.waits;
        this.setState(kind === 'line' ? 'reading' : 'key');
      }
    });
    run.ended.then((end) => {
      if (this.run === run) {
        this.flushOutput();
        this.finish(end, run);
      }
    });
    // Run again in the background after its end: a value read before it
    // was set is said after the end.
    delete document.body.dataset.again;
    run.again.then((found) => {
      if (this.run !== run) {
        return;
      }
      // Its outcome, for the tests: 'differs', 'same', or 'none' (no run
      // again, or none in time).
      document.body.dataset.again = found === null ? 'none' : found.differs === null ? 'same' : 'differs';
      const said = [
        found?.differs ? `But it read a value before it was set: ${againFinding(found.differs, run.warnings)}` : '',
        found?.deleted ? deletedFinding(found.deleted) : '',
      ].filter((part) => part !== '');
      if (said.length > 0) {
        this.onAgain(said.join(' '), run);
      }
    });
    this.setState('loading');
    if (focus) {
      this.terminal.focus();
    }
    return run;
  }

  // Ends the program at once, if one runs; `why` is how it ended.
  /** @param {import('./messages.js').End} why */
  stop(why = {stopped: 'stop'}) {
    this.run?.stop(why);
  }

  running() {
    return this.run !== null && !this.run.done;
  }

  /** @param {End} end @param {ProgramRun} run */
  finish(end, run) {
    this.discipline.reset();
    if ('abandoned' in end) {
      this.setState('ended'); // nothing ran: its build has said why
      return;
    }
    this.setLeaving(false);
    // The cursor goes: nothing more is read here. (It is hidden, not made
    // to stop blinking: a change of the terminal's options draws it all
    // again at once, some 10 ms, at every end and start.)
    this.terminal.write('\x1b[?25l');
    this.setState('ended');
    this.onEnd(end, run);
  }

  text() {
    return terminalText(this.terminal);
  }

  settled() {
    return new Promise((resolve) => this.terminal.write('', () => resolve(undefined)));
  }
}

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
    if (focused instanceof HTMLElement) {
      focused.focus();
    }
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
// Its page lets that Worker begin before making itself (below), and keys
// typed in between are kept for the terminal, which is not there yet.
/** @type {string[]} */
const earlyKeys = [];
const EARLY_KEYS = {Enter: '\r', Backspace: '\x7f'};
/** @param {KeyboardEvent} event */
const keepEarlyKey = (event) => {
  const text = event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey ? event.key : EARLY_KEYS[event.key];
  if (text !== undefined) {
    earlyKeys.push(text);
    event.preventDefault();
  }
};
if (earlyWorker) {
  window.addEventListener('keydown', keepEarlyKey, true);
}
function takeEarlyKeys() {
  window.removeEventListener('keydown', keepEarlyKey, true);
  return earlyKeys.splice(0).join('');
}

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
  const status = new StatusLine(document.getElementById('status'));
  const button = /** @type {HTMLButtonElement} */ (document.getElementById('run'));
  const stopButton = /** @type {HTMLButtonElement} */ (document.getElementById('stop'));
  const copyButton = document.getElementById('copy');
  const endMark = document.getElementById('end');
  const missing = document.getElementById('missing');
  if (typeof Terminal !== 'function') {
    missing.hidden = false;
    missing.textContent = 'The terminal cannot start: its script (assets/xterm.js) is missing from the site.';
    button.disabled = true;
    takeEarlyWorker()?.terminate();
    takeEarlyKeys();
    return;
  }
  /** @type {string | null} what the status said of the last run's end */
  let lastEnd = null;
  // What the last run again from its start cost, to say at the next wait
  // or the end ('': nothing to say).
  let ranAgain = '';
  /** @type {{run: ProgramRun | null, times: number, milliseconds: number}} a run's runs again after its output */
  let flooded = {run: null, times: 0, milliseconds: 0};
  // The last end's words, what a run again from its start cost before it,
  // and its build's warnings, in words.
  let ending = {text: '', ranAgain: '', warned: ''};
  // What the compiler warned of in building each run's program.
  /** @type {WeakMap<ProgramRun, import('./messages.js').Diagnostic[]>} */
  const warned = new WeakMap();
  const terminal = new LessonTerminal(element, {
    status,
    onState: (state) => {
      stopButton.disabled = !['loading', 'running', 'reading', 'key'].includes(state);
      if (STATUS[state]) {
        // A run again's cost, said at the next wait.
        const waits = state === 'reading' || state === 'key';
        const said = ranAgain !== '' && waits ? `${STATUS[state]} ${ranAgain}` : STATUS[state];
        if (waits) {
          ranAgain = '';
        }
        status.say(said);
        endMark.hidden = true;
      }
    },
    onCaughtUp: ({milliseconds, output}, caughtUp) => {
      // Those after its output are summed, since the last answer.
      if (flooded.run !== caughtUp) {
        flooded = {run: caughtUp, times: 0, milliseconds: 0};
      }
      if (output) {
        flooded.times += 1;
        flooded.milliseconds += milliseconds;
      } else {
        flooded.times = 0;
        flooded.milliseconds = 0;
      }
      const took = output ? flooded.milliseconds : milliseconds;
      ranAgain = took >= RAN_AGAIN_SAID_MS || output ? ranAgainText(took, caughtUp.unresumable, flooded.times) : '';
    },
    onEnd: (end, ended) => {
      // The run's end, then what its build warned of; the run again's
      // finding comes between them when it is heard.
      ending = {text: endText(end), ranAgain, warned: warningsText(warned.get(ended) ?? [])};
      ranAgain = '';
      lastEnd = [ending.text, ending.ranAgain, ending.warned].filter((part) => part !== '').join(' ');
      status.say(lastEnd);
      endMark.textContent = `■ ${ending.text}`;
      endMark.hidden = false;
    },
    onAgain: (found, again) => {
      // Said where the end still shows (alone, or with how to run it afresh,
      // after a key pressed meanwhile: the run again takes as long as the
      // run did), else kept for the next word of it; the warning the
      // finding names is not told twice.
      const before = lastEnd;
      const shown = before !== null && status.text.startsWith(before);
      const warnings = warned.get(again) ?? [];
      const named = uninitWarning(warnings);
      const others = warningsText(warnings.filter((warning) => warning !== named));
      lastEnd = [ending.text, ending.ranAgain, found, others].filter((part) => part !== '').join(' ');
      if (shown) {
        status.say(`${lastEnd}${status.text.slice(before.length)}`);
      }
      endMark.textContent = `■ ${ending.text} ${found}`;
    },
    onIdleKey: () => {
      status.say(
        lastEnd === null
          ? 'The program is not running: press Run (or Ctrl+Enter) to start it.'
          : `${lastEnd} Press Run again (or Ctrl+Enter) to start it afresh.`,
      );
    },
    onShortcut: (what) => (what === 'run' ? button.click() : stopButton.click()),
  });

  // An edit kept from an earlier visit shows at once: the mark beside Run
  // says that it is kept and what Run runs until Edit opens it (the lesson's
  // own program, as the source below shows it), and the status says how to
  // run the edit. Edit's editor then shows it, marked as edited.
  const kept = keptEdits(name, lessonFiles());
  if (kept.length > 0) {
    const mark = document.getElementById('edited');
    mark.textContent = KEPT_MARK;
    mark.hidden = false;
    status.say(keptStatus(kept));
  }

  // What the features add to each Run, in the order they were added.
  /** @type {RunHooks[]} */
  const runHooks = [];
  // The features, by name, as they made themselves known.
  /** @type {Map<string, any>} */
  const features = new Map();
  /** @type {Emitter<{name: string, feature: any}>} */
  const provided = new Emitter();

  // Run: the lesson's own program, or the one a feature makes (the editor's
  // build of the learner's code, or Trace's traced build of the lesson's);
  // `program`, a maker that this Run takes instead (Check's); `focus`,
  // whether the terminal takes the focus (Check's run types its input
  // itself: the focus stays on its button). Returns the run, at once: its
  // program is made meanwhile.
  /**
   * @param {{program?: ProgramMaker, focus?: boolean}} options
   * @returns {ProgramRun}
   */
  const run = ({program = undefined, focus = true} = {}) => {
    // The marks of a run's way, which the benchmark reads (bench/check-path.mjs).
    performance.mark('run:asked');
    button.textContent = 'Run again';
    // Step's run is a stepping build, whether Trace is on or not.
    const stepped = runHooks.some((hooks) => hooks.stepped?.() === true);
    /** @type {RunRequest} */
    const request = {traced: !stepped && runHooks.some((hooks) => hooks.traced?.() === true), stepped};
    let make = program ?? null;
    for (const hooks of runHooks) {
      make ??= hooks.program?.(request) ?? null;
    }
    const current = terminal.begin(make === null && !request.traced && !request.stepped, {focus});
    for (const hooks of runHooks) {
      hooks.begun?.(current);
    }
    (async () => {
      try {
        if (make === null && !hasLessonProgram()) {
          throw new Error('the program’s script is missing');
        }
        // The program made now (null: the lesson's own, which its Worker
        // prepares).
        let made = null;
        if (make !== null) {
          const outcome = await make(current, request);
          if (current.done) {
            return; // stopped, or started afresh, meanwhile
          }
          if (outcome.kind !== 'built') {
            for (const hooks of runHooks) {
              hooks.unmade?.(current, outcome);
            }
            current.abandon(outcome.kind);
            return; // its maker said why (the compiler, on the terminal and in the editor)
          }
          made = outcome.program;
          warned.set(current, made.warnings ?? []);
        }
        markRun(name);
        let trace = 0;
        let step = null;
        for (const hooks of runHooks) {
          const more = hooks.starting?.(current, made);
          trace = Math.max(trace, more?.trace ?? 0);
          step ??= more?.step ?? null;
        }
        // A traced build runs traced, its objects told, whoever asked for it
        // (Trace, or a Check that looks at the objects).
        if (made?.traced && trace === 0) {
          trace = 1;
        }
        current.start(made, {name, trace, step});
      } catch (error) {
        current.stop({failed: `The program could not start: ${error.message}.`});
      }
    })();
    return current;
  };
  button.addEventListener('click', () => run());
  stopButton.addEventListener('click', () => terminal.stop());
  copyButton.addEventListener('click', async () => {
    const done = await copyText(terminal.text());
    copyButton.textContent = done ? 'Copied' : 'Copy failed';
    setTimeout(() => (copyButton.textContent = 'Copy'), 1500);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !event.defaultPrevented) {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('.cm-editor') || target === document.body || target?.closest('main')) {
        event.preventDefault();
        (event.shiftKey ? stopButton : button).click();
      }
    }
  });
  element.addEventListener('click', () => terminal.terminal.focus());
  document.querySelector('.skip')?.addEventListener('click', (event) => {
    event.preventDefault();
    terminal.terminal.focus();
  });

  // What a feature is opened with: the page's parts, and the ways to plug
  // into them.
  const lessonPage = Object.freeze({
    status,
    terminal,
    run,
    stop: () => terminal.stop(),
    state: () => terminal.state,
    loadScript,
    copyText,
    /**
     * Adds to each Run what `hooks` say, until disposed of.
     * @param {RunHooks} hooks
     * @returns {Disposable}
     */
    addRunHooks(hooks) {
      runHooks.push(hooks);
      return {dispose: () => runHooks.includes(hooks) && runHooks.splice(runHooks.indexOf(hooks), 1)};
    },
    /**
     * Makes a feature known by `featureName`, for the others and the tests.
     * @param {string} featureName
     * @param {any} feature
     * @returns {Disposable}
     */
    provide(featureName, feature) {
      features.set(featureName, feature);
      provided.fire({name: featureName, feature});
      return {dispose: () => features.get(featureName) === feature && features.delete(featureName)};
    },
    /**
     * Calls `listener` with the feature called `featureName`: now if it is
     * known, and whenever it is made known.
     * @param {string} featureName
     * @param {(feature: any) => void} listener
     * @returns {Disposable}
     */
    whenProvided(featureName, listener) {
      const subscription = provided.event((each) => each.name === featureName && listener(each.feature));
      if (features.has(featureName)) {
        listener(features.get(featureName));
      }
      return subscription;
    },
    /** @param {string} featureName */
    feature: (featureName) => features.get(featureName) ?? null,
  });

  // The page as the tests and the benchmark read it.
  window.lesson = Object.freeze({
    get terminal() {
      return terminal;
    },
    get editor() {
      return features.get('editor') ?? null;
    },
    text: () => terminal.text(),
    settled: () => terminal.settled(),
    state: () => terminal.state,
    firstOutput: () => terminal.firstOutput,
    waits: () => terminal.waits,
    render,
    run: () => run(),
    loadScript,
    copyText,
  });

  // Edit, Trace and Step, each a script of its own loaded when first asked for.
  for (const [id, what, opener] of [['edit', 'editor', 'lessonEditor'], ['trace', 'trace view', 'lessonTrace'], ['step', 'stepping', 'lessonStep']]) {
    const control = /** @type {HTMLButtonElement | null} */ (document.getElementById(id));
    const first = async () => {
      control.removeEventListener('click', first);
      control.disabled = true;
      try {
        await loadScript(control.dataset.script);
        await window[opener].open(lessonPage);
      } catch (error) {
        status.say(`The ${what} cannot start: ${error.message}.`);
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
    const focus = () => {
      if (terminal.running() && (document.activeElement === document.body || document.activeElement === button)) {
        terminal.terminal.focus();
      }
    };
    if (document.readyState === 'complete') {
      focus();
    } else {
      window.addEventListener('load', focus);
    }
    const typed = takeEarlyKeys();
    if (typed !== '') {
      terminal.terminal.input(typed, true);
    }
  }
  takeEarlyKeys();
}

// A Worker begins only once the page's thread is free to load its script
// (WebKit and Chromium alike), so a page whose program starts at once lets
// it begin before making itself: the program then decodes, compiles and
// runs beside the page's own work instead of after it.
const begin = () => (earlyWorker ? setTimeout(start, 0) : start());
if (document.readyState === 'loading') {
  window.addEventListener('DOMContentLoaded', begin);
} else {
  begin();
}
