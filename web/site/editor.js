// @ts-check
// Edit: the lesson's files in a code editor (CodeMirror), compiled in the
// page by the compiler that built the lesson's own program, and run in the
// same terminal. Loaded only when the learner asks for Edit; the compiler,
// a large download, is loaded then too, while the learner reads the code.
//
// Edits are kept in this browser (localStorage, one entry per lesson) until
// Reset; Download saves the file shown.
import {basicSetup} from 'codemirror';
import {cpp} from '@codemirror/lang-cpp';
import {indentWithTab} from '@codemirror/commands';
import {syntaxHighlighting} from '@codemirror/language';
import {forEachDiagnostic, lintGutter, setDiagnostics} from '@codemirror/lint';
import {Compartment, EditorState, Prec, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, keymap} from '@codemirror/view';
import {classHighlighter} from '@lezer/highlight';
import {fromBase64, payloadText} from './payload.js';
import {toolchain} from './toolchain.js';
import {Emitter} from './events.js';
import {pageHasJspi} from './run.js';
import {AsyncifyPass} from './asyncify-pass.js';
import {openTasks} from './tasks.js';
import {readStored, writeStored} from './kept-edits.js';

/* global COMPILER_ASSETS */

// How long a trees' Worker made ready for the next traced build waits for
// it (Compiler's makeSpare).
const SPARE_KEPT_MS = 3 * 60 * 1000;

// How long after a build the trees' Worker for the next is made, where a
// Check reads them: once the program has started and shown its first
// output (tens of milliseconds after), or a Check's run has ended and been
// run again, not beside them.
const SPARE_AFTER_MS = 250;

// The compiler: its Worker made from the scripts that carry it, loaded once.
class Compiler {
  constructor(page, base, onLoaded) {
    this.page = page;
    this.base = base;
    this.onLoaded = onLoaded;
    this.worker = null;
    this.loadedWorker = null; // the Worker that has loaded the compiler
    this.ready = null;
    this.pending = null;
    this.builds = 0; // the number of the newest build asked for
    this.models = new Map(); // a traced build's id -> what resolves its model
    /** @type {Promise<Uint8Array> | null} binaryen's text (gzip), for the asyncify pass */
    this.binaryen = null;
    this.trees = new Map(); // a traced build's id -> its trees' Worker
    this.spare = null; // the trees' Worker for the next traced build
    this.spareTimer = undefined; // what ends it, unused
    this.spareSoonTimer = undefined; // what makes it, after a build (spareSoon)
    this.modules = null; // the compiler's WebAssembly.Modules, for a trees' Worker
  }

  // The payloads this page loads.
  payloads() {
    return COMPILER_ASSETS.payloads;
  }

  // Whether the compiler is loaded now, ready to compile at once.
  get loaded() {
    return this.worker !== null && this.worker === this.loadedWorker;
  }

  // Loads the compiler's scripts (once) and starts its Worker (again after
  // Stop ended one in the middle of a compile).
  start() {
    this.ready ??= this.load().catch((error) => {
      this.ready = null;
      this.worker?.terminate();
      this.worker = null;
      throw error;
    });
    return this.ready;
  }

