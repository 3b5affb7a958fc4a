// @ts-check
// A terminal of the tests' own, apart from the page's: what a VT100-like
// terminal `columns` wide shows for `text` (one character a byte, or the
// echo of typed letters), as the lines of its text. The native transcripts
// are read with it, so that the page's own way of making a terminal into
// text (site/terminal-text.js) is not on both sides of a comparison.
//
// It knows what a console program's output and a terminal's echo hold:
// printable characters (each one column), CR, LF (down a line, the column
// kept), Backspace (back a column; from past the last column, as xterm, to
// the one before the last), Tab (to the next stop of eight), and it ignores
// the bell, other control characters and escape sequences. A character past
// the last column wraps to a new row, which the text joins to the one
// before. A cell never written is a space between written ones, and
// nothing at the end of its row; a written space is kept.
export function screenText(text, {columns = 80} = {}) {
  const rows = [{cells: [], wrapped: false}];
  let row = 0;
  let column = 0;
  const characters = [...text];
  for (let i = 0; i < characters.length; ++i) {
    const character = characters[i];
    const code = character.codePointAt(0);
    if (character === '\r') {
      column = 0;
    } else if (character === '\n') {
      row += 1;
      rows[row] ??= {cells: [], wrapped: false};
    } else if (character === '\b') {
      column = Math.max(0, Math.min(column, columns - 1) - 1);
    } else if (character === '\t') {
      column = Math.min(columns - 1, column + 8 - (column % 8));
    } else if (character === '\x1b') {
      // An escape sequence: ESC [ parameters final, or ESC and one more.
      if (characters[i + 1] === '[') {
        i += 2;
        while (i < characters.length && !/[@-~]/.test(characters[i])) {
          ++i;
        }
      } else {
        i += 1;
      }
    } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
      // The bell and the other controls: nothing shown.
    } else {
      if (column >= columns) {
        row += 1;
        rows[row] ??= {cells: [], wrapped: false};
        rows[row].wrapped = true;
        column = 0;
      }
      rows[row].cells[column] = character;
      column += 1;
    }
  }
  const lines = [];
  for (const {cells, wrapped} of rows) {
    const line = Array.from(cells, (cell) => cell ?? ' ').join('');
    if (wrapped && lines.length > 0) {
      lines[lines.length - 1] += line;
    } else {
      lines.push(line);
    }
  }
  while (lines.length > 0 && lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines.join('\n');
}
