// @ts-check
// The lesson pages' benchmark, each time beside a floor measured in the same
// run, in headless Chromium, pages opened from disk:
//
// - Run: from opening a page with #run to the program's first output, against
//   a floor page (the same page and terminal writing one line, no program);
// - the program's code (gzip) against a one-line std::cout program built the
//   same way;
// - Edit: the compiler ready after Edit is pressed, the first compile after
//   opening, and a warm edit to its first output, against native g++ -O0
//   compiling and linking the same main.cpp with the console layer's objects;
// - Check: a checked task's Check to its verdict against a warm edit to its
//   first output, the same compile and run (tasks.mjs);
// - what a page loads, and that a page never put into Edit loads none of the
//   compiler;
// - the memory that Edit adds (PSS of all of the browser's processes, see
//   memory.mjs): at its peak, from pressing Edit through the first compile
//   and run, and once it has settled after, against the page before Edit;
// - Trace: a warm traced edit to its first output against the same edit
//   untraced; the edit run whole (its sample typed ahead), traced against
//   untraced; and what Trace costs a write: a program of WRITES writes run
//   traced and untraced, the difference over its writes.
//
// A benchmark, not a test: it prints, and passes or fails nothing.
//
//   node bench/pages.mjs [--runs N] [--lessons a,b,...]
//
// LESSONS_BENCH_RUNS stands for --runs; LESSONS_BENCH_LESSONS=a,b,... limits
// Edit, Trace, Check and memory to those lessons (Run and the code are
// measured for every lesson): CI measures a few.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {gzipSync} from 'node:zlib';
import {launch, pageUrl, SITE} from '../tests/browser.mjs';
import {floorPage} from './floor.mjs';
import {wholeRun} from './whole-run.mjs';
import {checkToVerdict} from './tasks.mjs';
import {sampleWhile, settledPssMb} from './memory.mjs';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {asyncify, makeRunner, readTree, ROOT, toolchain} from '../tools/toolchain.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const RUNS = Number(argument('--runs', process.env.LESSONS_BENCH_RUNS || 5));
const ONLY = argument('--lessons', null)?.split(',') ?? null;
const lessons = LESSONS.filter(({name}) => ONLY === null || ONLY.includes(name));
const NATIVE = resolve(process.env.LESSONS_NATIVE_BUILD ?? join(ROOT, 'build/default'));
const WEB_BUILD = resolve(process.env.LESSONS_WEB_BUILD ?? join(ROOT, 'build/web'));

const GOALS = {first: 1.3, code: 1.25, edit: 0.8, readyMs: 3000, editPeakMb: 300, tracedEdit: 1.5, check: 1.1};
const MEMORY_RUNS = Math.min(RUNS, 3); // each in a browser of its own, some 10 s
// Edit (with Trace and Check) and its memory are measured for the lessons
// LESSONS_BENCH_LESSONS names, where it is set, else for every lesson.
const EDIT_LESSONS = process.env.LESSONS_BENCH_LESSONS ? process.env.LESSONS_BENCH_LESSONS.split(',') : null;
const edited = (name) => EDIT_LESSONS === null || EDIT_LESSONS.includes(name);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const gzipKb = (bytes) => gzipSync(bytes, {level: 9}).length / 1024;
const fileKb = (path) => gzipKb(readFileSync(path));
const ms = (value) => (value === null ? '–' : value.toFixed(0));
const ratio = (value, floor) => (value === null || !floor ? '–' : (value / floor).toFixed(2));

// ---- Run: first output against a floor page ---------------------------------

// Opens a page RUNS times and gives the median of its first output (ms after
// the page started loading), and what it asked for.
async function firstOutput(browser, url) {
  const times = [];
  const requested = new Set();
  for (let run = 0; run < RUNS; ++run) {
    const tab = await browser.newPage();
    tab.on('request', (request) => requested.add(decodeURIComponent(request.url())));
    await tab.goto(url);
    await tab.waitForFunction(() => window.lesson && window.lesson.firstOutput() !== null, {polling: 5});
    times.push(await tab.evaluate(() => window.lesson.firstOutput()));
    await tab.close();
  }
  return {time: median(times), requested};
}

