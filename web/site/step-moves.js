// @ts-check
// Step's moves over a recorded run: from the step shown, which step a
// button or a key goes to. A step is a line of the lesson's own code about
// to run, with how deep the calls are there (main is 1, a function main
// calls 2, and so on). Pure: the steps in, an index out; the view
// (step-view.js) draws the step it is given.
//
// Every move stays inside the run: past the last step it stays at the last,
// before the first at the first.

import {sameFile} from './trace-pieces.js';

/** @typedef {{file: string, line: number, depth: number}} StepPlace */

/**
 * `i` kept inside the steps (0 when there are none).
 * @param {StepPlace[]} steps
 * @param {number} i
 */
const inside = (steps, i) => Math.max(0, Math.min(steps.length - 1, Math.trunc(i) || 0));

/** The first step (0, with steps or none). @param {StepPlace[]} steps */
export const first = (steps) => Math.min(0, steps.length);

/** @param {StepPlace[]} steps */
export const last = (steps) => Math.max(0, steps.length - 1);

/** The step after. @param {StepPlace[]} steps @param {number} i */
export const next = (steps, i) => inside(steps, inside(steps, i) + 1);

/** The step before. @param {StepPlace[]} steps @param {number} i */
export const previous = (steps, i) => inside(steps, inside(steps, i) - 1);

/** Into the call the line makes: the very next step, inside it if it calls. */
export const into = next;

/**
 * Over the calls the line makes: the next step no deeper than this one (the
 * next line of this function, or of its caller once it returns); the last
 * step if there is none.
 * @param {StepPlace[]} steps
 * @param {number} i
 */
export function over(steps, i) {
  const from = inside(steps, i);
  for (let j = from + 1; j < steps.length; ++j) {
    if (steps[j].depth <= steps[from].depth) {
      return j;
    }
  }
  return last(steps);
}

/**
 * Back over the calls: the step before no deeper than this one; the first
 * if there is none.
 * @param {StepPlace[]} steps
 * @param {number} i
 */
export function backOver(steps, i) {
  const from = inside(steps, i);
  for (let j = from - 1; j >= 0; --j) {
    if (steps[j].depth <= steps[from].depth) {
      return j;
    }
  }
  return first(steps);
}

/**
 * Out of this call: the first later step in a caller (the rest of the line
 * that called it). From main, or if the run ended inside the call, the last
 * step.
 * @param {StepPlace[]} steps
 * @param {number} i
 */
export function out(steps, i) {
  const from = inside(steps, i);
  for (let j = from + 1; j < steps.length; ++j) {
    if (steps[j].depth < steps[from].depth) {
      return j;
    }
  }
  return last(steps);
}

/**
 * Back out of this call: the caller's step just before the call began (the
 * line that called it). From main, the first step.
 * @param {StepPlace[]} steps
 * @param {number} i
 */
export function backOut(steps, i) {
  const from = inside(steps, i);
  for (let j = from - 1; j >= 0; --j) {
    if (steps[j].depth < steps[from].depth) {
      return j;
    }
  }
  return first(steps);
}

/**
 * The next time `line` of `file` runs after step `i`; if it never runs after
 * it, the first time from the start (which may be `i` itself). null if the
 * line never runs.
 * @param {StepPlace[]} steps
 * @param {number} i
 * @param {string} file
 * @param {number} line
 * @returns {number | null}
 */
export function toLine(steps, i, file, line) {
  const from = inside(steps, i);
  const at = (/** @type {number} */ j) => steps[j].line === line && sameFile(steps[j].file, file);
  for (let j = from + 1; j < steps.length; ++j) {
    if (at(j)) {
      return j;
    }
  }
  for (let j = 0; j <= from && j < steps.length; ++j) {
    if (at(j)) {
      return j;
    }
  }
  return null;
}

/**
 * The last time `line` of `file` ran before step `i`; if it never ran before
 * it, the last time of all (which may be `i` itself). null if the line never
 * runs.
 * @param {StepPlace[]} steps
 * @param {number} i
 * @param {string} file
 * @param {number} line
 * @returns {number | null}
 */
export function backToLine(steps, i, file, line) {
  const from = inside(steps, i);
  const at = (/** @type {number} */ j) => steps[j].line === line && sameFile(steps[j].file, file);
  for (let j = from - 1; j >= 0; --j) {
    if (at(j)) {
      return j;
    }
  }
  for (let j = steps.length - 1; j >= from; --j) {
    if (at(j)) {
      return j;
    }
  }
  return null;
}

// The moves a button or a key makes, by name, for the view.
export const MOVES = {first, backOut, backOver, previous, next, over, into, out, last};
