// @ts-check
// The lesson pages in each engine the machine has, each figure beside a floor
// measured in the same engine in the same run, pages opened from disk:
//
// - Run: from opening a page with #run to the program's first output,
//   against the floor page (the same page and terminal writing one line);
// - Edit: a warm edit to its first output, and the same edit with one `;`
//   taken out, from Run to its error shown. Their ratio is what running an
//   edit costs beside compiling it, which is each engine's own speed: an
//   engine without JSPI (WebKit, and Chromium with JSPI taken away in the
//   page) against the engines with it;
// - the memory that Edit adds (PSS of all the browser's processes, Linux),
//   at its peak during the first compile and run, and settled after: for
//   the first lesson, the browser's first Edit;
// - Check: a checked task's Check to its verdict after an edit, against the
//   warm edit's Run to its first output (tasks.mjs), and what a Check adds
//   to the settled page's memory at its peak (the first lesson).
//
// A benchmark, not a test: it prints, and passes or fails nothing.
//
//   node bench/engines.mjs [--runs N] [--lessons a,b,...] [--engines chromium,...]
//
// LESSONS_BENCH_LESSONS=a,b,... stands for --lessons (CI measures a few),
// LESSONS_BENCH_RUNS for --runs.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {ENGINES, launch, missingEngine, pageUrl} from '../tests/browser.mjs';
import {LESSONS} from '../tools/lessons.mjs';
import {ROOT} from '../tools/toolchain.mjs';
import {floorPages} from './floor.mjs';
import {editMemory, runUntil} from './edit-memory.mjs';
import {browserPid, sampleWhile, settledPssMb} from './memory.mjs';
import {checkToVerdict} from './tasks.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const RUNS = Number(argument('--runs', process.env.LESSONS_BENCH_RUNS || 3));
const ONLY = argument('--lessons', process.env.LESSONS_BENCH_LESSONS || null)?.split(',') ?? null;
const lessons = LESSONS.filter(({name}) => ONLY === null || ONLY.includes(name));
const WANTED = argument('--engines', null)?.split(',') ?? null;

const GOALS = {first: 1.3, noJspi: 1.5, editMb: 300, check: 1.1};

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const fixed = (value, digits = 0) => (value === null || value === undefined || !Number.isFinite(value) ? '–' : value.toFixed(digits));

// The engines to measure: each engine there is, and Chromium once more with
// JSPI taken away in the page.
const configurations = [];
for (const engine of ENGINES) {
  if (WANTED && !WANTED.includes(engine) && !(engine === 'chromium' && WANTED.includes('chromium-no-jspi'))) {
    continue;
  }
  const missing = missingEngine(engine);
  if (missing) {
    console.log(`${engine}: not measured (${missing})`);
    continue;
  }
  if (!WANTED || WANTED.includes(engine)) {
    configurations.push({label: engine, engine, jspi: engine !== 'webkit'});
  }
  if (engine === 'chromium' && (!WANTED || WANTED.includes('chromium-no-jspi'))) {
    configurations.push({label: 'chromium without JSPI', engine, jspi: false, takeAway: true});
  }
}

async function newTab(browser, configuration) {
  const tab = await browser.newPage();
  if (configuration.takeAway) {
    await tab.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
      delete WebAssembly.promising;
    });
  }
  return tab;
}

// The median of RUNS openings of `url`: ms from its start to the first output.
async function firstOutput(browser, configuration, url) {
  const times = [];
  for (let run = 0; run < RUNS; ++run) {
    const tab = await newTab(browser, configuration);
    try {
      await tab.goto(url);
      await tab.waitForFunction(() => window.lesson && window.lesson.firstOutput() !== null, {polling: 5, timeout: 60000});
      times.push(await tab.evaluate(() => window.lesson.firstOutput()));
    } finally {
      await tab.close();
    }
  }
  return median(times);
}