// ---- program code against a one-line program built the same way -----------

async function floorProgramKb() {
  const run = await makeRunner();
  const {default: binaryen} = await import('binaryen');
  const tree = readTree(join(WEB_BUILD, 'console'));
  const files = {'main.cpp': '#include <iostream>\n\nint main() {\n  std::cout << "floor" << std::endl;\n}\n'};
  const wasm = await toolchain.buildProgram(run, tree, files);
  return gzipKb(asyncify(binaryen, wasm, toolchain.SUSPENDING_IMPORTS));
}

// ---- Edit against native g++ -------------------------------------------------

// The console layer's objects of the native build, for g++ to link with.
function nativeConsoleObjects() {
  const folder = join(NATIVE, 'console/CMakeFiles/console.dir');
  return readdirSync(folder)
    .filter((file) => file.endsWith('.o'))
    .map((file) => join(folder, file));
}

// The median time of g++ -O0 compiling and linking a lesson's main.cpp.
function nativeCompileMs(subsystem, name, objects, out) {
  const args = ['-std=c++17', '-O0', '-I', ROOT, '-I', join(ROOT, subsystem), join(ROOT, subsystem, name, 'main.cpp'), ...objects, '-o', out];
  const times = [];
  for (let run = 0; run < RUNS; ++run) {
    const start = process.hrtime.bigint();
    const result = spawnSync(process.env.CXX || 'g++', args, {stdio: 'inherit'});
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (result.status !== 0) {
      return null;
    }
  }
  return median(times);
}

// Clicks Run and gives the time to the program's first output (ms), then
// stops the program.
async function runToFirstOutput(tab) {
  const start = await tab.evaluate(() => {
    const now = performance.now();
    document.getElementById('run').click();
    return now;
  });
  await tab.waitForFunction((after) => window.lesson.firstOutput() !== null && window.lesson.firstOutput() > after, {polling: 5, timeout: 120000}, start);
  const first = await tab.evaluate(() => window.lesson.firstOutput());
  await tab.evaluate(() => document.getElementById('stop').click());
  await tab.waitForFunction(() => !['loading', 'running', 'reading', 'key'].includes(document.body.dataset.state), {timeout: 10000});
  await timelineRead(tab);
  return first - start;
}

// Each warm edit, traced edit and Check starts from a settled page, as a
// learner's does, who reads the output before the next edit: after a build
// the compiler's Worker makes the next build's tools' instances (10-15 ms
// each) while nothing runs, and a build asked for at once would wait for
// them, whichever of the three came first.
const PAUSE_MS = 300;
const pause = () => new Promise((resolve) => setTimeout(resolve, PAUSE_MS));

// Opens a lesson page, presses Edit: the time until the compiler is ready,
// the first compile's time to first output, and the median of warm edits.
async function editTimes(browser, subsystem, name) {
  const tab = await browser.newPage();
  try {
    await tab.goto(pageUrl(`lessons/${name}.html`));
    await tab.evaluate(() => localStorage.clear());
    const start = await tab.evaluate(() => {
      const now = performance.now();
      document.getElementById('edit').click();
      return now;
    });
    await tab.waitForFunction(() => window.lesson.editor, {timeout: 30000});
    const ready = (await tab.evaluate(() => window.lesson.editor.compilerReady().then(() => performance.now()))) - start;
    const first = await runToFirstOutput(tab);
    // Warm edits, each untraced then traced, in turn, so that neither
    // gains from coming later.
    const warm = [];
    const tracedWarm = [];
    const checks = []; // taken in turn with the untraced warm edits, so that both see the same page
    for (let run = 0; run < 2 * RUNS; ++run) {
      await setTrace(tab, run % 2 === 1);
      await tab.evaluate((n) => {
        const editor = window.lesson.editor;
        editor.set(`${editor.text().trimEnd()}\n// edit ${n}\n`);
      }, run);
      await pause();
      if (run % 2 === 1) {
        tracedWarm.push(await runToFirstOutput(tab));
      } else {
        warm.push(await runToFirstOutput(tab));
        await pause();
        const check = await checkToVerdict(tab, run);
        if (check !== null) {
          checks.push(check);
        }
      }
    }
    const keys = sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body);
    const runs = await wholeRuns(tab, keys);
    return {
      ready,
      firstCompile: first,
      warm: median(warm),
      tracedWarm: median(tracedWarm),
      runMs: runs.untraced,
      tracedRunMs: runs.traced,
      check: checks.length > 0 ? median(checks.map((check) => check.verdict)) : null,
      checkAdds: checks.length > 0 ? median(checks.map((check) => check.verdict - check.firstOutput)) : null,
    };
  } finally {
    await tab.close();
  }
}