  async load() {
    if (!pageHasJspi()) {
      this.loadPass().catch(() => {}); // said when a pass is asked for
    }
    await Promise.all(COMPILER_ASSETS.scripts.map((script) => this.page.loadScript(this.base + script)));
    // The payloads' texts are let go of once handed over (they are tens of
    // MB): a compiler started again (after Stop, or a crash) has their
    // scripts run again.
    const gone = this.payloads().filter((name) => !(name in self.lessonAssets));
    await Promise.all(gone.map((name) => this.page.loadScript(`${this.base}compiler/${name}.js`, {again: true})));
    const assets = self.lessonAssets;
    const url = URL.createObjectURL(new Blob([/** @type {string} */ (assets['compiler-worker'])], {type: 'text/javascript'}));
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    this.worker = worker;
    await new Promise((resolve, reject) => {
      worker.onmessage = ({data}) => {
        if (data.type === 'ready') {
          this.modules = data.modules;
          resolve(undefined);
        } else {
          reject(new Error(`the compiler could not load: ${data.message}`));
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        reject(new Error(`the compiler could not load: ${event.message || 'its Worker failed'}`));
      };
      // Their bytes (gzip) are decoded here and given to the Worker, not
      // copied; their texts let go of.
      const payloads = {};
      for (const name of this.payloads()) {
        payloads[name] = fromBase64(payloadText(self.lessonAssets[name]));
        delete self.lessonAssets[name];
      }
      /** @type {import('./messages.js').CompilerLoad} */
      const message = {type: 'load', assets: payloads};
      worker.postMessage(message, Object.values(payloads).map((bytes) => bytes.buffer));
    });
    worker.onmessage = (/** @type {MessageEvent<import('./messages.js').CompilerToPage>} */ {data}) => this.answer(data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.answer({type: 'crashed', message: event.message || 'its Worker failed', messages: ''});
    };
    this.loadedWorker = worker;
    this.onLoaded();
  }

  // Where the page has no JSPI, the asyncify pass's scripts, loaded once
  // and kept for the page's life (a few MB): its Worker's text (left in
  // lessonAssets) and binaryen's (gzip), each given to every pass's Worker.
  loadPass() {
    this.binaryen ??= (async () => {
      await Promise.all(COMPILER_ASSETS.withoutJspi.map((script) => this.page.loadScript(this.base + script)));
      const payload = self.lessonAssets.binaryen;
      if (payload === undefined) {
        throw new Error('binaryen’s script left nothing');
      }
      const bytes = fromBase64(payloadText(payload));
      delete self.lessonAssets.binaryen;
      return bytes;
    })();
    this.binaryen.catch(() => {
      this.binaryen = null; // loaded again at the next pass
    });
    return this.binaryen;
  }

  // A Worker of its own for the asyncify pass of one program, loading
  // binaryen at once (asyncify-pass.js).
  async pass() {
    const binaryen = await this.loadPass();
    const source = self.lessonAssets['asyncify-worker'];
    if (typeof source !== 'string') {
      throw new Error('the asyncify pass’s script left nothing');
    }
    return new AsyncifyPass(source, binaryen);
  }

  // The trees' Worker for the next traced build, the same script as the
  // compiler's, which reads the build's syntax trees while the compiler
  // builds (compiler-worker.js): each is given one end of a channel, and
  // the compiler gives it what it reads with (some 22 MB) while nothing
  // else runs. Made at a traced build where there is none yet, and again
  // once one has ended, for the next: a learner who checks or traces once
  // does again; ended, with its files, after SPARE_KEPT_MS without one.
  // Each build's is ended once its model has come, or the build has failed
  // or been replaced, and with it what its reading made.
  makeSpare() {
    if (this.spare !== null || !this.modules || !this.loaded) {
      return;
    }
    clearTimeout(this.spareTimer);
    this.spareTimer = setTimeout(() => {
      this.spare?.terminate();
      this.spare = null;
    }, SPARE_KEPT_MS);
    const url = URL.createObjectURL(new Blob([/** @type {string} */ (self.lessonAssets['compiler-worker'])], {type: 'text/javascript'}));
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    const channel = new MessageChannel();
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      if (this.spare === worker) {
        this.spare = null;
      }
      for (const [id, each] of this.trees) {
        if (each === worker) {
          this.trees.delete(id);
          /** @type {import('./messages.js').CompilerTreesLost} */
          const lost = {type: 'trees-lost', id};
          this.worker?.postMessage(lost);
        }
      }
    };
    /** @type {import('./messages.js').CompilerTrees} */
    const trees = {type: 'trees', port: channel.port2, modules: this.modules};
    worker.postMessage(trees, [channel.port2]);
    /** @type {import('./messages.js').CompilerTreesWorker} */
    const given = {type: 'trees-worker', port: channel.port1};
    this.worker.postMessage(given, [channel.port1]);
    this.spare = worker;
  }

