// @ts-check
// What the run again costs (the second run that finds a value read before
// it was set), in Chromium with Edit open, on each lesson: a warm edit's Run
// from its click to its end (what the learner waits for: the run again
// starts only after it), and to the run again's outcome; the lesson's run
// whole with its sample typed ahead, from its start to its end and to that
// outcome. The run again's own time is the difference, in the background.
// It passes or fails nothing.
//
//   LESSONS_SITE=... node bench/again.mjs [--runs N] [--lessons a,b]
import {join} from 'node:path';
import {launch, pageUrl} from '../tests/browser.mjs';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {ROOT} from '../tools/toolchain.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at === -1 ? fallback : process.argv[at + 1];
};
const RUNS = Number(argument('--runs', process.env.LESSONS_BENCH_RUNS || 5));
const ONLY = (argument('--lessons', null) ?? process.env.LESSONS_BENCH_LESSONS ?? null)?.split(',') ?? null;
const lessons = LESSONS.filter(({name}) => ONLY === null || ONLY.includes(name));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => value.toFixed(1);

// Clicks Run with `typed` given to the terminal at once; resolves to the
// times (ms) from the click, or from the program's start (`fromStart`), to
// its end and to the run again's outcome.
function timedRun(tab, typed, fromStart) {
  return tab.evaluate(
    (/** @type {string} */ keys, /** @type {boolean} */ startAtRunning) =>
      new Promise((resolve) => {
        let start = startAtRunning ? null : performance.now();
        let end = null;
        const observer = new MutationObserver(() => {
          const {state, again} = document.body.dataset;
          if (state === 'running' && start === null) {
            start = performance.now();
          }
          if (state === 'ended' && end === null) {
            end = performance.now();
          }
          if (end !== null && again !== undefined) {
            observer.disconnect();
            resolve({end: end - (start ?? NaN), again: performance.now() - (start ?? NaN), differs: again === 'differs'});
          }
        });
        observer.observe(document.body, {attributes: true, attributeFilter: ['data-state', 'data-again']});
        if (start !== null) {
          start = performance.now();
        }
        document.getElementById('run')?.click();
        window.lesson.terminal.discipline.input(keys);
      }),
    typed,
    fromStart,
  );
}

const pause = () => new Promise((resolve) => setTimeout(resolve, 300));

const browser = await launch('chromium');
const rows = [];
try {
  for (const {subsystem, name} of lessons) {
    const keys = sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body).join('');
    const tab = await browser.newPage();
    try {
      await tab.goto(pageUrl(`lessons/${name}.html`));
      await tab.evaluate(() => localStorage.clear());
      await tab.click('#edit');
      await tab.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await tab.evaluate(() => window.lesson.editor.compilerReady());
      await timedRun(tab, keys, false); // the first compile
      const edits = [];
      const wholes = [];
      for (let run = 0; run < RUNS; ++run) {
        await tab.evaluate((n) => {
          const editor = window.lesson.editor;
          editor.set(`${editor.text().trimEnd()}\n// edit ${n}\n`);
        }, run);
        await pause();
        edits.push(await timedRun(tab, keys, false));
        await pause();
        wholes.push(await timedRun(tab, keys, true)); // the same build again: cached, started at once
        await pause();
      }
      rows.push({
        name,
        editEnd: median(edits.map((each) => each.end)),
        editAgain: median(edits.map((each) => each.again)),
        runEnd: median(wholes.map((each) => each.end)),
        runAgain: median(wholes.map((each) => each.again)),
        named: [...edits, ...wholes].some((each) => each.differs),
      });
    } finally {
      await tab.close();
    }
  }
} finally {
  await browser.close();
}

console.log(`\nThe run again, in Chromium with Edit open (median of ${RUNS}): a warm edit's Run from its click to its end and to the run again's outcome, and its run whole from its start, the same; the run again's own time is the difference, after the end\n`);
console.log('| lesson | warm edit to end (ms) | to run again (ms) | run again (ms) | run to end (ms) | to run again (ms) | run again (ms) | named |');
console.log('|---|---|---|---|---|---|---|---|');
for (const row of rows) {
  console.log(`| \`${row.name}\` | ${ms(row.editEnd)} | ${ms(row.editAgain)} | ${ms(row.editAgain - row.editEnd)} | ${ms(row.runEnd)} | ${ms(row.runAgain)} | ${ms(row.runAgain - row.runEnd)} | ${row.named ? 'yes' : 'no'} |`);
}