// ---- Trace ----------------------------------------------------------------------

// A traced edit's timeline reads the compiler's syntax tree once the
// program runs, in the compiler's Worker: the next build would wait for it,
// as a learner's would not, who reads the output first.
const timelineRead = (tab) => tab.evaluate(() => window.lessonTrace?.view?.timeline?.ready());

async function setTrace(tab, on) {
  if ((await tab.evaluate(() => window.lessonTrace?.view?.on === true)) !== on) {
    await tab.evaluate(() => document.getElementById('trace').click());
    await tab.waitForFunction((wanted) => (window.lessonTrace?.view?.on === true) === wanted, {timeout: 10000}, on);
  }
}

// RUNS of each, untraced and traced in turn (medians, ms), and the writes
// of a traced run.
const wholeRuns = async (tab, keys) => {
  const untraced = [];
  const traced = [];
  let writes = 0;
  for (let run = 0; run < 2 * RUNS; ++run) {
    await setTrace(tab, run % 2 === 1);
    const {time, writes: seen} = await wholeRun(tab, keys);
    await timelineRead(tab);
    (run % 2 === 1 ? traced : untraced).push(time);
    writes = run % 2 === 1 ? seen : writes;
  }
  return {untraced: median(untraced), traced: median(traced), writes};
};

// What Trace costs a write (µs): a program of WRITES writes (unbuffered
// or not, each a line), traced against untraced.
const WRITES = 2000;
async function perWrite(browser) {
  const tab = await browser.newPage();
  try {
    await tab.goto(pageUrl('lessons/deref_copy.html'));
    await tab.evaluate(() => localStorage.clear());
    await tab.evaluate(() => document.getElementById('edit').click());
    await tab.waitForFunction(() => window.lesson.editor, {timeout: 30000});
    await tab.evaluate(() => window.lesson.editor.compilerReady());
    await tab.evaluate((writes) => window.lesson.editor.set(`#include <cstdio>\n\nint main() {\n  for (int i = 0; i < ${writes}; ++i) {\n    std::printf("%d\\n", i);\n  }\n}\n`), WRITES);
    const {untraced, traced, writes} = await wholeRuns(tab, []);
    return {untraced, traced, writes, perWriteUs: ((traced - untraced) / writes) * 1000};
  } finally {
    await tab.close();
  }
}

// ---- memory: what Edit adds ------------------------------------------------

// In a browser of its own (so that its processes hold this page alone): a
// lesson page opened and settled, then Edit pressed and the program run
// to its first output, while the PSS is sampled every 50 ms; then stopped
// and settled again. What Edit adds at its peak and after, in MB.
async function editMemory(name) {
  const browser = /** @type {import('puppeteer-core').Browser} */ (await launch()); // Chromium's
  const root = browser.process().pid;
  try {
    const tab = await browser.newPage();
    await tab.goto(pageUrl(`lessons/${name}.html`));
    await tab.evaluate(() => localStorage.clear());
    const before = await settledPssMb(root);
    const {peak} = await sampleWhile(root, async () => {
      await tab.evaluate(() => document.getElementById('edit').click());
      await tab.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await runToFirstOutput(tab);
    });
    const after = await settledPssMb(root);
    return {before, peak: peak - before, after: after - before};
  } finally {
    await browser.close();
  }
}