  // The next build's trees' Worker, made a moment from now, as a Check's
  // run ends: its making takes the page some milliseconds, which the
  // program about to start, its run again and the verdict are not to wait
  // for. A build begun meanwhile that reads trees makes its own at once
  // (build), and this one is then the next build's.
  spareSoon() {
    clearTimeout(this.spareSoonTimer);
    this.spareSoonTimer = setTimeout(() => this.makeSpare(), SPARE_AFTER_MS);
  }

  // Ends the trees' Workers of build `id`, or of every build before it
  // (`before`).
  endTrees(id, {before = false} = {}) {
    for (const [at, worker] of this.trees) {
      if (before ? at < id : at === id) {
        worker.terminate();
        this.trees.delete(at);
      }
    }
  }

  /** @param {import('./messages.js').CompilerToPage | {type: 'stopped', messages: string}} data */
  answer(data) {
    if ((data.type === 'model' || data.type === 'failed') && this.trees.has(data.id)) {
      this.endTrees(data.id);
      this.spareSoon();
    }
    if (data.type === 'model') {
      this.models.get(data.id)?.(data.model);
      this.models.delete(data.id);
      return;
    }
    if (data.type === 'ready' || (data.type !== 'crashed' && data.type !== 'stopped' && data.id !== this.pending?.id)) {
      return; // said once, at the load; or the answer to a build that Run again has replaced
    }
    const pending = this.pending;
    this.pending = null;
    if (data.type === 'crashed') {
      // A compiler that crashed is not trusted again: a fresh one next time.
      this.forget();
    }
    if (data.type === 'built' && (data.traced || pending?.facts)) {
      // The timeline's model (or a Check's facts) comes after, while the program runs.
      data.model = new Promise((resolve) => this.models.set(data.id, resolve));
    }
    pending?.resolve(data);
  }

  // The Worker is ended: the models it still owed are not coming.
  forget() {
    this.endTrees(Infinity, {before: true});
    this.spare?.terminate();
    this.spare = null;
    this.modules = null; // not held past the Worker that compiled them
    this.worker?.terminate();
    this.worker = null;
    this.ready = null;
    for (const resolve of this.models.values()) {
      resolve(null);
    }
    this.models.clear();
  }

  // Resolves to the Worker's answer for `files`. A build still under way
  // (Run again while it compiles) is answered as stopped, and its result
  // is dropped when it comes.
  async build(files, traced = false, stepped = false, facts = false, warm = false) {
    const id = ++this.builds;
    await this.start();
    if (id !== this.builds) {
      return {type: 'stopped', messages: ''};
    }
    this.pending?.resolve({type: 'stopped', messages: ''});
    this.endTrees(id, {before: true});
    if (traced || facts) {
      // The compiler's Worker takes the one given last for this build.
      this.makeSpare();
      if (this.spare !== null) {
        this.trees.set(id, this.spare);
        this.spare = null;
      }
    }
    return new Promise((resolve) => {
      this.pending = {id, resolve, facts};
      /** @type {import('./messages.js').CompilerBuild} */
      const message = {type: 'build', id, files, traced, stepped, ...(facts ? {facts} : {}), ...(warm ? {warm} : {})};
      this.worker.postMessage(message);
    });
  }

  // Ends a compile at once.
  stop() {
    if (this.pending) {
      this.forget();
      this.answer({type: 'stopped', messages: ''});
    }
  }
}

// Offsets of a file's line and column (1-based, as the compiler counts).
function offsetOf(text, line, column) {
  let at = 0;
  for (let i = 1; i < line; ++i) {
    const next = text.indexOf('\n', at);
    if (next < 0) {
      return text.length;
    }
    at = next + 1;
  }
  const end = text.indexOf('\n', at);
  return Math.min(at + column - 1, end < 0 ? text.length : end);
}

