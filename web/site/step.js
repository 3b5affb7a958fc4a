// @ts-check
// Step, on a lesson page: the program run once with every step recorded
// (a step is a line of the lesson's own code about to run), then walked
// through forward and back: the line marked in the source, the calls on
// the stack with their variables, pointers as arrows, references as other
// names, the blocks of `new` and what became of them (step-view.js draws
// it, step-state.js rebuilds each step from the run's log, step-moves.js
// says where a move goes).
//
// Loaded when the learner first presses Step; each press then runs the
// stepping build: the lesson's own (programs/NAME.step.js, made with the
// site) or the edited one, which Edit compiles for Step (step-build.js).
// Input is typed in the terminal as in Run. It plugs into the page
// (lesson.js) as any feature does: a Run hook asks for the stepping build
// and listens to the run; it marks lines in the source listing, and in the
// editor through the marks the editor takes from a feature.
import {consoleText} from './console-text.js';
import {disposeAll} from './events.js';
import {decodePayload} from './payload.js';
import {endText} from './run.js';
import {toLine} from './step-moves.js';
import {editorMarks} from './trace-marks.js';
import {StepLog, STOPPED_WHY} from './step-state.js';
import {createStepView} from './step-view.js';

/** @typedef {import('./messages.js').Program} Program */
/** @typedef {import('./messages.js').BuildOutcome} BuildOutcome */
/** @typedef {import('./messages.js').Disposable} Disposable */
/** @typedef {import('./run.js').ProgramRun} ProgramRun */

/** @param {string} tag @param {Record<string, any>} [properties] @param {...(Node | string)} children */
const element = (tag, properties = {}, ...children) => {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
};

// How many pieces of the output before a step are each a link to their step.
const OUTPUT_PIECES = 100;

const sameFile = (/** @type {string} */ a, /** @type {string} */ b) => a.split('/').pop() === b.split('/').pop();

/**
 * A trap said without its place (a stepping build keeps no line table): the
 * place of the last step recorded, the line that ran last, and the
 * learner's call into its file where that is another file (a header's
 * function called from main.cpp), as Run says them. (What the console
 * layer finds as the program ends has no place, in Run neither.)
 * @param {import('./messages.js').End} end
 * @param {StepLog | null | undefined} log
 * @returns {import('./messages.js').End}
 */
