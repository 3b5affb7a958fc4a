// @ts-check
// Marks of lines in the editor: Trace's (the lines that wrote the output
// picked: the statement and its callers) and Step's (the line about to run
// and its callers' lines), as line decorations of the file shown, each
// file's marks when it is shown; and a line clicked there, picked. Each
// feature makes its own, plugged into the editor as an extension of each
// file's state, made with the editor's own CodeMirror (editor.codemirror).
import {baseName, sameFile} from './trace-pieces.js';

/** @typedef {import('./messages.js').Disposable} Disposable */
/** @typedef {{file: string, line: number, kind: 'statement' | 'caller'}} Mark */

/**
 * Trace's marks in `editor` (editor.js's), until disposed of; `pick(file,
 * line)` is told of a line clicked.
 * @param {any} editor
 * @param {(file: string, line: number) => void} pick
 * @returns {{mark: (marks: Mark[]) => void} & Disposable}
 */
export function editorMarks(editor, pick) {
  const {Decoration, EditorView, StateEffect, StateField} = editor.codemirror;
  const setMarks = StateEffect.define();
  // One line decoration for each kind of mark, its kind named to the editor,
  // which reads its marks back by it.
  const decorations = {
    statement: Decoration.line({class: 'cm-trace-statement'}),
    caller: Decoration.line({class: 'cm-trace-caller'}),
  };
  for (const [kind, decoration] of Object.entries(decorations)) {
    editor.nameMark(decoration, kind);
  }
  const field = StateField.define({
    create: () => Decoration.none,
    update(marks, transaction) {
      for (const effect of transaction.effects) {
        if (effect.is(setMarks)) {
          const doc = transaction.state.doc;
          const lines = effect.value.filter(({line}) => line >= 1 && line <= doc.lines).sort((a, b) => a.line - b.line);
          return Decoration.set(lines.map(({line, kind}) => decorations[kind].range(doc.line(line).from)));
        }
      }
      return marks.map(transaction.changes);
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  const plugged = editor.addExtension((/** @type {string} */ file) => [
    field,
    EditorView.domEventHandlers({
      click: (event, view) => {
        const at = view.posAtCoords({x: event.clientX, y: event.clientY});
        if (at !== null) {
          pick(file, view.state.doc.lineAt(at).number);
        }
      },
    }),
  ]);
  /** @type {Mark[]} */
  let marks = [];
  const markShown = () => {
    const here = marks.filter((each) => sameFile(each.file, editor.current));
    editor.view.dispatch({effects: setMarks.of(here)});
  };
  const shown = editor.onShow(markShown);
  return {
    // Marks lines ([{file, line, kind}]): the file of the first is shown.
    mark(list) {
      marks = list;
      const file = list[0] && baseName(list[0].file);
      if (file && !sameFile(file, editor.current) && editor.files.includes(file)) {
        editor.show(file);
      } else {
        markShown();
      }
    },
    dispose() {
      shown.dispose();
      plugged.dispose();
    },
  };
}
