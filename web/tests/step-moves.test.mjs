// @ts-check
// Step's moves (step-moves.js), pure, in Node.js with tables: over three
// runs written by hand, where each move goes from a given step.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import * as moves from '../site/step-moves.js';

// A run written "file:line depth", one step each.
const run = (...steps) =>
  steps.map((step) => {
    const [, file, line, depth] = step.match(/^(.*):(\d+) (\d+)$/);
    return {file, line: Number(line), depth: Number(depth)};
  });

// factorial(3) from main: a recursion three deep, each call's line 5 again
// once the call it made returns.
//   0 main:12  1 main:13 (calls)  2 fact:4  3 fact:5 (calls)  4 fact:4
//   5 fact:5 (calls)  6 fact:4  7 fact:6 (returns 1)  8 fact:5  9 fact:5
//   10 main:13  11 main:14
const RECURSION = run(
  'main.cpp:12 1', 'main.cpp:13 1',
  'main.cpp:4 2', 'main.cpp:5 2',
  'main.cpp:4 3', 'main.cpp:5 3',
  'main.cpp:4 4', 'main.cpp:6 4',
  'main.cpp:5 3', 'main.cpp:5 2',
  'main.cpp:13 1', 'main.cpp:14 1',
);

// main's last line calls a function of another file, in which the run
// ends (it exits): nothing after the call at main's depth.
//   0 main:20  1 main:21 (calls)  2 tools.h:30  3 tools.h:31
const LAST_LINE_CALLS = run('main.cpp:20 1', 'main.cpp:21 1', './tools.h:30 2', './tools.h:31 2');

// One step only.
const ONE = run('main.cpp:3 1');

// Each row: the run, the move, the step it starts from, the line asked for
// (for toLine and backToLine), and the step it must go to.
/** @type {[string, object[], string, number, [string, number] | null, number | null][]} */
const CASES = [
  // The plain moves, and the edges of the run.
  ['next goes one step on', RECURSION, 'next', 3, null, 4],
  ['next stays at the last', RECURSION, 'next', 11, null, 11],
  ['previous goes one step back', RECURSION, 'previous', 4, null, 3],
  ['previous stays at the first', RECURSION, 'previous', 0, null, 0],
  ['into a call is the next step, inside it', RECURSION, 'into', 1, null, 2],
  ['first', RECURSION, 'first', 7, null, 0],
  ['last', RECURSION, 'last', 2, null, 11],
  // Over and back over, with the recursion under them.
  ['over the call in main: its rest of the line, after the whole recursion', RECURSION, 'over', 1, null, 10],
  ['over the outer call of the recursion: back in that call', RECURSION, 'over', 3, null, 9],
  ['over the middle call of the recursion', RECURSION, 'over', 5, null, 8],
  ['over from the deepest call\'s last line: out into its caller', RECURSION, 'over', 7, null, 8],
  ['over a line that calls nothing: the next line', RECURSION, 'over', 0, null, 1],
  ['back over the recursion from main\'s rest of the line', RECURSION, 'backOver', 10, null, 1],
  ['back over inside the outer call', RECURSION, 'backOver', 9, null, 3],
  ['back over from a call\'s first line: the line that called it', RECURSION, 'backOver', 4, null, 3],
  ['back over from the first step stays there', RECURSION, 'backOver', 0, null, 0],
  // Out and back out.
  ['out of the deepest call: the line of the middle call that made it', RECURSION, 'out', 6, null, 8],
  ['out of the outer call: main\'s rest of the line', RECURSION, 'out', 2, null, 10],
  ['out from main: the last step', RECURSION, 'out', 1, null, 11],
  ['back out of the deepest call: the line that called it', RECURSION, 'backOut', 7, null, 5],
  ['back out of the outer call, from after its inner calls', RECURSION, 'backOut', 9, null, 1],
  ['back out from main: the first step', RECURSION, 'backOut', 11, null, 0],
  // A call on the last line of main, the run ending inside it.
  ['over a call on main\'s last line: the last step', LAST_LINE_CALLS, 'over', 1, null, 3],
  ['out of a call the run ends in: the last step', LAST_LINE_CALLS, 'out', 2, null, 3],
  ['back out of it: main\'s last line', LAST_LINE_CALLS, 'backOut', 3, null, 1],
  ['next at the end stays', LAST_LINE_CALLS, 'next', 3, null, 3],
  // To a line, forward and back, wrapping round; a line that never runs.
  ['to a line: the next time it runs', RECURSION, 'toLine', 2, ['main.cpp', 4], 4],
  ['to a line not run again: the first time from the start', RECURSION, 'toLine', 8, ['main.cpp', 4], 2],
  ['to a line run only at this step: this step', RECURSION, 'toLine', 7, ['main.cpp', 6], 7],
  ['to a line by the path the line table gives it', LAST_LINE_CALLS, 'toLine', 0, ['tools.h', 31], 3],
  ['to a line that never runs: none', RECURSION, 'toLine', 3, ['main.cpp', 99], null],
  ['to a line of a file that never runs: none', RECURSION, 'toLine', 3, ['other.cpp', 4], null],
  ['back to a line: the last time it ran', RECURSION, 'backToLine', 9, ['main.cpp', 5], 8],
  ['back to a line not run before: the last time of all', RECURSION, 'backToLine', 1, ['main.cpp', 5], 9],
  ['back to a line that never runs: none', RECURSION, 'backToLine', 5, ['main.cpp', 99], null],
  // A run of one step, and a step outside the run.
  ['over in a run of one step', ONE, 'over', 0, null, 0],
  ['back out in a run of one step', ONE, 'backOut', 0, null, 0],
  ['a step past the end counts as the last', RECURSION, 'previous', 40, null, 10],
  ['no steps: every move stays at 0', [], 'next', 0, null, 0],
];

describe('the moves over a recorded run', () => {
  for (const [title, steps, move, from, place, to] of CASES) {
    test(title, () => {
      const got = place === null ? moves[move](steps, from) : moves[move](steps, from, ...place);
      assert.equal(got, to);
    });
  }
});

test('the moves the view offers are the module\'s own', () => {
  assert.deepEqual(Object.keys(moves.MOVES), ['first', 'backOut', 'backOver', 'previous', 'next', 'over', 'into', 'out', 'last']);
  for (const [name, move] of Object.entries(moves.MOVES)) {
    assert.equal(move, moves[name]);
  }
});
