// @ts-check
// Trace, on a lesson page: each piece of the program's output, in a list
// beside the terminal (or picked with the mouse on the terminal itself),
// and for the piece picked the chain of lines of the lesson's code that
// wrote it (trace.js reads the stacks): the statement, the function it is
// in, and each caller down to main, marked in the source and in the editor.
// A line picked (in the list of lines, or with the mouse in the source)
// shows the output it wrote.
//
// Loaded when the learner first presses Trace; from then on Trace turns on
// and off. While it is on, Run runs the traced build: the lesson's own
// (programs/NAME.trace.js, made with the site) or the edited one, which
// Edit compiles with Trace's flags (toolchain.js). The stacks are read
// only when the view shows them, a batch each frame, so that a flood of
// output keeps the page answering; at most KEPT_WRITES writes are traced.
// Below them, the timeline of the lesson's objects (trace-timeline.js),
// from the same run: the traced build's tracker reports each object.
//
// It plugs into the page (lesson.js) as any feature does: a Run hook asks
// for the traced build and listens to each run of it; its marks and
// clicks in the editor are an extension of the editor's (trace-marks.js);
// its picking on the terminal, an addon of the terminal's (TerminalPicking).
import {ConsoleDecoder} from './console-text.js';
import {disposeAll} from './events.js';
import {decodePayload} from './payload.js';
import {lineTable} from './lines.js';
import {chainOf, traceTables} from './trace.js';
import {editorMarks} from './trace-marks.js';
import {baseName, Pieces, placeOf, sameFile, visible} from './trace-pieces.js';
import {objectsTimeline} from './trace-timeline.js';
import {stacksGivePlaces, withPlaces} from './where-build.js';

/** @typedef {import('./messages.js').Program} Program */
/** @typedef {import('./messages.js').BuildOutcome} BuildOutcome */
/** @typedef {import('./messages.js').Disposable} Disposable */
/** @typedef {import('./run.js').ProgramRun} ProgramRun */

// How many writes of a run are traced; the output past them still shows in
// the terminal, and the view says that it is not traced.
export const KEPT_WRITES = 4000;

// What the view says of a Run whose program was never made, by why.
const NOT_BUILT = {
  refused: 'Nothing ran, so nothing was traced: the code did not compile. Mend what the compiler names, then press Run again.',
  crashed: 'Nothing ran, so nothing was traced: the compiler failed.',
  stopped: 'Nothing ran, so nothing was traced: it was stopped while it compiled.',
};

// The writes are read into pieces every READ_EVERY ms, at most BATCH at a
// time: a list redrawn at every frame of a flood would slow the terminal.
const READ_EVERY = 200;
const BATCH = 1000;


// The name of a function as a learner wrote it: WASI's start calls main as
// __original_main (or __main_argc_argv).
const functionName = (name) => (/^__(original_main|main_argc_argv|main_void)$/.test(name) ? 'main()' : name || 'a function');

const element = (tag, properties = {}, ...children) => {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
};

// Picking a piece of output with the mouse on the terminal, and where each
// write is on it: an addon of the terminal (xterm.js's kind).
class TerminalPicking {
  /** @param {TraceView} view */
  constructor(view) {
    this.view = view;
    this.terminal = null;
    this.clicked = (/** @type {MouseEvent} */ event) => view.terminalClicked(event);
  }

  activate(terminal) {
    this.terminal = terminal;
    terminal.element?.addEventListener('click', this.clicked);
  }

  dispose() {
    this.terminal?.element?.removeEventListener('click', this.clicked);
    this.terminal = null;
  }
}

// The geometry of a source listing (a <pre>, its code in a <code>): the height
// of a line; where its first line starts inside its padding box (`padding`,
// where a mark is placed), and below its outer edge (`top`, the padding and
// the border, where a click is measured from).
function listing(pre) {
  const style = getComputedStyle(pre);
  const padding = parseFloat(style.paddingTop);
  return {
    lineHeight: parseFloat(getComputedStyle(pre.querySelector('code') ?? pre).lineHeight),
    padding,
    top: padding + parseFloat(style.borderTopWidth),
  };
}