async function editMemoryMedian(name) {
  const runs = [];
  for (let run = 0; run < MEMORY_RUNS; ++run) {
    runs.push(await editMemory(name));
  }
  return {beforeMb: median(runs.map((run) => run.before)), peakMb: median(runs.map((run) => run.peak)), afterMb: median(runs.map((run) => run.after))};
}

// ---- the run -----------------------------------------------------------------

const line = (cells) => console.log(`| ${cells.join(' | ')} |`);
const folder = mkdtempSync(join(tmpdir(), 'lessons-floor-'));
symlinkSync(join(SITE, 'assets'), join(folder, 'assets'), 'junction');
const browser = await launch();
try {
  const floorCode = await floorProgramKb();
  const objects = nativeConsoleObjects();
  const shared = ['assets/xterm.js', 'assets/xterm.css', 'assets/site.css', 'assets/run.css', 'assets/lesson.js'];
  const rows = [];
  let compilerAsked = [];
  for (const {subsystem, name} of lessons) {
    const page = [`lessons/${name}.html`, ...shared, `programs/${name}.js`].map((file) => fileKb(join(SITE, file))).reduce((a, b) => a + b, 0);
    const code = gzipKb(readFileSync(join(WEB_BUILD, 'programs', `${name}.wasm`)));
    const run = await firstOutput(browser, pageUrl(`lessons/${name}.html`) + '#run');
    const floor = await firstOutput(browser, floorPage(folder, name));
    compilerAsked = compilerAsked.concat([...run.requested].filter((url) => /assets\/(compiler\/|editor\.js)/.test(url)));
    if (!edited(name)) {
      rows.push({name, page, code, first: run.time, floor: floor.time, edited: false});
      process.stderr.write(`${name} `);
      continue;
    }
    const native = nativeCompileMs(subsystem, name, objects, join(folder, name));
    const edit = await editTimes(browser, subsystem, name);
    const memory = await editMemoryMedian(name);
    rows.push({name, page, code, first: run.time, floor: floor.time, native, ...edit, ...memory, edited: true});
    process.stderr.write(`${name} `);
  }
  process.stderr.write('\n');
  const writeCost = await perWrite(browser);
  const editRows = rows.filter((row) => row.edited);

  console.log(`Run: first output after opening with #run, against the floor page (median of ${RUNS} openings)\n`);
  line(['lesson', 'page loads (KB gzip)', 'code (KB gzip)', 'code / floor', 'first output (ms)', 'floor page (ms)', 'first / floor']);
  line(['---', '---:', '---:', '---:', '---:', '---:', '---:']);
  for (const row of rows) {
    line([`\`${row.name}\``, row.page.toFixed(1), row.code.toFixed(1), ratio(row.code, floorCode), ms(row.first), ms(row.floor), ratio(row.first, row.floor)]);
  }
  console.log(`\nEdit: after pressing Edit on a freshly opened page; g++ -O0 compiling and linking main.cpp with the console objects (median of ${RUNS})\n`);
  line(['lesson', 'compiler ready (ms)', 'first compile to output (ms)', 'warm edit to output (ms)', 'g++ -O0 (ms)', 'warm / g++']);
  line(['---', '---:', '---:', '---:', '---:', '---:']);
  for (const row of editRows) {
    line([`\`${row.name}\``, ms(row.ready), ms(row.firstCompile), ms(row.warm), ms(row.native), ratio(row.warm, row.native)]);
  }
  console.log(`\nTrace, with Edit open: a warm edit to its first output, traced against untraced; the program run whole with its sample typed ahead, from its start to its end, traced against untraced (median of ${RUNS})\n`);
  line(['lesson', 'warm edit (ms)', 'traced (ms)', 'traced / untraced', 'run (ms)', 'traced run (ms)', 'traced / untraced']);
  line(['---', '---:', '---:', '---:', '---:', '---:', '---:']);
  for (const row of editRows) {
    line([`\`${row.name}\``, ms(row.warm), ms(row.tracedWarm), ratio(row.tracedWarm, row.warm), ms(row.runMs), ms(row.tracedRunMs), ratio(row.tracedRunMs, row.runMs)]);
  }
  console.log(`\nTrace's cost a write: ${WRITES} lines printed, untraced ${ms(writeCost.untraced)} ms, traced ${ms(writeCost.traced)} ms (${writeCost.writes} writes traced): ${writeCost.perWriteUs.toFixed(1)} µs a write`);
  console.log(
    `\nCheck: a checked task's Check to its verdict, after an edit, against a warm edit's Run to its first output (the same compile and run; median of ${RUNS}); and what Check adds to its own run past that run's first output (the rest of the run, the input typed, the comparison), against the warm edit: the compile, which both have, varies from one build to the next by more than Check adds\n`,
  );
  line(['lesson', 'Check to verdict (ms)', 'warm edit to output (ms)', 'Check / edit', 'verdict after its first output (ms)', '(edit + that) / edit']);
  line(['---', '---:', '---:', '---:', '---:', '---:']);
  for (const row of editRows) {
    line([`\`${row.name}\``, ms(row.check), ms(row.warm), ratio(row.check, row.warm), ms(row.checkAdds), row.checkAdds === null ? '–' : ratio(row.warm + row.checkAdds, row.warm)]);
  }
  console.log(`\nEdit's memory: PSS summed over the browser's processes, added to the lesson page's before Edit, at its peak (sampled every 50 ms from pressing Edit to the first compile's program running) and after (settled); median of ${MEMORY_RUNS}, each in a fresh browser\n`);
  line(['lesson', 'page before Edit (MB)', 'Edit adds at peak (MB)', 'Edit adds after (MB)']);
  line(['---', '---:', '---:', '---:']);
  for (const row of editRows) {
    line([`\`${row.name}\``, ms(row.beforeMb), ms(row.peakMb), ms(row.afterMb)]);
  }

  const worst = (values) => Math.max(...values);
  const compilerFiles = readdirSync(join(SITE, 'assets/compiler'));
  const compilerMb = compilerFiles.map((file) => readFileSync(join(SITE, 'assets/compiler', file)).length).reduce((a, b) => a + b, 0) / 1e6;
  console.log(`
one-line std::cout program, built the same way: ${floorCode.toFixed(1)} KB gzip
worst code / floor ${worst(rows.map((row) => row.code / floorCode)).toFixed(2)} (goal at most ${GOALS.code})
worst first output / floor page ${worst(rows.map((row) => row.first / row.floor)).toFixed(2)} (goal at most ${GOALS.first})
worst traced edit / untraced ${worst(editRows.map((row) => row.tracedWarm / row.warm)).toFixed(2)} (goal at most ${GOALS.tracedEdit})
worst warm edit / g++ ${worst(editRows.map((row) => row.warm / (row.native ?? NaN))).toFixed(2)} (goal at most ${GOALS.edit})
worst Check to verdict / warm edit ${worst(editRows.filter((row) => row.check !== null).map((row) => row.check / row.warm)).toFixed(2)}, with what Check adds to the same run ${worst(editRows.filter((row) => row.check !== null).map((row) => (row.warm + row.checkAdds) / row.warm)).toFixed(2)} (goal at most ${GOALS.check})
slowest compiler ready ${worst(editRows.map((row) => row.ready)).toFixed(0)} ms (goal at most ${GOALS.readyMs})
Edit adds at most ${worst(editRows.map((row) => row.peakMb)).toFixed(0)} MB at its peak (goal at most ${GOALS.editPeakMb}) and ${worst(editRows.map((row) => row.afterMb)).toFixed(0)} MB after
the compiler: ${compilerMb.toFixed(1)} MB in ${compilerFiles.length} scripts, and assets/editor.js ${fileKb(join(SITE, 'assets/editor.js')).toFixed(1)} KB gzip, loaded only by Edit
a page never put into Edit asked for ${compilerAsked.length === 0 ? 'none of the compiler' : `the compiler: ${[...new Set(compilerAsked)].join(', ')}`}
Edit, Trace, Check and memory measured for ${EDIT_LESSONS === null ? 'every lesson' : EDIT_LESSONS.join(', ')}
headless Chromium ${await browser.version()}, ${RUNS} runs each`);
} finally {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
}
