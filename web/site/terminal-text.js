// @ts-check
// A terminal's text: every line, scrollback included, each up to its last
// written cell, and no empty lines at the end. A line the terminal wrapped
// is joined again, so the text does not depend on the terminal's width.
// `terminal` is an xterm.js Terminal, or anything with its buffer's shape.
export function terminalText(terminal) {
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let i = 0; i < buffer.length; ++i) {
    const line = buffer.getLine(i);
    const text = line.translateToString(true);
    if (line.isWrapped && lines.length > 0) {
      lines[lines.length - 1] += text;
    } else {
      lines.push(text);
    }
  }
  while (lines.length > 0 && lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines.join('\n');
}
