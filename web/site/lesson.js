// A lesson page's terminal: the program, built with Emscripten, runs in it as
// on a console. The terminal edits and echoes a line as a console does (Enter
// hands it to the program, Backspace and Ctrl-U edit it, Ctrl-D on an empty
// line is the end of input, Ctrl-C stops the program), and the key wait takes
// one key without echo. Output bytes are shown one byte a character, so the
// program's single byte 0xFC is a ü.
(function () {
  'use strict';

  const COLUMNS = 80;
  const ROWS = 26;
  const SCROLLBACK = 1000;
  const LINE_BYTES = 4096; // as the program's input buffer, '\n' included

  const encoder = new TextEncoder();

  // Echo of a character while a line is edited: control characters as ^X.
  function echoOf(character) {
    const code = character.codePointAt(0);
    if (code < 0x20 || code === 0x7f) {
      return '^' + String.fromCharCode(code === 0x7f ? 0x3f : code + 0x40);
    }
    return character;
  }

  // A terminal's text: every line, scrollback included, each up to its last
  // written cell, and no empty lines at the end.
  function terminalText(terminal) {
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; ++i) {
      lines.push(buffer.getLine(i).translateToString(true));
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') {
      lines.pop();
    }
    return lines.join('\n');
  }

  // The line discipline of a console in canonical mode, with the key wait's
  // single keys on the side.
  class LineDiscipline {
    constructor(terminal, onState) {
      this.terminal = terminal;
      this.onState = onState;
      this.reset();
    }

    reset() {
      this.lines = []; // completed lines, oldest first; an empty one is the end
      this.partial = []; // characters of the line being typed
      this.lineReader = null;
      this.keyReader = null;
      this.interrupted = null;
    }

    partialBytes() {
      return encoder.encode(this.partial.join(''));
    }

    // Everything typed and not yet read, as bytes, for the key wait.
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
        return bytes[0];
      }
      return null;
    }

    readLine() {
      if (this.lines.length > 0) {
        return Promise.resolve(this.lines.shift());
      }
      return new Promise((resolve) => {
        this.lineReader = resolve;
        this.onState('reading');
      });
    }

    readKey() {
      const pending = this.takePendingByte();
      if (pending !== null) {
        return Promise.resolve(pending);
      }
      return new Promise((resolve) => {
        this.keyReader = resolve;
        this.onState('key');
      });
    }

    deliver() {
      if (this.lineReader !== null && this.lines.length > 0) {
        const reader = this.lineReader;
        this.lineReader = null;
        this.onState('running');
        reader(this.lines.shift());
      }
    }

    erase(count) {
      for (let i = 0; i < count && this.partial.length > 0; ++i) {
        const width = echoOf(this.partial.pop()).length;
        this.terminal.write('\b \b'.repeat(width));
      }
    }

    // Keys typed while the program runs.
    input(data) {
      if (this.keyReader !== null) {
        const reader = this.keyReader;
        this.keyReader = null;
        this.onState('running');
        reader(encoder.encode(data)[0]); // the whole key is taken, unechoed
        return;
      }
      for (const character of data) {
        switch (character) {
          case '\r':
          case '\n': {
            this.terminal.write('\r\n');
            const line = encoder.encode(this.partial.join('') + '\n');
            this.partial = [];
            this.lines.push(line);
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
            this.lines.push(this.partialBytes());
            this.partial = [];
            break;
          case '\x03': // Ctrl-C
            this.terminal.write('^C');
            if (this.interrupted !== null) {
              this.interrupted();
            }
            return;
          default: {
            const bytes = encoder.encode(this.partial.join('') + character).length;
            if (bytes < LINE_BYTES) {
              this.partial.push(character);
              this.terminal.write(echoOf(character));
            }
          }
        }
      }
      this.deliver();
    }
  }

  // The page's terminal and the program in it.
  class LessonTerminal {
    constructor(element, status, createProgram) {
      this.createProgram = createProgram;
      this.status = status;
      this.terminal = new Terminal({
        cols: COLUMNS,
        rows: ROWS,
        scrollback: SCROLLBACK,
        convertEol: true, // a console's newline moves to the start of the next line
        cursorBlink: true,
        fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
        fontSize: 15,
        theme: {background: '#1e1f22', foreground: '#e6e6e6'},
      });
      this.terminal.open(element);
      this.discipline = new LineDiscipline(this.terminal, (state) => this.setState(state));
      this.terminal.onData((data) => {
        if (this.state !== 'idle' && this.state !== 'ended') {
          this.discipline.input(data);
        }
      });
      this.output = [];
      this.generation = 0;
      this.firstOutput = null;
      this.setState('idle');
    }

    setState(state) {
      this.state = state;
      document.body.dataset.state = state;
    }

    write(byte) {
      if (byte === null || byte === undefined) {
        return;
      }
      if (this.firstOutput === null) {
        this.firstOutput = performance.now();
      }
      this.output.push(byte & 0xff);
      if (this.output.length === 1) {
        queueMicrotask(() => this.flush());
      }
    }

    flush() {
      if (this.output.length > 0) {
        let text = '';
        for (const byte of this.output) {
          text += String.fromCharCode(byte); // one byte, one character
        }
        this.output = [];
        this.terminal.write(text);
      }
    }

    ended(text) {
      this.flush();
      this.setState('ended');
      this.status.textContent = text;
    }

    async run() {
      const generation = ++this.generation;
      const current = () => generation === this.generation;
      this.output = [];
      this.firstOutput = null;
      this.terminal.reset();
      this.discipline.reset();
      this.discipline.interrupted = () => this.ended('Stopped by Ctrl-C.');
      this.status.textContent = 'Running: type into the terminal as into a console.';
      this.setState('running');
      this.terminal.focus();
      try {
        const program = await this.createProgram({
          noInitialRun: true,
          stdin: () => null,
          stdout: (byte) => current() && this.write(byte),
          stderr: (byte) => current() && this.write(byte),
          print: () => {},
          printErr: (text) => console.error(text),
          consoleReadLine: () => this.discipline.readLine(),
          consoleReadKey: () => this.discipline.readKey(),
          onExit: (code) => {
            if (current()) {
              this.ended('The program ended with exit status ' + code + '.');
            }
          },
        });
        // main, waited for across every pause for the terminal, then exit
        // with its status, as the C runtime does after main returns.
        const status = await program.ccall('main', 'number', ['number', 'number'], [0, 0], {
          async: true,
        });
        if (current()) {
          program._exit(status);
        }
      } catch (error) {
        if (error && error.name === 'ExitStatus') {
          return; // how exit leaves the program: onExit has told the status
        }
        if (current() && this.state !== 'ended') {
          this.ended('The program failed: ' + error);
        }
      }
    }

    text() {
      return terminalText(this.terminal);
    }

    // Resolves once everything written so far is on the terminal.
    settled() {
      this.flush();
      return new Promise((resolve) => this.terminal.write('', resolve));
    }
  }

  // What a terminal of the same size shows for `bytes` (one character a
  // byte): a console's output, typed echo included, made into text.
  function render(bytes) {
    const host = document.createElement('div');
    host.style.position = 'absolute';
    host.style.left = '-10000px';
    document.body.appendChild(host);
    const terminal = new Terminal({cols: COLUMNS, rows: ROWS, scrollback: SCROLLBACK});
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

  window.addEventListener('DOMContentLoaded', () => {
    const element = document.getElementById('terminal');
    const status = document.getElementById('status');
    const button = document.getElementById('run');
    const lesson = new LessonTerminal(element, status, window.createProgram);
    button.addEventListener('click', () => {
      button.textContent = 'Run again';
      lesson.run();
    });
    window.lesson = {
      terminal: lesson,
      text: () => lesson.text(),
      settled: () => lesson.settled(),
      state: () => lesson.state,
      firstOutput: () => lesson.firstOutput,
      render,
    };
    if (location.hash === '#run') {
      button.click();
    }
  });
})();