function placed(end, log) {
  if (!('trap' in end) || end.file || end.trap === 'replay' || /found as the program ended/.test(end.message) || !log || log.steps.length === 0) {
    return end;
  }
  const state = log.state(log.steps.length - 1, {end: null});
  const name = (/** @type {string} */ file) => file.split('/').pop() ?? '';
  const file = name(state.file);
  const frames = [...state.frames].reverse(); // innermost first
  const out = frames.findIndex((frame) => name(frame.file) !== file);
  const called = out >= 1 ? {function: frames[out - 1].function.replace(/\(.*$/, ''), file: name(frames[out].file), line: frames[out].line} : null;
  return {...end, file, line: state.line, ...(called ? {called} : {})};
}

class Stepper {
  /** @param {any} page @param {HTMLButtonElement} control @param {HTMLElement} section */
  constructor(page, control, section) {
    this.page = page;
    this.control = control;
    this.section = section;
    this.pending = false; // a press of Step is making its run
    /** @type {{module: WebAssembly.Module, plan: any, debug: any} | null} the lesson's own stepping build */
    this.own = null;
    /** @type {StepLog | null} */
    this.log = null;
    /** @type {ProgramRun | null} */
    this.current = null;
    /** @type {Disposable | null} */
    this.listening = null;
    this.index = -1; // the step shown
    this.drawing = false; // a draw of new steps is asked for the next frame
    /** @type {WeakMap<HTMLElement, {padding: number, lineHeight: number, width: number}>} each source listing's geometry */
    this.listings = new WeakMap();
    window.addEventListener('resize', () => (this.listings = new WeakMap()));
    this.following = true; // the newest step is shown as the run goes on
    this.end = null; // how the run ended, in words
    this.output = new Uint8Array(0); // what the program wrote
    this.outputStore = new Uint8Array(0); // its room, grown by doubling
    this.written = 0;
    /** @type {{at: number, step: number, text: string}[]} */
    this.typed = [];
    this.edited = false;
    this.pageFiles = new Map(JSON.parse(document.getElementById('lesson-files')?.textContent ?? '[]').map((/** @type {{name: string, text: string}} */ file) => [file.name, file.text]));
    this.build();
    control.addEventListener('click', () => this.press());
    for (const pre of document.querySelectorAll('.source pre')) {
      pre.addEventListener('click', (event) => this.sourceClicked(/** @type {HTMLElement} */ (pre), /** @type {MouseEvent} */ (event)));
    }
    // The marks in the editor, and a line clicked there, for an edit's run.
    /** @type {ReturnType<typeof editorMarks> | null} */
    this.editorMarks = null;
    page.whenProvided('editor', (/** @type {any} */ editor) => {
      this.editorMarks?.dispose();
      this.editorMarks = editorMarks(editor, (file, line) => this.edited && this.pickLine(file, line));
    });
    page.addRunHooks({
      stepped: () => this.pending,
      program: (/** @type {import('./messages.js').RunRequest} */ request) => (request.stepped && page.feature('editor') === null ? () => this.program() : undefined),
      starting: (/** @type {ProgramRun} */ run, /** @type {Program | null} */ program) => this.starting(run, program),
      // The code as it is now did not build: the run recorded was of the
      // code before, and is shown no more.
      unmade: (/** @type {ProgramRun} */ run, /** @type {BuildOutcome} */ outcome) => {
        if (this.log !== null) {
          this.listening?.dispose();
          this.listening = null;
          this.clear(`${outcome.kind === 'refused' ? 'The compiler refused the code' : 'The code was not built'}, so nothing ran: Step has no run of it to show. Press Step to record it once it builds.`, {hide: true});
        }
      },
    });
  }

  build() {
    this.note = element('p', {className: 'step-note', id: 'step-note'});
    this.note.setAttribute('role', 'status');
    const views = element('div', {className: 'step-views'});
    this.views = views;
    this.outputTitle = element('h3', {id: 'step-output-title', textContent: 'The output up to this step (pick a piece for the step that wrote it)'});
    this.outputText = element('pre', {className: 'step-output', tabIndex: 0});
    this.outputText.setAttribute('role', 'region');
    this.outputText.setAttribute('aria-labelledby', 'step-output-title');
    // A piece of the output picked: the step whose line wrote it.
    this.outputText.addEventListener('click', (event) => {
      const piece = event.target instanceof HTMLElement ? event.target.closest('.step-piece') : null;
      if (piece instanceof HTMLElement) {
        this.show(Number(piece.dataset.step), false);
      }
    });
    this.writes = element('p', {className: 'step-writes'});
    this.section.replaceChildren(
      element('h2', {id: 'step-title', textContent: 'Step: the run, line by line'}),
      this.note,
      views,
      this.outputTitle,
      this.outputText,
      this.writes,
    );
    this.section.setAttribute('aria-labelledby', 'step-title');
    this.view = createStepView(views, {onMove: (/** @type {number} */ index) => this.show(index, false)});
  }

  // Step pressed: a run of the stepping build, from its start.
  press() {
    this.section.hidden = false;
    this.control.setAttribute('aria-pressed', 'true');
    this.pending = true;
    try {
      this.page.run();
    } finally {
      this.pending = false;
    }
  }

  /** The lesson's own stepping build, loaded once. @returns {Promise<BuildOutcome>} */
  async program() {
    if (this.own === null) {
      await this.page.loadScript(this.control.dataset.program);
      const assets = /** @type {any} */ (self).lessonAssets;
      const bytes = await decodePayload(assets.steppingProgram);
      const details = JSON.parse(assets.steppingDetails);
      delete assets.steppingProgram;
      delete assets.steppingDetails;
      this.own = {module: await WebAssembly.compile(bytes), plan: details.plan, debug: details.debug};
    }
    const stepped = {plan: this.own.plan, debug: this.own.debug, files: this.pageFiles, edited: false};
    return {kind: 'built', program: {module: this.own.module, lines: null, stepped}};
  }

  /**
   * A run starts: a stepping build's is recorded; any other ends what Step showed.
   * @param {ProgramRun} run @param {Program | null} program
   */
  starting(run, program) {
    this.listening?.dispose();
    this.listening = null;
    const stepped = program?.stepped;
    if (!stepped) {
      if (this.log !== null) {
        this.clear('Step shows the run it recorded; press Step to record this program from its start.');
      }
      return undefined;
    }
    this.current = run;
    this.log = new StepLog(stepped.plan, stepped.debug);
    this.edited = stepped.edited;
    this.index = -1;
    this.following = true;
    this.end = null;
    this.output = new Uint8Array(0);
    this.outputStore = new Uint8Array(0);
    this.written = 0;
    /** @type {{at: number, step: number, text: string}[]} each line typed: after how many bytes of output, at which step */
    this.typed = [];
    this.say('Recording the run: type its input in the terminal as in Run. Move through the steps with the buttons or the keys below.');
    this.listening = disposeAll([
      run.onSteps((data) => {
        this.log?.add(data.words, data.bytes, data.again);
        if (data.again) {
          this.output = new Uint8Array(0);
          this.written = 0;
        }
        this.update();
      }),
      // What was typed, shown where the terminal showed it (a key wait's
      // key is not echoed, as on a console).
      run.onAnswer((answer) => {
        if (answer.kind === 'line') {
          this.typed.push({at: this.output.length, step: this.log?.steps.length ?? 0, text: new TextDecoder().decode(answer.bytes)});
        }
      }),
      run.onOutput((data) => {
        // Grown by doubling: a program may write a line at a time for long.
        if (this.written + data.bytes.length > this.outputStore.length) {
          const grown = new Uint8Array(Math.max(2 * this.outputStore.length, this.written + data.bytes.length, 4096));
          grown.set(this.outputStore.subarray(0, this.written));
          this.outputStore = grown;
        }
        this.outputStore.set(data.bytes, this.written);
        this.written += data.bytes.length;
        this.output = this.outputStore.subarray(0, this.written);
      }),
    ]);
    run.ended.then((end) => {
      if (this.current !== run || ('stopped' in end && end.stopped === 'replaced')) {
        return;
      }
      const log = this.log;
      this.end = endText(placed(end, log));
      // Stopped by the learner: the steps so far are the run's, and the
      // last of them is where it was stopped (or, past the limit, where
      // the recording stopped while the program ran on).
      const halted = 'stopped' in end && (end.stopped === 'stop' || end.stopped === 'ctrl-c');
      if (log && log.steps.length > 0) {
        const count = `${log.steps.length.toLocaleString('en')} step${log.steps.length === 1 ? '' : 's'}`;
        if (halted) {
          log.halted = true;
          const how = this.end.replace(/\.$/, '');
          this.say(log.stopped ? `${how}. ${log.limitText()}, not recorded, until it was stopped.` : `${how}: ${count} recorded up to then, the last where it was stopped.`);
        } else {
          this.say(`${count} recorded. ${this.end}${log.stopped ? ` The recording stopped before the end: ${STOPPED_WHY[log.stopped]}.` : ''}`);
        }
        this.update();
      } else {
        this.say(`No step of the lesson's code was recorded. ${this.end}`);
      }
    });
    return {step: stepped.plan};
  }

  /** @param {string} text */
  say(text) {
    /** @type {HTMLElement} */ (this.note).textContent = text;
  }

  /** @param {string} text @param {{hide?: boolean}} [options] `hide`: the steps and their output too */
  clear(text, {hide = false} = {}) {
    this.log = null;
    this.current = null;
    this.mark([]);
    this.say(text);
    if (hide) {
      this.shown(false);
    }
  }

  /** Whether the steps and their output are in sight. @param {boolean} shown */
  shown(shown) {
    for (const part of [this.views, this.outputTitle, this.outputText, this.writes]) {
      if (part) {
        part.hidden = !shown;
      }
    }
  }

  // New steps from the run: the newest shown while the learner has not
  // moved, drawn at most once a frame however often the run sends them.
  update() {
    if (this.drawing) {
      return;
    }
    this.drawing = true;
    requestAnimationFrame(() => {
      this.drawing = false;
      const log = this.log;
      if (!log || log.steps.length === 0) {
        return;
      }
      this.view.setSteps(log.outline());
      this.show(this.following ? log.steps.length - 1 : this.index, this.following);
    });
  }

  /** @param {number} index @param {boolean} following */
  show(index, following) {
    const log = this.log;
    if (!log || log.steps.length === 0) {
      return;
    }
    this.shown(true);
    this.following = following || index === log.steps.length - 1;
    this.index = Math.max(0, Math.min(index, log.steps.length - 1));
    const state = log.state(this.index, {end: this.end});
    this.view.show(state, log.outline());
    const callers = state.frames.slice(0, -1).map((frame) => ({file: frame.file, line: frame.line, kind: 'caller'}));
    this.mark([...callers, {file: state.file, line: state.line, kind: 'current'}]);
    this.showOutput(log);
  }

  // The output up to the step shown, as the terminal showed it (with what
  // was typed), each piece a link to the step whose line wrote it; and
  // what the line about to run writes.
  /** @param {StepLog} log */
  showOutput(log) {
    const steps = log.steps;
    const bytes = (/** @type {number} */ from, /** @type {number} */ to) => consoleText(this.output.subarray(from, to));
    // What was typed while step j's line ran.
    const typedAt = (/** @type {number} */ j) => this.typed.filter((each) => each.step === j + 1).map((each) => each.text).join('');
    const first = Math.max(0, this.index - OUTPUT_PIECES);
    let plain = '';
    let at = 0;
    for (const each of this.typed) {
      if (each.step <= first) {
        plain += bytes(at, each.at) + each.text;
        at = each.at;
      }
    }
    plain += bytes(at, steps[first].output);
    const pieces = [];
    for (let j = first; j < this.index; j++) {
      const written = bytes(steps[j].output, steps[j + 1].output) + typedAt(j);
      if (written !== '') {
        const piece = element('span', {className: 'step-piece', textContent: written});
        piece.dataset.step = String(j);
        piece.title = `written at step ${j + 1}, line ${log.plan.probes[steps[j].probe].line}`;
        pieces.push(piece);
      }
    }
    /** @type {HTMLElement} */ (this.outputText).replaceChildren(plain, ...pieces);
    const from = steps[this.index].output;
    const to = this.index + 1 < steps.length ? steps[this.index + 1].output : this.output.length;
    /** @type {HTMLElement} */ (this.writes).textContent = to > from ? `This line writes: ${JSON.stringify(bytes(from, to))}` : '';
  }

  // A line of the source picked with the mouse: the run goes on (or back,
  // from the last step) to that line.
  /** @param {HTMLElement} pre @param {MouseEvent} event */
  sourceClicked(pre, event) {
    const log = this.log;
    if (!log || log.steps.length === 0 || this.edited) {
      return;
    }
    event.preventDefault();
    const code = pre.querySelector('code') ?? pre;
    const lineHeight = parseFloat(getComputedStyle(code).lineHeight);
    const style = getComputedStyle(pre);
    const box = pre.getBoundingClientRect();
    const line = Math.floor((event.clientY - box.top - parseFloat(style.paddingTop) - parseFloat(style.borderTopWidth) + pre.scrollTop) / lineHeight) + 1;
    this.pickLine(pre.getAttribute('aria-label') ?? '', line);
  }

  // A line picked: the next step on it (from the start again after the
  // last), if it ever runs.
  /** @param {string} file @param {number} line */
  pickLine(file, line) {
    const log = this.log;
    if (!log || log.steps.length === 0) {
      return;
    }
    const steps = log.outline().map((step) => ({...step, file: sameFile(step.file, file) ? file : step.file}));
    const to = toLine(steps, this.index, file, line);
    if (to !== null) {
      this.show(to, false);
    } else {
      this.say(`Line ${line} of ${file} never runs in this run.`);
    }
  }

  /** The lines marked in the source listing. @param {{file: string, line: number, kind: string}[]} marks */
  mark(marks) {
    for (const old of document.querySelectorAll('.source .step-mark')) {
      old.remove();
    }
    if (this.edited) {
      // The line about to run first: the editor shows its file.
      const ordered = [...marks.filter((m) => m.kind === 'current'), ...marks.filter((m) => m.kind !== 'current')];
      this.editorMarks?.mark(ordered.map(({file, line, kind}) => ({file, line, kind: kind === 'current' ? 'statement' : 'caller'})));
      return;
    }
    this.editorMarks?.mark([]);
    for (const {file, line, kind} of marks) {
      const pre = [...document.querySelectorAll('.source pre')].find((each) => sameFile(each.getAttribute('aria-label') ?? '', file));
      if (!(pre instanceof HTMLElement)) {
        continue;
      }
      // A listing's geometry, measured once (a move must not wait for styles).
      let geometry = this.listings.get(pre);
      if (!geometry) {
        geometry = {padding: parseFloat(getComputedStyle(pre).paddingTop), lineHeight: parseFloat(getComputedStyle(pre.querySelector('code') ?? pre).lineHeight), width: pre.scrollWidth};
        this.listings.set(pre, geometry);
      }
      const mark = element('span', {className: `step-mark ${kind}`});
      mark.setAttribute('aria-hidden', 'true');
      mark.dataset.line = String(line);
      mark.style.top = `${geometry.padding + (line - 1) * geometry.lineHeight}px`;
      mark.style.height = `${geometry.lineHeight}px`;
      mark.style.width = `${geometry.width}px`;
      pre.append(mark);
    }
  }
}

/** @param {any} page */
async function open(page) {
  const control = /** @type {HTMLButtonElement} */ (document.getElementById('step'));
  const section = /** @type {HTMLElement} */ (document.getElementById('step-view'));
  const stepper = new Stepper(page, control, section);
  /** @type {any} */ (window).lessonStep.stepper = stepper;
  page.provide('step', stepper);
  stepper.press();
}

/** @type {any} */ (window).lessonStep = {open};
