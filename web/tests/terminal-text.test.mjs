// @ts-check
// A terminal's text (site/terminal-text.js), from a buffer of xterm.js's
// shape: every line, scrollback included, each up to its last written cell;
// a wrapped line joined to the one it continues; no empty lines at the end.
// And the tests' own terminal (screen.mjs), which reads the native
// transcripts, on the bytes a console program and a terminal's echo send.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {terminalText} from '../site/terminal-text.js';
import {screenText} from './screen.mjs';

// A buffer's line: its cells ('\0' for one never written) and whether it
// continues the line before. As xterm's, translateToString(true) leaves
// out the cells never written at its end, and shows the others as spaces.
const line = (cells, isWrapped = false) => ({
  isWrapped,
  translateToString(trimRight = false) {
    return (trimRight ? cells.replace(/\0+$/, '') : cells).replace(/\0/g, ' ');
  },
});
const terminal = (lines) => ({buffer: {active: {length: lines.length, getLine: (i) => lines[i]}}});

describe('a terminal’s text', () => {
  // Each: the buffer's lines, and the text.
  const cases = {
    'an empty buffer': [[], ''],
    'a buffer of empty lines': [[line('\0\0\0'), line('\0\0\0')], ''],
    'one line, its unwritten cells left out': [[line('ab\0\0')], 'ab'],
    'a written space at the end is kept': [[line('ab \0')], 'ab '],
    'a cell never written between two written is a space': [[line('a\0\0b\0')], 'a  b'],
    'lines, and the empty ones at the end left out': [[line('a\0'), line('b\0'), line('\0\0'), line('\0\0')], 'a\nb'],
    'an empty line between two is kept': [[line('a\0'), line('\0\0'), line('b\0')], 'a\n\nb'],
    'a wrapped line joined to the one it continues': [[line('abc'), line('def', true), line('g\0\0', true), line('h\0\0')], 'abcdefg\nh'],
    'a first line marked wrapped (its start scrolled away) is a line': [[line('xy\0', true), line('z\0\0')], 'xy\nz'],
    'a wrapped line that is empty so far': [[line('abc'), line('\0\0\0', true)], 'abc'],
  };
  for (const [title, [lines, text]] of Object.entries(cases)) {
    test(title, () => {
      assert.equal(terminalText(terminal(lines)), text);
    });
  }
});

describe('the tests’ own terminal', () => {
  // Each: what is written, and the text (80 columns, unless a third says).
  /** @type {Record<string, [string, string, number?]>} */
  const cases = {
    'CR LF ends a line': ['ab\r\ncd\r\n', 'ab\ncd'],
    'LF alone goes down, the column kept': ['ab\ncd', 'ab\n  cd'],
    'CR goes back, and what follows overwrites': ['abc\rX', 'Xbc'],
    'Backspace, space, Backspace erases with a written space': ['35\b \b\r\n', '3 '],
    'Backspace at the start stays': ['\b\ba', 'a'],
    'a tab goes to the next stop, its cells unwritten': ['a\tb\tc', 'a       b       c'],
    'a tab at the end writes nothing': ['ab\t\r\n', 'ab'],
    'a tab stops at the last column': ['a\t\t', 'a', 20],
    'past the last column a line wraps, and is joined': ['abcdefgh', 'abcdefgh', 5],
    'Backspace past the last column goes to the one before it': ['abcde\bX', 'abcXe', 5],
    'the bell and escape sequences show nothing': ['a\x07b\x1b[2Kc\x1bMd', 'abcd'],
    'controls of the Latin-1 range show nothing; its letters show': ['\xfc\x85y\xe7', 'üyç'],
    'echo of control keys as ^X': ['^C^D', '^C^D'],
    'empty lines at the end are left out, those between kept': ['a\r\n\r\nb\r\n\r\n\r\n', 'a\n\nb'],
  };
  for (const [title, [written, text, columns = 80]] of Object.entries(cases)) {
    test(title, () => {
      assert.equal(screenText(written, {columns}), text);
    });
  }
});
