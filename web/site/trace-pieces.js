// @ts-check
// Trace's pieces of output: the writes of a traced run, each with the chain
// of lines that wrote it (trace.js's chainOf), made into the pieces the view
// lists, and the lines of the learner's code that wrote them, each with the
// pieces it wrote (as the statement or as a caller). Pure: no DOM, no
// terminal (trace-view.js draws them).
//
// A place in the learner's code is a file and a line; its key, "file:line",
// is made and read here only (a file's name may hold a colon, its line
// not). A file is known by its base name: the line tables name it as the
// compiler was given it ("./dortgen.h" or "dortgen.h"), the page by its name.

// The key of a line of a file, and back.
export const placeKey = (file, line) => `${file}:${line}`;

export function placeOf(key) {
  const at = key.lastIndexOf(':');
  return {file: key.slice(0, at), line: Number(key.slice(at + 1))};
}

export const baseName = (path) => String(path).split('/').pop();

export const sameFile = (a, b) => baseName(a) === baseName(b);

// A piece's text as the list shows it: one byte a character, as the
// terminal shows it, each line end a ↵, a tab a →, other control characters
// a ·, and long pieces cut.
export const LABEL_CHARACTERS = 60;

export function visible(text) {
  // eslint-disable-next-line no-control-regex -- the control characters are what it replaces
  const shown = text.replace(/\r?\n/g, '↵').replace(/\t/g, '→').replace(/[\x00-\x1f\x7f]/g, '·');
  return shown.length > LABEL_CHARACTERS ? shown.slice(0, LABEL_CHARACTERS - 1) + '…' : shown;
}

// The pieces of one run, in order: {text, chain, key} each. Consecutive
// writes with the same chain are one piece, which ends at a line end.
export class Pieces {
  constructor() {
    this.list = [];
    this.byLine = new Map(); // "file:line" → the pieces that line wrote, in order
  }

  // A write, with its chain ([{file, line, function}], innermost first):
  // the index of the piece it went into, and whether that piece is new.
  add(text, chain) {
    const key = chain.map((frame) => placeKey(frame.file, frame.line)).join(' ');
    const last = this.list[this.list.length - 1];
    if (last && last.key === key && !last.text.endsWith('\n')) {
      last.text += text;
      return {index: this.list.length - 1, added: false};
    }
    this.list.push({text, chain, key});
    const index = this.list.length - 1;
    for (const place of new Set(chain.map((frame) => placeKey(frame.file, frame.line)))) {
      if (!this.byLine.has(place)) {
        this.byLine.set(place, []);
      }
      this.byLine.get(place).push(index);
    }
    return {index, added: true};
  }

  // The lines that wrote, in the order of their files, then of their lines.
  lines() {
    return [...this.byLine.keys()].sort((a, b) => {
      const one = placeOf(a);
      const other = placeOf(b);
      return one.file.localeCompare(other.file) || one.line - other.line;
    });
  }

  // The key of a line of a file (a name as the page has it) if that line
  // wrote, or null.
  lineOf(file, line) {
    return (
      [...this.byLine.keys()].find((key) => {
        const place = placeOf(key);
        return sameFile(place.file, file) && place.line === line;
      }) ?? null
    );
  }

  // A piece as the list names it: its number, its text and where it was
  // written.
  label(index) {
    const piece = this.list[index];
    const where = piece.chain[0] ? `${baseName(piece.chain[0].file)} line ${piece.chain[0].line}` : 'no line of the lesson';
    return `${index + 1}. ${visible(piece.text)} — ${where}`;
  }

  // A line as the list of lines names it.
  lineLabel(key) {
    const {file, line} = placeOf(key);
    const count = this.byLine.get(key)?.length ?? 0;
    return `${baseName(file)} line ${line}: ${count} ${count === 1 ? 'piece' : 'pieces'}`;
  }
}
