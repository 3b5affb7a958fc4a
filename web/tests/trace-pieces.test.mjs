// @ts-check
// Trace's pieces of output (trace-pieces.js), pure, in Node.js with tables:
// the writes of a run made into pieces, the lines that wrote them, and how
// the view names each.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {Pieces, placeKey, placeOf, visible} from '../site/trace-pieces.js';

// A chain written "file:line function", innermost first.
const chain = (...frames) =>
  frames.map((frame) => {
    const [, file, line, name] = frame.match(/^(.*):(\d+) (.*)$/);
    return {file, line: Number(line), function: name};
  });
const SAY = chain('main.cpp:4 say(long)', 'main.cpp:9 __original_main');
const MAIN = chain('main.cpp:12 __original_main');
const DISPLAY = chain('shapes.h:7 Print::display(int)', 'main.cpp:20 __original_main');

function piecesOf(writes) {
  const pieces = new Pieces();
  for (const [text, frames] of writes) {
    pieces.add(text, frames);
  }
  return pieces;
}

describe('writes into pieces', () => {
  const CASES = {
    'writes with one chain: one piece until a line end': [
      [['Alan: ', DISPLAY], ['6', DISPLAY], ['\n', DISPLAY]],
      ['Alan: 6\n'],
    ],
    'a line end ends a piece, even with the same chain after it': [
      [['flood 0\n', SAY], ['flood 1\n', SAY]],
      ['flood 0\n', 'flood 1\n'],
    ],
    'another chain: another piece': [
      [['Enter x: ', MAIN], ['3', SAY]],
      ['Enter x: ', '3'],
    ],
    'the library’s writes (no chain) join as the others do': [
      [['a', []], ['b', []], ['\n', []], ['c', []]],
      ['ab\n', 'c'],
    ],
  };
  for (const [title, [writes, texts]] of Object.entries(CASES)) {
    test(title, () => {
      assert.deepEqual(piecesOf(writes).list.map((piece) => piece.text), texts);
    });
  }
});

describe('the lines that wrote, and what each wrote', () => {
  const WRITES = [
    ['Alan: 6\n', DISPLAY],
    ['flood 0\n', SAY],
    ['flood 1\n', SAY],
    ['again\n', chain('main.cpp:4 say(long)', 'main.cpp:4 say(long)', 'main.cpp:10 __original_main')],
  ];
  /** @type {Record<string, [(pieces: Pieces) => unknown, unknown]>} */
  const CASES = {
    'each line of a chain, the statement and its callers, wrote the piece; a line twice in a chain counts once': [
      (pieces) => Object.fromEntries(pieces.byLine),
      {'shapes.h:7': [0], 'main.cpp:20': [0], 'main.cpp:4': [1, 2, 3], 'main.cpp:9': [1, 2], 'main.cpp:10': [3]},
    ],
    'the lines in the order of their files, then of their numbers': [
      (pieces) => pieces.lines(),
      ['main.cpp:4', 'main.cpp:9', 'main.cpp:10', 'main.cpp:20', 'shapes.h:7'],
    ],
    'a line of a file found by the file’s base name': [(pieces) => [pieces.lineOf('./shapes.h', 7), pieces.lineOf('shapes.h', 8)], ['shapes.h:7', null]],
    'a piece’s label: its number, its text, its statement’s line': [(pieces) => [pieces.label(0), pieces.label(3)], ['1. Alan: 6↵ — shapes.h line 7', '4. again↵ — main.cpp line 4']],
    'a line’s label: how many pieces': [(pieces) => [pieces.lineLabel('main.cpp:4'), pieces.lineLabel('shapes.h:7')], ['main.cpp line 4: 3 pieces', 'shapes.h line 7: 1 piece']],
  };
  for (const [title, [read, expected]] of Object.entries(CASES)) {
    test(title, () => {
      assert.deepEqual(read(piecesOf(WRITES)), expected);
    });
  }
  test('a piece of no line of the lesson', () => {
    assert.equal(piecesOf([['x', []]]).label(0), '1. x — no line of the lesson');
  });
});

describe('a place’s key', () => {
  const PLACES = [
    ['main.cpp', 9],
    ['./dortgen.h', 12],
    ['C:/lessons/main.cpp', 3], // a colon in the file's name
  ];
  for (const [file, line] of PLACES) {
    test(`${file} line ${line}: its key and back`, () => {
      assert.deepEqual(placeOf(placeKey(file, line)), {file, line});
    });
  }
});

describe('a piece’s text as the list shows it', () => {
  const TEXTS = [
    ['a\nb\r\n', 'a↵b↵'],
    ['\tx', '→x'],
    ['\x1b[0m', '·[0m'],
    ['x'.repeat(60), 'x'.repeat(60)],
    ['x'.repeat(61), `${'x'.repeat(59)}…`],
  ];
  for (const [text, shown] of TEXTS) {
    test(JSON.stringify(text), () => {
      assert.equal(visible(text), shown);
    });
  }
});
