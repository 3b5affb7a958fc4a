// @ts-check
// Step's benchmark, each figure beside one measured in the same run, pages
// opened from disk:
//
// - a move of one step, drawn: the page shows each step of a lesson's run in
//   turn (the state rebuilt, the drawing and the list made, the layout and
//   the arrows done), the slowest and the median, against a frame (16 ms), in
//   every engine there is;
// - recording a lesson's whole run with its sample typed ahead, from its
//   start to its end, against the same run traced (Trace's build), in every
//   engine;
// - the record's size, and its steps;
// - with Edit open (Chromium): a warm edit's stepping build to its first
//   step against the same edit's Run to its first output;
// - the memory that Step adds to a lesson page (PSS of all of the browser's
//   processes, memory.mjs), at its peak and after, from pressing Step to the
//   end of the run (Chromium).
//
// A benchmark, not a test: it prints, and passes or fails nothing.
//
//   node bench/step.mjs [--runs N] [--lessons a,b,...] [--engines chromium,firefox,webkit]
import {join} from 'node:path';
import {ENGINES, launch, missingEngine, pageUrl} from '../tests/browser.mjs';
import {browserPid, sampleWhile, settledPssMb} from './memory.mjs';
import {wholeRun as runWhole} from './whole-run.mjs';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {ROOT} from '../tools/toolchain.mjs';

const argument = (/** @type {string} */ name, /** @type {string | null} */ fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const RUNS = Number(argument('--runs', process.env.LESSONS_BENCH_RUNS || '5'));
const ONLY = argument('--lessons', process.env.LESSONS_BENCH_LESSONS || null)?.split(',') ?? null;
const WANTED = argument('--engines', null)?.split(',') ?? null;
const lessons = LESSONS.filter(({name}) => ONLY === null || ONLY.includes(name));
const GOALS = {moveMs: 16, record: 2, stepEdit: 1.5, addsMb: 300};

const median = (/** @type {number[]} */ values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
};
const ms = (/** @type {number | null} */ value) => (value === null || Number.isNaN(value) ? '–' : value.toFixed(value < 10 ? 2 : 0));
const line = (/** @type {string[]} */ cells) => console.log(`| ${cells.join(' | ')} |`);

// Presses Step (or, with `trace`, turns Trace on and presses Run), types the
// keys ahead, and gives the ms from the program's start to its end.
async function wholeRun(tab, keys, trace = false) {
  if ((await tab.evaluate(() => window.lessonTrace?.view?.on === true)) !== trace) {
    await tab.evaluate(() => document.getElementById('trace')?.click());
    await tab.waitForFunction((/** @type {boolean} */ on) => (window.lessonTrace?.view?.on === true) === on, {timeout: 20000}, trace);
  }
  return (await runWhole(tab, keys, trace ? 'run' : 'step')).time;
}

// Step's script loaded (its first press), and that first run stopped: a
// press then starts its run at once, and keys typed ahead reach it.
async function loadStep(tab) {
  await tab.evaluate(() => document.getElementById('step')?.click());
  await tab.waitForFunction(() => window.lessonStep?.stepper?.current, {timeout: 30000});
  await tab.evaluate(() => document.getElementById('stop')?.click());
  await tab.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 10000});
}

// Each step shown in turn: the ms of each move's work (its state rebuilt,
// its drawing, arrows and list made, the layout done), a frame apart.
const moves = (tab) =>
  tab.evaluate(async () => {
    const stepper = window.lessonStep.stepper;
    const times = [];
    for (let i = 0; i < stepper.log.steps.length; i++) {
      // The move's own work: the state, the drawing and the list made, laid
      // out; then a frame passes before the next.
      const start = performance.now();
      stepper.show(i, false);
      void document.body.offsetHeight;
      times.push(performance.now() - start);
      await new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));
    }
    return {times, steps: stepper.log.steps.length, bytes: stepper.log.words.length * 4 + stepper.log.bytes.length};
  });

// One engine: for each lesson, moves, the record, and its run against the
// traced run.
async function engineFigures(engine) {
  const browser = await launch(engine);
  const rows = [];
  try {
    for (const {subsystem, name} of lessons) {
      const keys = sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body);
      const tab = await browser.newPage();
      try {
        await tab.goto(pageUrl(`lessons/${name}.html`));
        await loadStep(tab);
        const stepped = [];
        const traced = [];
        let moved = null;
        for (let run = 0; run < 2 * RUNS; ++run) {
          if (run % 2 === 0) {
            stepped.push(await wholeRun(tab, keys));
            moved ??= await moves(tab);
          } else {
            traced.push(await wholeRun(tab, keys, true));
          }
        }
        const drawn = /** @type {{times: number[], steps: number, bytes: number}} */ (moved);
        rows.push({name, steps: drawn.steps, bytes: drawn.bytes, moveMedian: median(drawn.times), moveWorst: Math.max(...drawn.times), stepped: median(stepped), traced: median(traced)});
        process.stderr.write(`${engine} ${name} `);
      } finally {
        await tab.close();
      }
    }
  } finally {
    await browser.close();
  }
  process.stderr.write('\n');
  return rows;
}