/** @typedef {import('./messages.js').BuildOutcome} BuildOutcome */
/** @typedef {import('./messages.js').Diagnostic} Diagnostic */
/** @typedef {import('./messages.js').Disposable} Disposable */
/** @typedef {import('./run.js').ProgramRun} ProgramRun */

// The status while the compiler loads, and when it is ready.
const LOADING = 'Loading the compiler…';
const READY = 'The compiler is ready: edit the code, then press Run (Ctrl+Enter) to compile and run it.';

async function open(page) {
  const body = document.body;
  const name = body.dataset.lesson;
  const panel = document.getElementById('editor');
  const tabs = panel.querySelector('.files');
  const host = panel.querySelector('.code');
  // The compiler's messages, under the terminal: the run's output and what
  // the compiler said of its code are read together.
  const messages = document.getElementById('messages');
  const mark = document.getElementById('edited');
  const {status} = page;
  const files = JSON.parse(document.getElementById('lesson-files').textContent);
  const stored = readStored(name);
  // The status says while the compiler loads, and when it is ready; or,
  // when Run was pressed meanwhile, that it compiles.
  let building = false;
  const compiler = new Compiler(page, body.dataset.assets, () => {
    if (status.text === LOADING) {
      status.say(building ? 'Compiling…' : READY);
    }
  });

  const texts = new Map(files.map((file) => [file.name, stored[file.name] ?? file.text]));
  const readOnly = new Compartment();
  let current = files[0].name;
  const states = new Map();
  const diagnostics = new Map();
  // The features' extensions (addExtension), each in a compartment of its
  // own, in each file's state.
  /** @type {Array<{compartment: Compartment, make: (file: string) => import('@codemirror/state').Extension}>} */
  const plugins = [];
  /** @type {Emitter<string>} */
  const shows = new Emitter();

  const showEdited = () => {
    const edited = files.some((file) => file.editable && texts.get(file.name) !== file.text);
    // The code in the editor is what Run runs now (the page said on load
    // only that an edit was kept).
    mark.textContent = 'edited';
    mark.removeAttribute('title');
    mark.hidden = !edited;
    for (const button of tabs.querySelectorAll('button')) {
      const file = files.find((each) => each.name === button.dataset.file);
      const changed = file.editable && texts.get(file.name) !== file.text;
      button.querySelector('.changed').textContent = changed ? ' (edited)' : '';
    }
  };

  const save = () => {
    const edits = {};
    for (const file of files) {
      if (file.editable && texts.get(file.name) !== file.text) {
        edits[file.name] = texts.get(file.name);
      }
    }
    writeStored(name, edits);
    showEdited();
  };

  const extensions = (file) => [
    basicSetup,
    // Before the editor's own keys: its Mod-Enter would add a blank line.
    Prec.highest(
      keymap.of([
        indentWithTab,
        {key: 'Mod-Enter', run: () => (page.run(), true)},
        {key: 'Mod-Shift-Enter', run: () => (document.getElementById('stop').click(), true)},
      ]),
    ),
    cpp(),
    // Long lines wrap and the editor is as tall as the code: nothing in it
    // scrolls on its own, on a phone neither.
    EditorView.lineWrapping,
    syntaxHighlighting(classHighlighter),
    lintGutter(),
    readOnly.of(EditorState.readOnly.of(!file.editable)),
    EditorView.contentAttributes.of({'aria-label': `${file.name}${file.editable ? '' : ' (read only)'}`}),
    EditorView.updateListener.of((update) => {
      if (update.docChanged && file.editable) {
        texts.set(file.name, update.state.doc.toString());
        save();
      }
    }),
    ...plugins.map((plugin) => plugin.compartment.of(plugin.make(file.name))),
  ];

  const stateOf = (file) => {
    if (!states.has(file.name)) {
      states.set(file.name, EditorState.create({doc: texts.get(file.name), extensions: extensions(file)}));
    }
    return states.get(file.name);
  };

  const view = new EditorView({state: stateOf(files[0]), parent: host});

  // Changes each file's state by `effects(file)`: the one shown through the
  // view, the others as they are kept.
  const reconfigure = (effects) => {
    for (const [fileName, state] of states) {
      if (fileName === current) {
        view.dispatch({effects: effects(fileName)});
        states.set(fileName, view.state);
      } else {
        states.set(fileName, state.update({effects: effects(fileName)}).state);
      }
    }
  };

  const lint = (fileName) => {
    const file = files.find((each) => each.name === fileName);
    const text = view.state.doc.toString();
    const marks = (diagnostics.get(fileName) ?? []).map((d) => {
      // One character at the compiler's column; at a line's end, the one
      // before it (an expected ';' is reported just past the line).
      const at = offsetOf(text, d.line, d.column);
      const lineEnd = text.indexOf('\n', at) === at || at === text.length;
      const from = lineEnd && at > 0 && text[at - 1] !== '\n' ? at - 1 : at;
      return {from, to: Math.min(text.length, from + 1), severity: d.severity, message: d.message};
    });
    view.dispatch(setDiagnostics(view.state, file ? marks : []));
  };

  const show = (fileName) => {
    states.set(current, view.state);
    current = fileName;
    view.setState(stateOf(files.find((file) => file.name === fileName)));
    for (const button of tabs.querySelectorAll('button')) {
      button.setAttribute('aria-pressed', String(button.dataset.file === fileName));
    }
    lint(fileName);
    shows.fire(fileName);
  };

  tabs.replaceChildren(
    ...files.map((file) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.file = file.name;
      button.setAttribute('aria-pressed', String(file.name === current));
      button.append(file.name, Object.assign(document.createElement('span'), {className: 'changed'}));
      if (!file.editable) {
        button.append(Object.assign(document.createElement('span'), {className: 'locked', textContent: ' (read only)'}));
      }
      button.addEventListener('click', () => show(file.name));
      return button;
    }),
  );

  panel.querySelector('.reset').addEventListener('click', () => {
    for (const file of files) {
      texts.set(file.name, file.text);
      states.delete(file.name);
    }
    diagnostics.clear();
    messages.textContent = '';
    writeStored(name, {});
    view.setState(stateOf(files.find((file) => file.name === current)));
    showEdited();
    status.say('The lesson’s code is back as it was.');
  });

  panel.querySelector('.download').addEventListener('click', () => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([view.state.doc.toString()], {type: 'text/x-c++src'}));
    link.download = current.split('/').pop();
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });

  // What a build compiles: each editable file's text, by its name.
  const sources = () => {
    states.set(current, view.state);
    return Object.fromEntries(files.filter((file) => file.editable).map((file) => [file.name, texts.get(file.name)]));
  };

  // Compiles what the editor holds (`traced`: Trace's traced build), and
  // says how it went: in the status, the compiler's messages, the marks at
  // their lines, and the terminal when it refused. `run`: the run it is
  // for, whose Stop (or Ctrl-C) stops the compile. `facts`: its syntax
  // trees read whatever classes it has (a Check's facts of the code), the
  // model in the program's `facts` (or its traced build's, when traced).
  let builds = 0;
  // Whether a Check of this lesson reads the syntax trees (tasks.js): the
  // trees' Worker is then made ready a moment after a build, so that the
  // first Check's trees are read beside its compile as the next ones' are,
  // not after it.
  let readsTrees = false;
  // Whether one makes a traced build (a task about the objects): Run's
  // build then has the quick look at the classes made ready (CompilerBuild's
  // `warm`).
  let checksTraced = false;
  /**
   * @param {{traced?: boolean, stepped?: boolean, facts?: boolean, run?: ProgramRun | null}} options
   * @returns {Promise<BuildOutcome>}
   */
  const build = async ({traced = false, stepped = false, facts = false, run = null} = {}) => {
    const compiled = sources();
    status.say(compiler.loaded ? 'Compiling…' : LOADING);
    const turn = ++builds;
    building = true;
    run?.ended.then((end) => {
      if ('stopped' in end && (end.stopped === 'stop' || end.stopped === 'ctrl-c')) {
        compiler.stop();
      }
    });
    const answer = await compiler.build(compiled, traced, stepped && !traced, facts, checksTraced && !traced && !facts).catch((error) => ({type: 'crashed', message: error.message, messages: ''}));
    performance.mark('edit:answered');
    if (turn !== builds) {
      return {kind: 'stopped'}; // Run again asked for a newer build, which says how it went
    }
    building = false;
    diagnostics.clear();
    /** @type {Diagnostic[]} */
    const said = toolchain.parseDiagnostics(answer.messages ?? '');
    for (const d of said) {
      if (!diagnostics.has(d.file)) {
        diagnostics.set(d.file, []);
      }
      diagnostics.get(d.file).push(d);
    }
    lint(current);
    messages.textContent = answer.messages ?? '';
    if (answer.type === 'built') {
      if (readsTrees && !traced && !facts) {
        compiler.spareSoon();
      }
      /** @type {import('./messages.js').Program} */
      const program = {module: await WebAssembly.compile(answer.wasm), lines: answer.lines, warnings: said.filter((d) => d.severity === 'warning')};
      if (!traced && !answer.step && answer.lines && !pageHasJspi()) {
        // Without JSPI the run asks, as it begins, for the same program
        // able to wait in the middle of a call (run.js): made in a Worker
        // of its own, which is ended with the run, if not before.
        const {wasm, lines} = answer;
        /** @type {Promise<AsyncifyPass> | null} */
        let pass = null;
        /** @type {Promise<WebAssembly.Module | null> | null} */
        let made = null;
        program.resumable = () =>
          (made ??= (pass = compiler.pass())
            .then((worker) => worker.asyncify(wasm.slice(), lines))
            .then((done) => {
              if (done.wasm === null) {
                throw new Error(done.message);
              }
              return WebAssembly.compile(done.wasm);
            }));
        run?.ended.then(() => pass?.then((worker) => worker.end(), () => {}));
      }
      if (traced) {
        program.traced = {bytes: answer.wasm, lines: answer.lines, files: new Map(Object.entries(compiled)), edited: true, model: answer.model};
      } else if (facts) {
        program.facts = answer.model ?? null;
      } else if (answer.step) {
        program.stepped = {...answer.step, files: new Map(Object.entries(compiled)), edited: true};
      }
      return {kind: 'built', program};
    }
    if (answer.type === 'failed') {
      const errors = said.filter((d) => d.severity === 'error');
      const first = errors[0];
      page.terminal.note(answer.messages);
      status.say(
        first && toolchain.linkError(first)
          ? toolchain.linkError(first)
          : first
          ? `The compiler found ${errors.length === 1 ? 'an error' : `${errors.length} errors`} (first: ${first.file} line ${first.line}); nothing ran.`
          : 'The compiler refused the program; nothing ran.',
      );
      if (first && first.file !== current && files.some((file) => file.name === first.file)) {
        show(first.file);
      }
      return {kind: 'refused', diagnostics: said, messages: answer.messages, sources: compiled};
    }
    if (answer.type === 'stopped') {
      status.say('Stopped while compiling.');
      return {kind: 'stopped'};
    }
    status.say(`The compiler failed (${answer.message}); nothing ran. Run again to try once more.`);
    return {kind: 'crashed', message: answer.message};
  };

  // While Edit is open, Run runs what the editor holds (built as Trace
  // wants it, when it is on, or for Step, when it asks). A program the
  // compiler warned of has its messages brought into sight once it has
  // ended (the status names the first): scrolled to as little as it takes,
  // the terminal's output in sight too; the focus stays where it is. (A
  // Check's run leaves the page where its verdict is.)
  page.addRunHooks({
    program: () => async (run, request) => {
      const outcome = await build({traced: request.traced, stepped: request.stepped, run});
      if (outcome.kind === 'built' && (outcome.program.warnings?.length ?? 0) > 0) {
        run.ended.then((end) => {
          if (!('abandoned' in end) && !('stopped' in end && end.stopped === 'replaced') && messages.textContent !== '') {
            messages.scrollIntoView({block: 'nearest'});
          }
        });
      }
      return outcome;
    },
  });

  // The kinds of the features' line decorations, by decoration.
  /** @type {WeakMap<object, string>} */
  const markKinds = new WeakMap();

  // The editor as the other features (and the tests) use it.
  const editor = Object.freeze({
    view,
    get current() {
      return current;
    },
    files: files.map((file) => file.name),
    show,
    build,
    text: () => view.state.doc.toString(),
    sources,
    set: (text) => view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: text}}),
    compilerReady: () => compiler.start(),
    // The marks in the file shown: [{line, severity, message}].
    diagnostics: () => {
      const found = [];
      forEachDiagnostic(view.state, (d, from) =>
        found.push({line: view.state.doc.lineAt(from).number, severity: d.severity, message: d.message}),
      );
      return found;
    },
    // The lines the features marked in the file shown: [{line, kind}], from
    // each line decoration a feature gave a kind's name (nameMark).
    marks: () => {
      const found = [];
      for (const source of view.state.facet(EditorView.decorations)) {
        const set = typeof source === 'function' ? source(view) : source;
        set.between(0, view.state.doc.length, (from, to, value) => {
          const kind = markKinds.get(value);
          if (kind !== undefined) {
            found.push({line: view.state.doc.lineAt(from).number, kind});
          }
        });
      }
      return found;
    },
    /**
     * Names the kind of a feature's line decoration, as marks() says it.
     * @param {object} decoration @param {string} kind
     */
    nameMark: (decoration, kind) => void markKinds.set(decoration, kind),
    /**
     * A feature's CodeMirror extension, in every file's state (`make(file)`
     * makes it for the file), until disposed of.
     * @param {import('@codemirror/state').Extension | ((file: string) => import('@codemirror/state').Extension)} extension
     * @returns {Disposable}
     */
    addExtension(extension) {
      const plugin = {compartment: new Compartment(), make: typeof extension === 'function' ? extension : () => extension};
      plugins.push(plugin);
      states.set(current, view.state);
      reconfigure((fileName) => StateEffect.appendConfig.of(plugin.compartment.of(plugin.make(fileName))));
      return {
        dispose: () => {
          if (plugins.includes(plugin)) {
            plugins.splice(plugins.indexOf(plugin), 1);
            states.set(current, view.state);
            reconfigure(() => plugin.compartment.reconfigure([]));
          }
        },
      };
    },
    // A file is shown (its name).
    onShow: shows.event,
    // The editor's own CodeMirror, for a feature's extensions (a second
    // copy of its modules, in a feature's script, would not be the same).
    codemirror: Object.freeze({Decoration, EditorView, StateEffect, StateField}),
  });

  ({readsTrees, checksTraced} = openTasks(page, editor));
  panel.hidden = false;
  body.classList.add('editing');
  document.getElementById('edit').hidden = true;
  showEdited();
  view.focus();
  // The focus is in the editor: so is the learner's eye, on a small screen too.
  view.dom.scrollIntoView({block: 'nearest'});
  status.say(LOADING);
  page.provide('editor', editor);
  compiler.start().catch((error) => {
    status.say(`The compiler cannot start: ${error.message}.`);
  });
}

window.lessonEditor = {open};