class TraceView {
  constructor(page, control, section) {
    this.page = page;
    this.control = control;
    this.section = section;
    this.on = false;
    this.pageFiles = new Map(JSON.parse(document.getElementById('lesson-files').textContent).map((file) => [file.name, file.text]));
    this.own = null; // the lesson's own traced build: {module, bytes}
    /** @type {ProgramRun | null} the run traced now */
    this.current = null;
    /** @type {import('./run.js').ProgramRun | null} the last Run begun while Trace was on */
    this.latest = null;
    /** @type {Disposable | null} its events, subscribed to */
    this.listening = null;
    this.editorMarks = null; // the marks in the editor, once it is open
    this.reset(null, new Map(), false);
    this.build();
    control.addEventListener('click', () => this.toggle());
    // A line of the source picked with the mouse.
    for (const pre of document.querySelectorAll('.source pre')) {
      pre.addEventListener('click', (event) => this.sourceClicked(pre, event));
    }
    // A piece of output picked with the mouse, on the terminal itself.
    this.picking = new TerminalPicking(this);
    page.terminal.loadAddon(this.picking);
    // The editor's marks, and a line clicked there.
    page.whenProvided('editor', (editor) => {
      this.editorMarks?.dispose();
      this.editorMarks = editorMarks(editor, (file, line) => this.on && this.pickSource(file, line));
    });
    // Each Run while Trace is on: the traced build, the lesson's own where
    // the editor does not build one, and its run followed.
    page.addRunHooks({
      traced: () => this.on,
      program: (request) => (request.traced && page.feature('editor') === null ? () => this.program() : undefined),
      begun: (run) => this.begun(run),
      starting: (run, program) => this.starting(run, program),
    });
  }

  // The view's parts, made once.
  build() {
    const s = this.section;
    this.note = element('p', {className: 'trace-note', id: 'trace-note'});
    this.note.setAttribute('role', 'status');
    this.pieces = element('select', {id: 'trace-pieces', size: 10});
    this.pieces.addEventListener('change', () => this.pick(Number(this.pieces.value)));
    this.chain = element('ol', {id: 'trace-chain', className: 'trace-chain'});
    this.lines = element('select', {id: 'trace-lines', size: 6});
    this.lines.addEventListener('change', () => this.pickLine(this.lines.value));
    this.lineOutput = element('ol', {id: 'trace-line-output', className: 'trace-line-output'});
    s.replaceChildren(
      element('h2', {id: 'trace-title', textContent: 'Trace: which line wrote each piece of output'}),
      this.note,
      element(
        'div',
        {className: 'trace-panes'},
        element(
          'div',
          {className: 'trace-pane'},
          element('label', {htmlFor: 'trace-pieces', textContent: 'The output, piece by piece'}),
          this.pieces,
          element('h3', {id: 'trace-chain-title', textContent: 'Written by'}),
          this.chain,
        ),
        element(
          'div',
          {className: 'trace-pane'},
          element('label', {htmlFor: 'trace-lines', textContent: 'The lines that wrote output'}),
          this.lines,
          element('h3', {id: 'trace-line-title', textContent: 'What that line wrote'}),
          this.lineOutput,
        ),
      ),
      // The timeline of the lesson's objects.
      element('div', {className: 'trace-more', id: 'trace-more'}),
    );
    this.timeline = objectsTimeline(s.querySelector('#trace-more'));
    this.section.setAttribute('aria-labelledby', 'trace-title');
  }

  toggle(on = !this.on) {
    this.on = on;
    this.control.setAttribute('aria-pressed', String(on));
    this.section.hidden = !on;
    if (!on) {
      this.reset(null, new Map(), false);
    } else {
      if (this.run === null) {
        this.say(['loading', 'running', 'reading', 'key'].includes(this.page.state()) ? 'Trace is on: press Run again to trace the program from its start.' : 'Trace is on: press Run to trace the program.');
      }
      this.schedule();
    }
  }

  // A new run: its traced module's bytes and its sources ({name: text} or
  // a Map); `edited` when the editor built it; `model`, the lesson's classes
  // as its build found them (trace-build.js). Returns how many writes to
  // trace, for the program's Worker.
  begin(bytes, files, edited = true, model = null, lines = null) {
    this.reset(bytes, files instanceof Map ? files : new Map(Object.entries(files)), edited, lines);
    if (model) {
      this.timeline.begin(model, () => this.readTables());
    }
    this.say('Tracing: pick a piece of the output to see the lines that wrote it, or a line to see what it wrote.');
    return KEPT_WRITES;
  }