// Chromium, with Edit open: a warm edit's Step to its first step against
// the same edit's Run to its first output.
async function editFigures(name) {
  const browser = await launch('chromium');
  try {
    const tab = await browser.newPage();
    await tab.goto(pageUrl(`lessons/${name}.html`));
    await tab.evaluate(() => localStorage.clear());
    await tab.evaluate(() => document.getElementById('edit')?.click());
    await tab.waitForFunction(() => window.lesson.editor, {timeout: 30000});
    await tab.evaluate(() => window.lesson.editor.compilerReady());
    await loadStep(tab);
    const run = [];
    const step = [];
    for (let n = 0; n < 2 * RUNS + 2; ++n) {
      await tab.evaluate((/** @type {number} */ k) => {
        const editor = window.lesson.editor;
        editor.set(`${editor.text().trimEnd()}\n// edit ${k}\n`);
      }, n);
      await new Promise((resolve) => setTimeout(resolve, 300));
      const took = await tab.evaluate(
        (/** @type {boolean} */ stepping) =>
          new Promise((resolve) => {
            const start = performance.now();
            const done = () => {
              const stepper = window.lessonStep?.stepper;
              const first = stepping ? stepper?.log?.steps.length > 0 && stepper.current !== null : window.lesson.firstOutput() !== null && window.lesson.firstOutput() > start;
              if (first) {
                resolve(performance.now() - start);
              } else {
                setTimeout(done, 2);
              }
            };
            document.getElementById(stepping ? 'step' : 'run')?.click();
            done();
          }),
        n % 2 === 1,
      );
      await tab.evaluate(() => document.getElementById('stop')?.click());
      if (n >= 2) {
        (n % 2 === 1 ? step : run).push(took);
      }
    }
    return {run: median(run), step: median(step)};
  } finally {
    await browser.close();
  }
}

// Chromium: the memory Step adds to a lesson page, from pressing it to the
// end of its run, at its peak and once settled.
async function memoryFigures(name, keys) {
  const browser = await launch('chromium');
  try {
    const pid = browserPid(browser);
    if (pid === null) {
      return null; // no /proc to read
    }
    const tab = await browser.newPage();
    await tab.goto(pageUrl(`lessons/${name}.html`));
    const before = await settledPssMb(pid);
    // (the press that loads Step's script and its build is part of it)
    await tab.evaluate(() => document.getElementById('step')?.click());
    await tab.waitForFunction(() => window.lessonStep?.stepper?.current, {timeout: 30000});
    await tab.evaluate(() => document.getElementById('stop')?.click());
    const {peak} = await sampleWhile(pid, () => wholeRun(tab, keys));
    const after = await settledPssMb(pid);
    return {before, peak: peak - before, after: after - before};
  } finally {
    await browser.close();
  }
}

const engines = ENGINES.filter((engine) => (WANTED === null || WANTED.includes(engine)) && !missingEngine(engine));
const all = [];
for (const engine of engines) {
  all.push({engine, rows: await engineFigures(engine)});
}
for (const {engine, rows} of all) {
  console.log(`\nStep in ${engine}: a move drawn (every step of the run shown in turn), and the run whole with its sample typed ahead, recorded against traced (median of ${RUNS})\n`);
  line(['lesson', 'steps', 'record (bytes)', 'move, median (ms)', 'move, slowest (ms)', 'recorded run (ms)', 'traced run (ms)', 'recorded / traced']);
  line(['---', '---:', '---:', '---:', '---:', '---:', '---:', '---:']);
  for (const row of rows) {
    line([`\`${row.name}\``, String(row.steps), String(row.bytes), ms(row.moveMedian), ms(row.moveWorst), ms(row.stepped), ms(row.traced), (row.stepped / row.traced).toFixed(2)]);
  }
}
const editLesson = lessons.find(({name}) => name === 'swap_calls') ?? lessons[0];
const edit = engines.includes('chromium') ? await editFigures(editLesson.name) : null;
const memory = engines.includes('chromium') ? await memoryFigures(editLesson.name, sampleKeys(editLesson.name, readLesson(join(ROOT, editLesson.subsystem, editLesson.name)).body)) : null;
console.log('');
for (const {engine, rows} of all) {
  console.log(
    `${engine}: slowest move drawn ${ms(Math.max(...rows.map((row) => row.moveWorst)))} ms (goal at most ${GOALS.moveMs}); worst recorded / traced run ${Math.max(...rows.map((row) => row.stepped / row.traced)).toFixed(2)} (goal at most ${GOALS.record})`,
  );
}
if (edit) {
  console.log(`chromium, ${editLesson.name} with Edit open: a warm edit's Step to its first step ${ms(edit.step)} ms, its Run to its first output ${ms(edit.run)} ms: ${(edit.step / edit.run).toFixed(2)} (goal at most ${GOALS.stepEdit})`);
}
if (memory) {
  console.log(`chromium, ${editLesson.name}: Step adds ${ms(memory.peak)} MB at its peak and ${ms(memory.after)} MB after, to a page of ${ms(memory.before)} MB`);
}
