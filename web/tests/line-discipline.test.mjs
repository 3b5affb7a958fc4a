// @ts-check
// The line discipline of a lesson page's terminal (site/line-discipline.js),
// key by key, as a Linux terminal in canonical mode keeps it: what it echoes,
// the lines it hands to the program's reads, and the key wait's single key.
// The browser tests type into it through each engine's keyboard; the rules
// are held here, one row each.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {LineDiscipline} from '../site/line-discipline.js';

const decoder = new TextDecoder();

// Writes `before` (a program's prompt), types each of `keys` (one input
// each), and gives what was echoed, every line a read takes at once (an
// empty one is the end of input), and, with `key` ('before': a key wait
// asked before the typing; 'after': once it is typed), the key's byte.
function drive({before = '', keys = [], key = null}) {
  let written = '';
  const discipline = new LineDiscipline({write: (text) => (written += text)});
  let interrupted = 0;
  discipline.interrupted = () => ++interrupted;
  discipline.write(before);
  let byte = null;
  const takeKey = () => discipline.readKey((taken) => (byte = taken));
  if (key === 'before') {
    takeKey();
  }
  for (const input of keys) {
    discipline.input(input);
  }
  if (key === 'after') {
    takeKey();
  }
  const lines = [];
  let waiting = false;
  while (!waiting && lines.length < 10) {
    waiting = discipline.readLine((line) => lines.push(decoder.decode(line)));
  }
  return {echo: written.slice(before.length), lines, ...(key ? {key: byte} : {}), ...(interrupted ? {interrupted} : {})};
}

const BS = '\b \b';

// Each: what is done, and what comes of it.
const CASES = {
  'Enter ends the line, echoed as CR LF': [{keys: ['ab\r']}, {echo: 'ab\r\n', lines: ['ab\n']}],
  'keys in one input or many are the same': [{keys: ['a', 'b', '\r']}, {echo: 'ab\r\n', lines: ['ab\n']}],
  'a line not ended yet is not read': [{keys: ['ab']}, {echo: 'ab', lines: []}],
  'two lines typed ahead, read one at a time': [{keys: ['1\r2\r']}, {echo: '1\r\n2\r\n', lines: ['1\n', '2\n']}],
  'Backspace erases the last character and its echo': [{keys: ['35\x7f\r']}, {echo: `35${BS}\r\n`, lines: ['3\n']}],
  'Backspace as ^H too': [{keys: ['35\b\r']}, {echo: `35${BS}\r\n`, lines: ['3\n']}],
  'Backspace on an empty line does nothing': [{keys: ['\x7f\x7fa\r']}, {echo: 'a\r\n', lines: ['a\n']}],
  'Backspace erases a letter of two bytes whole': [{keys: ['aü\x7f\r']}, {echo: `aü${BS}\r\n`, lines: ['a\n']}],
  'Ctrl-U erases the whole line': [{keys: ['abc\x15d\r']}, {echo: `abc${BS.repeat(3)}d\r\n`, lines: ['d\n']}],
  'a tab is echoed as a tab and kept': [{keys: ['a\tb\r']}, {echo: 'a\tb\r\n', lines: ['a\tb\n']}],
  'Backspace after a tab goes back to where it began': [{keys: ['a\t\x7f\r']}, {echo: `a\t${'\b'.repeat(7)}\r\n`, lines: ['a\n']}],
  'where it began counts the prompt before the line': [{before: 'x : ', keys: ['\t\x7f\r']}, {echo: `\t${'\b'.repeat(4)}\r\n`, lines: ['\n']}],
  'and the characters since the tab before it': [{keys: ['\tab\t\x7f\r']}, {echo: `\tab\t${'\b'.repeat(6)}\r\n`, lines: ['\tab\n']}],
  'a control key is echoed as ^X, and Backspace erases both columns': [{keys: ['\x01\x7f\x01\r']}, {echo: `^A${BS}${BS}^A\r\n`, lines: ['\x01\n']}],
  'Ctrl-D on an empty line is the end of input': [{keys: ['\x04']}, {echo: '', lines: ['']}],
  'Ctrl-D mid-line hands over the line so far, with no line end': [{keys: ['12\x04']}, {echo: '12', lines: ['12']}],
  'Ctrl-C echoes ^C, interrupts, and drops the keys after it': [{keys: ['ab\x03cd\r']}, {echo: 'ab^C', lines: [], interrupted: 1}],
  'a line holds 4,095 bytes and its line end; keys past that are echoed, not kept': [
    {keys: ['a'.repeat(4100) + '\r']},
    {echo: 'a'.repeat(4100) + '\r\n', lines: ['a'.repeat(4095) + '\n']},
  ],
  'the key wait takes the first byte of a key, unechoed, and not Enter': [{keys: ['ü'], key: 'before'}, {echo: '', lines: [], key: 0xc3}],
  'the key wait takes a key typed ahead, from the line being typed': [{keys: ['5'], key: 'after'}, {echo: '5', lines: [], key: 0x35}],
  'the key wait takes a key from a line typed ahead, leaving the rest': [{keys: ['ab\r'], key: 'after'}, {echo: 'ab\r\n', lines: ['b\n'], key: 0x61}],
  'the key wait takes Ctrl-C as a key': [{keys: ['\x03'], key: 'before'}, {echo: '', lines: [], key: 3}],
};

describe('the line discipline', () => {
  for (const [title, [given, expected]] of Object.entries(CASES)) {
    test(title, () => {
      assert.deepEqual(drive(given), expected);
    });
  }
});