// The code with the `;` of the first statement in main taken out.
function withoutSemicolon(code) {
  const lines = code.split('\n');
  const main = lines.findIndex((line) => /\bmain\s*\(/.test(line));
  const at = lines.findIndex((line, i) => i > main && /;\s*$/.test(line));
  lines[at] = lines[at].replace(/;\s*$/, '');
  return lines.join('\n');
}

// Edit on a freshly opened page: the memory it adds, the first compile, and
// the medians of warm edits to first output and to an error.
async function editFigures(browser, configuration, {subsystem, name}, pid) {
  const tab = await newTab(browser, configuration);
  try {
    await tab.goto(pageUrl(`lessons/${name}.html`));
    await tab.evaluate(() => localStorage.clear());
    const memory = await editMemory(tab, pid);
    const source = readFileSync(join(ROOT, subsystem, name, 'main.cpp'), 'utf8');
    const warm = [];
    const error = [];
    const checks = [];
    let checkMb = null;
    for (let run = 0; run < RUNS; ++run) {
      const edited = `${source.trimEnd()}\n// edit ${run}\n`;
      await tab.evaluate((code) => window.lesson.editor.set(code), edited);
      await pause();
      warm.push(await runUntil(tab, 'output'));
      await pause();
      const check = await checkToVerdict(tab, run);
      if (check !== null) {
        checks.push(check.verdict);
      }
      await tab.evaluate((code) => window.lesson.editor.set(code), withoutSemicolon(edited));
      error.push(await runUntil(tab, 'error'));
    }
    // Check's memory, in a Check of its own (sampling the processes takes
    // time of the machine's, which a timed Check would share), the page
    // settled first.
    if (pid !== null && checks.length > 0) {
      await tab.evaluate((code) => window.lesson.editor.set(code), `${source.trimEnd()}\n// memory\n`);
      const before = await settledPssMb(pid);
      const {peak} = await sampleWhile(pid, () => checkToVerdict(tab, RUNS), 20);
      checkMb = peak - before;
    }
    return {...memory, warm: median(warm), error: median(error), check: checks.length > 0 ? median(checks) : null, checkMb};
  } finally {
    await tab.close();
  }
}

// A build started at once after another waits for the tools' instances
// that the compiler's Worker makes after each (as pages.mjs says).
const pause = () => new Promise((resolve) => setTimeout(resolve, 300));

const line = (cells) => console.log(`| ${cells.join(' | ')} |`);
const floors = floorPages();
const results = [];
try {
  for (const configuration of configurations) {
    const browser = await launch(configuration.engine);
    try {
      const version = await browser.version();
      const pid = browserPid(browser);
      const rows = [];
      for (const [index, lesson] of lessons.entries()) {
        const first = await firstOutput(browser, configuration, `${pageUrl(`lessons/${lesson.name}.html`)}#run`);
        const floor = await firstOutput(browser, configuration, floors.url(lesson.name));
        // The memory with the first lesson: the browser's first Edit.
        const edit = await editFigures(browser, configuration, lesson, index === 0 ? pid : null);
        rows.push({name: lesson.name, first, floor, ...edit});
        process.stderr.write(`${configuration.label}: ${lesson.name} `);
      }
      process.stderr.write('\n');
      results.push({configuration, version, rows});
    } finally {
      await browser.close();
    }
  }
} finally {
  floors.remove();
}

for (const {configuration, version, rows} of results) {
  console.log(`\n${configuration.label} (${version}${configuration.jspi ? ', JSPI' : ', no JSPI: an edit runs again from its start at each read'}), median of ${RUNS}\n`);
  line(['lesson', 'Run: first output (ms)', 'floor page (ms)', 'first / floor', 'first compile (ms)', 'edit to output (ms)', 'edit to error (ms)', 'output / error', 'Check to verdict (ms)', 'Check / edit', 'Edit adds at peak (MB)', 'settled (MB)', 'Check adds at peak (MB)']);
  line(['---', '---:', '---:', '---:', '---:', '---:', '---:', '---:', '---:', '---:', '---:', '---:', '---:']);
  for (const row of rows) {
    line([
      `\`${row.name}\``,
      fixed(row.first),
      fixed(row.floor),
      fixed(row.first / row.floor, 2),
      fixed(row.firstCompile),
      fixed(row.warm),
      fixed(row.error),
      fixed(row.warm / row.error, 2),
      fixed(row.check),
      fixed(row.check / row.warm, 2),
      fixed(row.peakMb),
      fixed(row.settledMb),
      fixed(row.checkMb),
    ]);
  }
  const worst = (values) => Math.max(...values.filter(Number.isFinite));
  console.log(`\nworst first output / floor page ${fixed(worst(rows.map((row) => row.first / row.floor)), 2)} (goal at most ${GOALS.first}); most that Edit adds at its peak ${fixed(worst(rows.map((row) => row.peakMb)))} MB (goal at most ${GOALS.editMb}); worst Check to verdict / warm edit ${fixed(worst(rows.map((row) => row.check / row.warm)), 2)} (goal at most ${GOALS.check})`);
}

// An engine without JSPI against those with it, lesson by lesson: the ratio
// of edit-to-output to edit-to-error, over the JSPI engines' mean.
const withJspi = results.filter((result) => result.configuration.jspi);
const withoutJspi = results.filter((result) => !result.configuration.jspi);
if (withJspi.length > 0 && withoutJspi.length > 0) {
  console.log(`\nwithout JSPI against with it: (edit to output / edit to error) over the same for ${withJspi.map((r) => r.configuration.label).join(' and ')} (goal at most ${GOALS.noJspi})\n`);
  line(['lesson', ...withoutJspi.map((r) => r.configuration.label)]);
  line(['---', ...withoutJspi.map(() => '---:')]);
  for (const {name} of lessons) {
    const ratioOf = (result) => {
      const row = result.rows.find((r) => r.name === name);
      return row.warm / row.error;
    };
    const floor = withJspi.map(ratioOf).reduce((a, b) => a + b, 0) / withJspi.length;
    line([`\`${name}\``, ...withoutJspi.map((result) => fixed(ratioOf(result) / floor, 2))]);
  }
}