  reset(bytes, files, edited, lines = null) {
    this.run = bytes === null ? null : {bytes, files, edited, lines};
    this.decoder = new ConsoleDecoder(); // the pieces' text, as the terminal shows it
    this.timeline?.off();
    this.tables = null; // read from the bytes when first needed
    this.writes = []; // {text, frames}, as the Worker sent them
    this.read = 0; // how many of them are in pieces
    this.model = new Pieces(); // the pieces, and the lines that wrote them
    this.options = []; // the list's option of each piece
    this.untraced = 0; // writes past KEPT_WRITES
    this.anchor = null; // a marker on the terminal's line of the run's first write
    this.noOffsets = false;
    this.scheduled = false;
    this.picked = -1;
    if (this.pieces) {
      this.pieces.replaceChildren();
      this.lines.replaceChildren();
      this.chain.replaceChildren();
      this.lineOutput.replaceChildren();
      this.mark([]);
    }
  }

  /**
   * A run of a program starts: a traced build's is traced. Returns how
   * many writes its Worker is to give their stacks.
   * @param {ProgramRun} run
   * @param {Program | null} program
   */
  starting(run, program) {
    const traced = program?.traced;
    if (!this.on || !traced) {
      return undefined;
    }
    this.listening?.dispose();
    this.current = run;
    this.listening = disposeAll([run.onOutput((data) => this.output(data)), run.onObjects((data) => this.objects(data))]);
    run.ended.then((end) => {
      // Started afresh, it says nothing: the next run is traced anew.
      if (this.current === run && !('stopped' in end && end.stopped === 'replaced')) {
        this.ended({stopped: 'stopped' in end || 'trap' in end});
      }
    });
    return {trace: this.begin(traced.bytes, traced.files, traced.edited, traced.model, traced.lines)};
  }

  /**
   * The lesson's own traced build, loaded once.
   * @returns {Promise<BuildOutcome>}
   */
  async program() {
    if (this.own === null) {
      await this.page.loadScript(this.control.dataset.program);
      const bytes = await decodePayload(self.lessonAssets.tracedProgram);
      const model = JSON.parse(self.lessonAssets.tracedModel);
      delete self.lessonAssets.tracedProgram;
      delete self.lessonAssets.tracedModel;
      // Where the engine's call stacks give no places, the program keeps its
      // own (where-build.js), read with the line table of the build as made.
      const lines = lineTable(bytes);
      const runnable = stacksGivePlaces() ? bytes : withPlaces(bytes, lines);
      this.own = {bytes, lines, model, module: await WebAssembly.compile(runnable)};
    }
    const traced = {bytes: this.own.bytes, lines: this.own.lines, files: this.pageFiles, edited: false, model: this.own.model};
    return {kind: 'built', program: {module: this.own.module, lines: null, traced}};
  }

  // The run's tables (trace.js), read once, when first needed.
  readTables() {
    this.tables ??= traceTables(this.run.bytes, this.run.lines);
    return this.tables;
  }

  // The run has ended: the timeline says what was never destroyed, or
  // (`stopped`: by Stop, or at a fault) still alive when it was stopped.
  ended({stopped = false} = {}) {
    this.timeline.end({stopped});
  }

  // A Run while Trace is on whose program was never made: nothing ran, and
  // the view, emptied, says why.
  begun(run) {
    if (!this.on) {
      return;
    }
    this.latest = run;
    run.ended.then((end) => {
      if (this.latest !== run || !this.on || !('abandoned' in end)) {
        return;
      }
      this.reset(null, new Map(), false);
      this.say(NOT_BUILT[end.abandoned]);
    });
  }

  // A batch of the objects' events from the program's Worker.
  objects(data) {
    if (this.run !== null && this.on) {
      this.timeline.events(data);
    }
  }

  // One output of the program's Worker ({bytes, frames}).
  output(data) {
    if (this.run === null || !this.on) {
      return;
    }
    if (data.frames === undefined) {
      ++this.untraced;
    } else {
      const text = this.decoder.decode(data.bytes);
      const write = {text, frames: data.frames, start: null, end: null, piece: -1};
      this.writes.push(write);
      this.place(write);
    }
    this.schedule();
  }

