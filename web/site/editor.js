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
import {openTasks} from './tasks.js';

/* global COMPILER_ASSETS */

const storageKey = (name) => `lessons.edit.${name}`;

function readStored(name) {
  try {
    return JSON.parse(localStorage.getItem(storageKey(name)) ?? 'null') ?? {};
  } catch {
    return {};
  }
}

function writeStored(name, edits) {
  try {
    if (Object.keys(edits).length === 0) {
      localStorage.removeItem(storageKey(name));
    } else {
      localStorage.setItem(storageKey(name), JSON.stringify(edits));
    }
  } catch {
    // no storage: the edit lasts as long as the page
  }
}

// The compiler: its Worker made from the scripts that carry it, loaded once.
class Compiler {
  constructor(api, base, onLoaded) {
    this.api = api;
    this.base = base;
    this.onLoaded = onLoaded;
    this.worker = null;
    this.loadedWorker = null; // the Worker that has loaded the compiler
    this.ready = null;
    this.pending = null;
    this.builds = 0; // the number of the newest build asked for
    this.models = new Map(); // a traced build's id -> what resolves its model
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
    await Promise.all(COMPILER_ASSETS.scripts.map((script) => this.api.loadScript(this.base + script)));
    // The payloads' texts are let go of once handed over (they are tens of
    // MB): a compiler started again (after Stop, or a crash) has their
    // scripts run again.
    const gone = COMPILER_ASSETS.payloads.filter((name) => !(name in self.lessonAssets));
    await Promise.all(gone.map((name) => this.api.loadScript(`${this.base}compiler/${name}.js`, {again: true})));
    const assets = self.lessonAssets;
    const url = URL.createObjectURL(new Blob([assets['compiler-worker']], {type: 'text/javascript'}));
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    this.worker = worker;
    await new Promise((resolve, reject) => {
      worker.onmessage = ({data}) => {
        if (data.type === 'ready') {
          resolve();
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
      for (const name of COMPILER_ASSETS.payloads) {
        payloads[name] = fromBase64(payloadText(self.lessonAssets[name]));
        delete self.lessonAssets[name];
      }
      worker.postMessage({type: 'load', assets: payloads}, Object.values(payloads).map((bytes) => bytes.buffer));
    });
    worker.onmessage = ({data}) => this.answer(data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.answer({type: 'crashed', message: event.message || 'its Worker failed', messages: ''});
    };
    this.loadedWorker = worker;
    this.onLoaded();
  }

  answer(data) {
    if (data.type === 'model') {
      this.models.get(data.id)?.(data.model);
      this.models.delete(data.id);
      return;
    }
    if (data.type !== 'crashed' && data.type !== 'stopped' && data.id !== this.pending?.id) {
      return; // the answer to a build that Run again has replaced
    }
    const pending = this.pending;
    this.pending = null;
    if (data.type === 'crashed') {
      // A compiler that crashed is not trusted again: a fresh one next time.
      this.forget();
    }
    if (data.type === 'built' && data.traced) {
      // The timeline's model comes after, while the program runs.
      data.model = new Promise((resolve) => this.models.set(data.id, resolve));
    }
    pending?.resolve(data);
  }

  // The Worker is ended: the models it still owed are not coming.
  forget() {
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
  async build(files, traced = false) {
    const id = ++this.builds;
    await this.start();
    if (id !== this.builds) {
      return {type: 'stopped', messages: ''};
    }
    this.pending?.resolve({type: 'stopped', messages: ''});
    return new Promise((resolve) => {
      this.pending = {id, resolve};
      this.worker.postMessage({type: 'build', id, files, traced});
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

// Trace's marks (trace-view.js): the lines that wrote the output picked,
// the statement and its callers, as line decorations of the file's state.
const setTraceMarks = StateEffect.define();
// One line decoration for each kind of mark: the statement that wrote, and its callers.
const traceLine = {
  statement: Decoration.line({class: 'cm-trace-statement'}),
  caller: Decoration.line({class: 'cm-trace-caller'}),
};
const traceMarks = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setTraceMarks)) {
        const doc = transaction.state.doc;
        const lines = effect.value.filter(({line}) => line >= 1 && line <= doc.lines).sort((a, b) => a.line - b.line);
        return Decoration.set(lines.map(({line, kind}) => traceLine[kind].range(doc.line(line).from)));
      }
    }
    return marks.map(transaction.changes);
  },
  provide: (field) => EditorView.decorations.from(field),
});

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

async function open(api) {
  const page = document.body;
  const name = page.dataset.lesson;
  const panel = document.getElementById('editor');
  const tabs = panel.querySelector('.files');
  const host = panel.querySelector('.code');
  const messages = panel.querySelector('.messages');
  const mark = document.getElementById('edited');
  const status = document.getElementById('status');
  const files = JSON.parse(document.getElementById('lesson-files').textContent);
  const stored = readStored(name);
  // The status says while the compiler loads, and when it is ready; or,
  // when Run was pressed meanwhile, that it compiles.
  const LOADING = 'Loading the compiler…';
  let building = false;
  const compiler = new Compiler(api, page.dataset.assets, () => {
    if (status.textContent === LOADING) {
      status.textContent = building ? 'Compiling…' : 'The compiler is ready: edit the code, then press Run (Ctrl+Enter) to compile and run it.';
    }
  });

  const texts = new Map(files.map((file) => [file.name, stored[file.name] ?? file.text]));
  const readOnly = new Compartment();
  let current = files[0].name;
  const states = new Map();
  const diagnostics = new Map();

  const showEdited = () => {
    const edited = files.some((file) => file.editable && texts.get(file.name) !== file.text);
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
        {key: 'Mod-Enter', run: () => (api.run(), true)},
        {key: 'Mod-Shift-Enter', run: () => (document.getElementById('stop').click(), true)},
      ]),
    ),
    cpp(),
    // Long lines wrap and the editor is as tall as the code: nothing in it
    // scrolls on its own, on a phone neither.
    EditorView.lineWrapping,
    syntaxHighlighting(classHighlighter),
    lintGutter(),
    traceMarks,
    readOnly.of(EditorState.readOnly.of(!file.editable)),
    EditorView.contentAttributes.of({'aria-label': `${file.name}${file.editable ? '' : ' (read only)'}`}),
    // With Trace on, a line clicked shows what it wrote (trace-view.js).
    EditorView.domEventHandlers({
      click: (event, editor) => {
        const at = editor.posAtCoords({x: event.clientX, y: event.clientY});
        if (at !== null && api.trace?.on) {
          api.trace.pickSource(file.name, editor.state.doc.lineAt(at).number);
        }
      },
    }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged && file.editable) {
        texts.set(file.name, update.state.doc.toString());
        save();
      }
    }),
  ];

  const stateOf = (file) => {
    if (!states.has(file.name)) {
      states.set(file.name, EditorState.create({doc: texts.get(file.name), extensions: extensions(file)}));
    }
    return states.get(file.name);
  };

  const view = new EditorView({state: stateOf(files[0]), parent: host});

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
    markTraced();
  };

  // Trace's marks: [{file, line, kind}], each in its file when it is shown.
  let traced = [];
  const markTraced = () => {
    const here = traced.filter((mark) => mark.file.split('/').pop() === current.split('/').pop());
    view.dispatch({effects: setTraceMarks.of(here)});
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
    status.textContent = 'The lesson’s code is back as it was.';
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

  // Run, while Edit is open: compile what the editor holds, then run it.
  let builds = 0;
  api.build = async (terminal) => {
    states.set(current, view.state);
    const sources = {};
    for (const file of files) {
      if (file.editable) {
        sources[file.name] = texts.get(file.name);
      }
    }
    if (!compiler.loaded) {
      status.textContent = LOADING;
    }
    const turn = ++builds;
    building = true;
    // With Trace on, its traced build (trace-view.js reads it).
    const traced = api.trace?.on === true;
    const answer = await compiler.build(sources, traced).catch((error) => ({type: 'crashed', message: error.message, messages: ''}));
    if (turn !== builds) {
      return null; // Run again asked for a newer build, which says how it went
    }
    building = false;
    diagnostics.clear();
    for (const d of toolchain.parseDiagnostics(answer.messages ?? '')) {
      if (!diagnostics.has(d.file)) {
        diagnostics.set(d.file, []);
      }
      diagnostics.get(d.file).push(d);
    }
    lint(current);
    messages.textContent = answer.messages ?? '';
    if (answer.type === 'built') {
      const trace = traced ? api.trace.begin(answer.wasm, sources, true, answer.model) : 0;
      return {module: await WebAssembly.compile(answer.wasm), lines: answer.lines, trace};
    }
    if (answer.type === 'failed') {
      const errors = toolchain.parseDiagnostics(answer.messages).filter((d) => d.severity === 'error');
      const first = errors[0];
      terminal.note(answer.messages);
      status.textContent = first
        ? `The compiler found ${errors.length === 1 ? 'an error' : `${errors.length} errors`} (first: ${first.file} line ${first.line}); nothing ran.`
        : 'The compiler refused the program; nothing ran.';
      if (first && first.file !== current && files.some((file) => file.name === first.file)) {
        show(first.file);
      }
      return null;
    }
    if (answer.type === 'stopped') {
      status.textContent = 'Stopped while compiling.';
      return null;
    }
    status.textContent = `The compiler failed (${answer.message}); nothing ran. Run again to try once more.`;
    return null;
  };
  api.stopBuild = () => compiler.stop();
  api.editor = {
    view,
    show,
    markLines: (marks) => {
      traced = marks;
      const file = marks[0]?.file.split('/').pop();
      if (file && file !== current.split('/').pop() && files.some((each) => each.name === file)) {
        show(file);
      } else {
        markTraced();
      }
    },
    // The lines marked in the file shown: [{line, kind}].
    marks: () => {
      const found = [];
      view.state.field(traceMarks).between(0, view.state.doc.length, (from, to, value) => {
        found.push({line: view.state.doc.lineAt(from).number, kind: Object.keys(traceLine).find((kind) => traceLine[kind] === value)});
      });
      return found;
    },
    text: () => view.state.doc.toString(),
    // What a build compiles: each editable file's text, by its name.
    sources: () => Object.fromEntries(files.filter((file) => file.editable).map((file) => [file.name, texts.get(file.name)])),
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
  };

  openTasks(api);
  panel.hidden = false;
  page.classList.add('editing');
  document.getElementById('edit').hidden = true;
  showEdited();
  view.focus();
  // The focus is in the editor: so is the learner's eye, on a small screen too.
  view.dom.scrollIntoView({block: 'nearest'});
  status.textContent = LOADING;
  compiler.start().catch((error) => {
    status.textContent = `The compiler cannot start: ${error.message}.`;
  });
}

window.lessonEditor = {open};
