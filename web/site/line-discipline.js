// @ts-check
// The line discipline of a lesson page's terminal: a console's canonical
// mode, as a Linux terminal keeps it (echo, Backspace, Ctrl-U, Tab, Ctrl-D,
// Ctrl-C, the longest line), and the key wait's single keys on the side.

const LINE_BYTES = 4096; // the longest line a terminal takes, '\n' included

const encoder = new TextEncoder();

const isControl = (code) => code < 0x20 || code === 0x7f;

// Echo of a character while a line is edited: control characters as ^X,
// and a tab as a tab, which the terminal moves to its next tab stop.
function echoOf(character) {
  const code = character.codePointAt(0);
  if (character !== '\t' && isControl(code)) {
    return '^' + String.fromCharCode(code === 0x7f ? 0x3f : code + 0x40);
  }
  return character;
}

// The columns a character's echo takes, a tab's aside: ^X takes two.
const columnsOf = (character) => (isControl(character.codePointAt(0)) ? 2 : 1);

const nextTabStop = (column) => column + 8 - (column % 8);

// The line discipline of a console in canonical mode, with the key wait's
// single keys on the side. Like a Linux terminal's, it counts the column
// that everything written to the terminal leaves the cursor at, so that
// Backspace after a Tab goes back to where the tab began.
export class LineDiscipline {
  constructor(terminal) {
    this.terminal = terminal;
    this.reset();
  }

  reset() {
    this.lines = []; // completed lines, oldest first; an empty one is the end
    this.partial = []; // characters of the line being typed
    this.partialLength = 0; // its length in bytes
    this.lineColumn = 0; // the column its first character was echoed at
    this.column = 0;
    this.lineReader = null;
    this.keyReader = null;
    this.interrupted = null;
  }

  // Writes `text` on the terminal (the program's output one byte a
  // character, or an echo), and follows the column it leaves.
  write(text, done) {
    for (const character of text) {
      switch (character) {
        case '\n':
        case '\r':
          this.column = 0;
          break;
        case '\t':
          this.column = nextTabStop(this.column);
          break;
        case '\b':
          this.column = Math.max(0, this.column - 1);
          break;
        default:
          if (!isControl(character.codePointAt(0))) {
            ++this.column;
          }
      }
    }
    this.terminal.write(text, done);
  }

  takeLine() {
    const line = encoder.encode(this.partial.join(''));
    this.partial = [];
    this.partialLength = 0;
    return line;
  }

  // The first byte typed and not yet read, for the key wait.
  takePendingByte() {
    while (this.lines.length > 0 && this.lines[0].length === 0) {
      this.lines.shift();
    }
    if (this.lines.length > 0) {
      const line = this.lines[0];
      this.lines[0] = line.subarray(1);
      if (this.lines[0].length === 0) {
        this.lines.shift();
      }
      return line[0];
    }
    if (this.partial.length > 0) {
      const bytes = encoder.encode(this.partial.shift());
      this.partialLength -= bytes.length;
      return bytes[0];
    }
    return null;
  }

  // Calls `reader` with the next line (bytes; none at the end of input).
  // Returns whether it had to wait for one.
  readLine(reader) {
    if (this.lines.length > 0) {
      reader(this.lines.shift());
      return false;
    }
    this.lineReader = reader;
    return true;
  }

  readKey(reader) {
    const pending = this.takePendingByte();
    if (pending !== null) {
      reader(pending);
      return false;
    }
    this.keyReader = reader;
    return true;
  }

  deliver() {
    if (this.lineReader !== null && this.lines.length > 0) {
      const reader = this.lineReader;
      this.lineReader = null;
      reader(this.lines.shift());
    }
  }

  // Erases the last `count` characters of the line and their echo. A tab's
  // echo goes back to where the tab began: the columns of what was typed
  // since the tab before it, or since the line began.
  erase(count) {
    for (let i = 0; i < count && this.partial.length > 0; ++i) {
      const character = this.partial.pop();
      this.partialLength -= encoder.encode(character).length;
      if (character === '\t') {
        let columns = 0;
        let afterTab = false;
        for (let j = this.partial.length - 1; j >= 0 && !afterTab; --j) {
          if (this.partial[j] === '\t') {
            afterTab = true;
          } else {
            columns += columnsOf(this.partial[j]);
          }
        }
        if (!afterTab) {
          columns += this.lineColumn;
        }
        this.write('\b'.repeat(8 - (columns % 8)));
      } else {
        this.write('\b \b'.repeat(columnsOf(character)));
      }
    }
  }

  // Keys typed while the program runs.
  input(data) {
    if (data.length === 0) {
      return; // no key, and nothing to add to a line
    }
    if (this.keyReader !== null) {
      const reader = this.keyReader;
      this.keyReader = null;
      reader(encoder.encode(data)[0]); // the whole key is taken, unechoed
      return;
    }
    for (const character of data) {
      switch (character) {
        case '\r':
        case '\n': {
          this.write('\r\n');
          this.partial.push('\n');
          this.lines.push(this.takeLine());
          break;
        }
        case '\x7f':
        case '\b':
          this.erase(1);
          break;
        case '\x15': // Ctrl-U: the whole line
          this.erase(this.partial.length);
          break;
        case '\x04': // Ctrl-D: the end of input, or the line so far
          this.lines.push(this.takeLine());
          break;
        case '\x03': // Ctrl-C
          this.write('^C');
          this.interrupted?.();
          return;
        default: {
          // A line holds LINE_BYTES - 1 bytes and its '\n'. As on a Linux
          // terminal, keys past that are echoed, and not kept.
          if (this.partial.length === 0) {
            this.lineColumn = this.column;
          }
          const bytes = encoder.encode(character).length;
          if (this.partialLength + bytes < LINE_BYTES) {
            this.partial.push(character);
            this.partialLength += bytes;
          }
          this.write(echoOf(character));
        }
      }
    }
    this.deliver();
  }
}
