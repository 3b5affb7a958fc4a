// @ts-check
// A Check's way to its verdict beside the same edit's Run to its first
// output, step by step, in each engine the machine has: the marks the page
// sets as it goes (performance.mark: run:asked, edit:answered, run:started,
// run:first-output, run:ended, run:again, check:pressed, check:verdict),
// on a lesson page opened from disk with Edit open, over warm edits as
// engines.mjs makes them (an edit, Run to its first output, then Check of
// the same code with one more line, a comment, so that it compiles anew).
//
// For Run: pressed to the build's answer, to the program's start, to its
// first output. For Check: the same, then to the run's end, to the run
// again's answer (a value read before it was set), to the verdict. Each is
// the median over the runs; the last columns are the two totals and their
// ratio, as engines.mjs gives it (goal at most 1.1). A benchmark, not a
// test: it prints, and passes or fails nothing.
//
//   node bench/check-path.mjs [--runs N] [--lessons a,b] [--engines chromium,...]
//
// LESSONS_BENCH_LESSONS and LESSONS_BENCH_RUNS stand for --lessons and --runs.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {ENGINES, launch, missingEngine, pageUrl} from '../tests/browser.mjs';
import {LESSONS} from '../tools/lessons.mjs';
import {ROOT} from '../tools/toolchain.mjs';
import {editMemory, runUntil} from './edit-memory.mjs';
import {checkToVerdict} from './tasks.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const RUNS = Number(argument('--runs', process.env.LESSONS_BENCH_RUNS || 7));
const ONLY = argument('--lessons', process.env.LESSONS_BENCH_LESSONS || 'rect_teardown,swap_calls').split(',');
const WANTED = argument('--engines', null)?.split(',') ?? null;
const lessons = LESSONS.filter(({name}) => ONLY.includes(name));

const median = (values) => {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
};
const fixed = (value, digits = 0) => (Number.isFinite(value) ? value.toFixed(digits) : '–');
const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// The page's marks since the last call, by name: the first of each.
const marksOf = (tab) =>
  tab.evaluate(() => {
    const found = {};
    for (const mark of performance.getEntriesByType('mark')) {
      found[mark.name] ??= mark.startTime;
    }
    performance.clearMarks();
    return found;
  });

const STEPS = {
  run: [
    ['build', 'run:asked', 'edit:answered'],
    ['start', 'edit:answered', 'run:started'],
    ['first output', 'run:started', 'run:first-output'],
  ],
  check: [
    ['build', 'check:pressed', 'edit:answered'],
    ['start', 'edit:answered', 'run:started'],
    ['first output', 'run:started', 'run:first-output'],
    ['end', 'run:first-output', 'run:ended'],
    ['run again', 'run:ended', 'run:again'],
    ['verdict', 'run:again', 'check:verdict'],
  ],
};

async function measure(browser, {subsystem, name}) {
  const tab = await browser.newPage();
  try {
    await tab.goto(pageUrl(`lessons/${name}.html`));
    await tab.evaluate(() => localStorage.clear());
    await editMemory(tab, null);
    const source = readFileSync(join(ROOT, subsystem, name, 'main.cpp'), 'utf8');
    /** @type {Record<string, number[]>} */
    const taken = {};
    const keep = (key, value) => (taken[key] ??= []).push(value);
    // One round more than measured: the first warms.
    for (let run = 0; run <= RUNS; ++run) {
      await tab.evaluate((code) => window.lesson.editor.set(code), `${source.trimEnd()}\n// edit ${run}\n`);
      await pause(300);
      await marksOf(tab);
      const warm = await runUntil(tab, 'output');
      const ran = await marksOf(tab);
      await pause(300);
      const check = await checkToVerdict(tab, run);
      if (check === null) {
        return null;
      }
      await pause(300);
      const checked = await marksOf(tab);
      if (run === 0) {
        continue;
      }
      for (const [label, from, to] of STEPS.run) {
        keep(`run ${label}`, ran[to] - ran[from]);
      }
      for (const [label, from, to] of STEPS.check) {
        keep(`check ${label}`, checked[to] - checked[from]);
      }
      keep('run', warm);
      keep('check', check.verdict);
      keep('ratio', check.verdict / warm);
    }
    return Object.fromEntries(Object.entries(taken).map(([key, values]) => [key, median(values)]));
  } finally {
    await tab.close();
  }
}

const line = (cells) => console.log(`| ${cells.join(' | ')} |`);
for (const engine of ENGINES) {
  if (WANTED && !WANTED.includes(engine)) {
    continue;
  }
  const missing = missingEngine(engine);
  if (missing) {
    console.log(`${engine}: not measured (${missing})`);
    continue;
  }
  const browser = await launch(engine);
  try {
    console.log(`\n${engine} (${await browser.version()}), median of ${RUNS} (ms)\n`);
    const columns = [...STEPS.run.map(([label]) => `Run: ${label}`), ...STEPS.check.map(([label]) => `Check: ${label}`)];
    line(['lesson', ...columns, 'Run to first output', 'Check to verdict', 'Check / Run']);
    line(['---', ...columns.map(() => '---:'), '---:', '---:', '---:']);
    for (const lesson of lessons) {
      const row = await measure(browser, lesson);
      if (row === null) {
        continue;
      }
      line([
        `\`${lesson.name}\``,
        ...STEPS.run.map(([label]) => fixed(row[`run ${label}`])),
        ...STEPS.check.map(([label]) => fixed(row[`check ${label}`])),
        fixed(row.run),
        fixed(row.check),
        fixed(row.check / row.run, 2),
      ]);
    }
  } finally {
    await browser.close();
  }
}