  // Where a write is on the terminal, from where it starts to where the
  // next begins: the terminal takes the write's bytes just after this (the
  // page shows them once Trace has them), and an empty write after them
  // says where they ended. A place is a row counted from the run's first
  // write, which a marker follows as old lines leave the scrollback, and a
  // column.
  place(write) {
    const terminal = this.picking.terminal;
    if (!terminal) {
      return;
    }
    const here = () => {
      const buffer = terminal.buffer.active;
      this.anchor ??= terminal.registerMarker(0) ?? null;
      if (this.anchor === null || this.anchor.isDisposed) {
        return null;
      }
      return {row: buffer.baseY + buffer.cursorY - this.anchor.line, column: buffer.cursorX};
    };
    terminal.write('', () => (write.start = here()));
    queueMicrotask(() => terminal.write('', () => (write.end = here())));
  }

  // The mouse on the terminal: the piece its cell shows, if the run's
  // traced writes wrote it (not the learner's typing, or a later write).
  terminalClicked(event) {
    const terminal = this.picking.terminal;
    const screen = terminal?.element?.querySelector('.xterm-screen');
    if (!this.on || this.run === null || !screen || this.anchor === null || this.anchor.isDisposed || terminal.hasSelection()) {
      return;
    }
    const box = screen.getBoundingClientRect();
    const row = Math.floor(((event.clientY - box.top) / box.height) * terminal.rows) + terminal.buffer.active.viewportY - this.anchor.line;
    const column = Math.floor(((event.clientX - box.left) / box.width) * terminal.cols);
    const before = (a, b) => a.row < b.row || (a.row === b.row && a.column <= b.column);
    const at = {row, column};
    const write = this.writes.find((each) => each.piece >= 0 && each.start && each.end && before(each.start, at) && !before(each.end, at));
    if (write) {
      this.pieces.value = String(write.piece);
      this.pieces.options[write.piece]?.scrollIntoView({block: 'nearest'});
      this.pick(write.piece);
    }
  }

  say(text) {
    if (this.note.textContent !== text) {
      this.note.textContent = text;
    }
  }

  schedule() {
    if (!this.scheduled && this.on && !this.section.hidden) {
      this.scheduled = true;
      setTimeout(() => {
        this.scheduled = false;
        this.readBatch();
      }, READ_EVERY);
    }
  }

  // Reads the next writes into pieces: consecutive writes with the same
  // chain are one piece, which ends at a line end.
  readBatch() {
    if (this.run === null) {
      return;
    }
    this.readTables();
    const end = Math.min(this.writes.length, this.read + BATCH);
    const options = [];
    const read = end > this.read;
    for (; this.read < end; ++this.read) {
      const write = this.writes[this.read];
      if (write.frames === '') {
        this.noOffsets = true;
      }
      const {index, added} = this.model.add(write.text, chainOf(this.tables, write.frames));
      write.piece = index;
      if (added) {
        const option = element('option', {value: String(index)});
        this.options.push(option);
        options.push(option);
      }
      this.options[index].textContent = this.model.label(index);
    }
    if (options.length > 0) {
      this.pieces.append(...options);
    }
    if (read) {
      this.fillLines();
    }
    this.sayState();
    if (this.read < this.writes.length) {
      this.schedule();
    }
  }

  // The pieces so far, [{text, chain, key}], for the tests.
  get list() {
    return this.model.list;
  }

  sayState() {
    if (this.noOffsets) {
      this.say(
        'This browser gives no places in the program with its call stacks, so Trace cannot show here which line wrote each piece of output (Chromium and Firefox can). The output is listed as it came.',
      );
    } else if (this.untraced > 0) {
      // Said once, in words that do not change while the flood goes on
      // (a screen reader reads each change of the note).
      this.say(`Trace kept the first ${KEPT_WRITES} writes of this run: the output after them is on the terminal, not traced.`);
    }
  }

  // The list of lines that wrote output, in the order of the files, then of
  // their lines.
  fillLines() {
    const chosen = this.lines.value;
    const keys = this.model.lines();
    if (keys.length === this.lines.options.length && [...this.lines.options].every((option, i) => option.value === keys[i])) {
      for (const option of this.lines.options) {
        option.textContent = this.model.lineLabel(option.value);
      }
      return;
    }
    this.lines.replaceChildren(...keys.map((key) => element('option', {value: key, textContent: this.model.lineLabel(key)})));
    this.lines.value = chosen;
  }

  // A line of the run's sources, as the chain shows it.
  sourceLine(file, line) {
    const found = [...this.run.files].find(([name]) => sameFile(name, file));
    return found?.[1].split('\n')[line - 1]?.trim() ?? '';
  }

  // A piece picked: its chain, and the marks.
  pick(index) {
    const piece = this.model.list[index];
    if (!piece) {
      return;
    }
    this.picked = index;
    if (piece.chain.length === 0) {
      this.chain.replaceChildren(element('li', {textContent: 'No line of the lesson: the C++ library or the console layer wrote it.'}));
      this.mark([]);
      return;
    }
    this.chain.replaceChildren(
      ...piece.chain.map((frame, i) => {
        const code = this.sourceLine(frame.file, frame.line);
        return element(
          'li',
          {className: i === 0 ? 'statement' : 'caller'},
          i === 0 ? 'The statement at ' : 'Called at ',
          element('strong', {textContent: `${baseName(frame.file)} line ${frame.line}`}),
          ', in ',
          element('code', {textContent: functionName(frame.function)}),
          ...(code ? [': ', element('code', {className: 'trace-code', textContent: code})] : []),
        );
      }),
    );
    this.mark(piece.chain.map((frame, i) => ({file: frame.file, line: frame.line, kind: i === 0 ? 'statement' : 'caller'})));
  }

  // A line picked: the output it wrote (as the statement or as a caller).
  pickLine(key) {
    const wrote = this.model.byLine.get(key) ?? [];
    this.lineOutput.replaceChildren(
      ...wrote.slice(0, 200).map((index) => element('li', {textContent: `${index + 1}. ${visible(this.model.list[index].text)}`})),
      ...(wrote.length > 200 ? [element('li', {textContent: `and ${wrote.length - 200} more`})] : []),
    );
    const {file, line} = placeOf(key);
    this.mark([{file, line, kind: 'statement'}]);
  }

  // The mouse on a line of the lesson's source: that line, if it wrote.
  sourceClicked(pre, event) {
    if (!this.on || this.run === null) {
      return;
    }
    const file = baseName(pre.getAttribute('aria-label') ?? '');
    const {top, lineHeight} = listing(pre);
    const y = event.clientY - pre.getBoundingClientRect().top - top + pre.scrollTop;
    this.pickSource(file, Math.floor(y / lineHeight) + 1);
  }

  // A line of a file picked (in the source or in the editor): what it
  // wrote, if it wrote.
  pickSource(file, line) {
    const key = this.model.lineOf(file, line);
    if (key) {
      this.lines.value = key;
      this.pickLine(key);
    }
  }

  // Marks lines ([{file, line, kind}]) in the source (the lesson's own
  // program) and in the editor.
  mark(marks) {
    for (const old of document.querySelectorAll('.source .trace-mark')) {
      old.remove();
    }
    this.editorMarks?.mark(this.run?.edited ? marks : []);
    if (this.run?.edited) {
      return;
    }
    for (const {file, line, kind} of marks) {
      const pre = [...document.querySelectorAll('.source pre')].find((each) => sameFile(each.getAttribute('aria-label') ?? '', file));
      if (!pre) {
        continue;
      }
      const {padding, lineHeight} = listing(pre);
      const mark = element('span', {className: `trace-mark ${kind}`});
      mark.setAttribute('aria-hidden', 'true');
      mark.dataset.line = String(line);
      mark.style.top = `${padding + (line - 1) * lineHeight}px`;
      mark.style.height = `${lineHeight}px`;
      mark.style.width = `${pre.scrollWidth}px`;
      pre.append(mark);
    }
  }
}

async function open(page) {
  const control = document.getElementById('trace');
  const section = document.getElementById('trace-view');
  const view = new TraceView(page, control, section);
  view.toggle(true);
  window.lessonTrace.view = view;
}

window.lessonTrace = {open};
