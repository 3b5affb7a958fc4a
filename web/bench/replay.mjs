// @ts-check
// An edited program run from Edit, in each way the machine has to run it:
// Chromium with JSPI, Chromium with JSPI taken away in the page, Firefox and
// WebKit (no JSPI). Without JSPI an edited program runs again from its start
// at each read (wasi-host.js's Replay), so what it did before a read it does
// again after each answer; this measures what the learner waits for then,
// each figure of a way without JSPI beside the same figure with JSPI
// (Chromium) measured in the same run. The learner's keys are typed one at
// a time into the terminal of a lesson page opened from disk, and each time
// is taken in the page: from the press of Run, or of Enter, to the program's
// next wait (a read) or its end.
//
//  1. 20,000 lines written, then a read: Run to that read's wait;
//  2. 100,000 lines, then a read: the same (given up after 120 s);
//  3. about 2 s of work (a loop on a volatile) before each of 5 reads and
//     before the end: each answer to the next wait, its min and max; and
//     the same work once, before the first of 5 reads: the first answer,
//     and the others' (only the read's own, as a console's);
//  4. a loop on the clock, `while (time(nullptr) < start + 5) {}`, after
//     each of 3 reads: each answer, and the memory the browser's processes
//     added (PSS, memory.mjs) at the end against before Run;
//  5. a 300 ms sleep before a read and another after it, timed with
//     steady_clock: what the program printed it slept and waited, against
//     300 ms and the wait the page saw;
//  6. the memory opening Edit adds to the page, at its peak through the
//     first compile and run, and after (edit-memory.mjs, as engines.mjs).
//
// A benchmark, not a test: it prints, and passes or fails nothing.
//
//   node bench/replay.mjs [--engines chromium,chromium-no-jspi,firefox,webkit] [--rows 2,3] [--clock 10]
import {ENGINES, launch, missingEngine} from '../tests/browser.mjs';
import {open, setCode, shown, status, typeKeys, withoutJspi} from '../tests/session.mjs';
import {editMemory} from './edit-memory.mjs';
import {browserPid, settledPssMb, treePssMb} from './memory.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const WANTED = argument('--engines', null)?.split(',') ?? null;
// The rows measured (all, where none are given); a row left out shows –.
// Row 4's loop on the clock, in seconds (--clock 10).
const CLOCK_SECONDS = Number(argument('--clock', 5));
const ROWS = new Set((argument('--rows', null) ?? '1,2,3,4,5,6').split(',').map(Number));
const LESSON = 'lessons/deref_copy.html';
// Row 2 is given up after this long.
const GIVE_UP = 120000;
// How long the bench holds a read of row 5 before its Enter.
const HOLD = 1000;

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
const fixed = (value, digits = 0) => (value === null || value === undefined || !Number.isFinite(value) ? '–' : value.toFixed(digits));


// The ways to run it, each engine there is, and Chromium once more with
// JSPI taken away in the page (it has no other setup: WebKit's page over
// WebDriver cannot be given a script before the page's own).
const WAYS = [
  {name: 'chromium', label: 'Chromium', engine: 'chromium', setup: null},
  {name: 'chromium-no-jspi', label: 'Chromium without JSPI', engine: 'chromium', setup: withoutJspi},
  {name: 'firefox', label: 'Firefox', engine: 'firefox', setup: null},
  {name: 'webkit', label: 'WebKit', engine: 'webkit', setup: null},
].filter((way) => ENGINES.includes(way.engine) && (WANTED === null || WANTED.includes(way.name)));

// ---- the programs ---------------------------------------------------------

const lines = (count) => `#include <iostream>

int main() {
  for (int i = 1; i <= ${count}; ++i) {
    std::cout << "line " << i << "\\n";
  }
  int a = 0;
  std::cin >> a;
  std::cout << "a " << a << std::endl;
}
`;

// The loop of the work, timed, to make the work about 2 s long in the first
// way measured: the fastest of a few rounds (the first runs before the
// engine has optimized it).
const LOOP = 100000000;
const timedLoop = `#include <chrono>
#include <iostream>

void work() {
  volatile unsigned sink = 0;
  for (unsigned long long i = 0; i < ${LOOP}ull; ++i) {
    sink = sink + 1;
  }
}

int main() {
  using namespace std::chrono;
  long long fastest = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = steady_clock::now();
    work();
    const long long took = duration_cast<microseconds>(steady_clock::now() - start).count();
    if (round == 0 || took < fastest) {
      fastest = took;
    }
  }
  std::cout << "took " << fastest << " us" << std::endl;
}
`;

// About two seconds of work, the same in every run, and `main`.
const withWork = (count, main) => `#include <iostream>

void work() {
  volatile unsigned sink = 0;
  for (unsigned long long i = 0; i < ${count}ull; ++i) {
    sink = sink + 1;
  }
}

${main}`;

const work = (count) =>
  withWork(
    count,
    `int main() {
  int a = 0;
  for (int read = 1; read <= 5; ++read) {
    work();
    std::cout << "read " << read << "? " << std::flush;
    std::cin >> a;
  }
  work();
  std::cout << "done" << std::endl;
}
`,
  );

// The same work once, before the first of 5 reads: each answer after it
// is only the read's, as a console's is.
const workOnce = (count) =>
  withWork(
    count,
    `int main() {
  int a = 0;
  work();
  for (int read = 1; read <= 5; ++read) {
    std::cout << "read " << read << "? " << std::flush;
    std::cin >> a;
  }
  std::cout << "done" << std::endl;
}
`,
  );

const CLOCK_LOOP = `#include <ctime>
#include <iostream>

int main() {
  int a = 0;
  for (int read = 1; read <= 3; ++read) {
    std::cout << "read " << read << "? " << std::flush;
    std::cin >> a;
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) < start + ${CLOCK_SECONDS}) {
    }
  }
  std::cout << "done" << std::endl;
}
`;

const SLEEPS = `#include <chrono>
#include <iostream>
#include <thread>

int main() {
  using namespace std::chrono;
  const auto ms = [](steady_clock::duration d) { return duration_cast<milliseconds>(d).count(); };
  const auto start = steady_clock::now();
  std::this_thread::sleep_for(milliseconds(300));
  const auto asked = steady_clock::now();
  std::cout << "slept " << ms(asked - start) << " ms" << std::endl;
  int a = 0;
  std::cin >> a;
  const auto answered = steady_clock::now();
  std::this_thread::sleep_for(milliseconds(300));
  const auto end = steady_clock::now();
  std::cout << "waited " << ms(answered - asked) << " ms, slept " << ms(end - answered) << " ms" << std::endl;
}
`;

// ---- the page -----------------------------------------------------------------

// What the page saw, by its own clock: each change of its state, each
// Enter pressed, and the press of Run.
function watchPage() {
  const page = /** @type {any} */ (window);
  if (page.replayMarks) {
    return;
  }
  const marks = {run: 0, enters: [], states: [], resumed: null};
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Enter') {
        marks.enters.push(performance.now());
      }
    },
    true,
  );
  let last = document.body.dataset.state;
  new MutationObserver(() => {
    const state = document.body.dataset.state;
    if (state !== last) {
      marks.states.push({state, at: performance.now()});
      last = state;
    }
  }).observe(document.body, {attributes: true, attributeFilter: ['data-state']});
  // When the run (without JSPI) was given the program able to wait.
  setInterval(() => {
    if (marks.resumed === null && page.lesson.terminal.run?.resumed === true) {
      marks.resumed = performance.now();
    }
  }, 10);
  page.replayMarks = marks;
}

const marks = (page) => page.evaluate(() => /** @type {any} */ (window).replayMarks);

// Sets the code and presses Run, the marks begun afresh.
async function run(page, code) {
  await setCode(page, code);
  await page.evaluate(() => {
    const watched = /** @type {any} */ (window).replayMarks;
    watched.enters = [];
    watched.states = [];
    watched.resumed = null;
    watched.run = performance.now();
    document.getElementById('run').click();
  });
}

// Waits until the run has waited or ended `count` times (a read, a key, the
// end), false when `timeout` passed first.
async function waits(page, count, timeout) {
  try {
    await page.waitForFunction(
      (n) => /** @type {any} */ (window).replayMarks.states.filter((s) => ['reading', 'key', 'ended'].includes(s.state)).length >= n,
      {polling: 20, timeout},
      count,
    );
    return true;
  } catch {
    return false;
  }
}

// The times of the run's waits and its end, from the marks.
const waitTimes = (seen) => seen.states.filter((s) => ['reading', 'key', 'ended'].includes(s.state)).map((s) => s.at);

// Stops the program if it still runs, and waits for its run again (after
// its end) to be over, so that the next row has the page to itself.
async function finish(page) {
  await page.evaluate(() => {
    if (!['ended', 'idle'].includes(document.body.dataset.state)) {
      document.getElementById('stop').click();
    }
  });
  try {
    await page.waitForFunction(() => document.body.dataset.again !== undefined, {polling: 50, timeout: 60000});
  } catch {
    // the page has said nothing of it in a minute: go on
  }
}

// Runs `code` and answers each of its reads with `answer` (typed a key at
// a time) as soon as it waits: each answer's ms from its Enter to the next
// wait or the end; `each.resumed`, without JSPI, the ms from the first
// wait to the program able to wait given to the run (null: never).
async function answered(page, code, reads, answer = '1') {
  await run(page, code);
  /** @type {number[] & {resumed?: number | null}} */
  const each = [];
  if (!(await waits(page, 1, GIVE_UP))) {
    return each;
  }
  const resumed = async () => {
    const seen = await marks(page);
    each.resumed = seen.resumed === null ? null : seen.resumed - waitTimes(seen)[0];
  };
  await page.click('#terminal');
  for (let read = 1; read <= reads; ++read) {
    await typeKeys(page, `${answer}\r`);
    if (!(await waits(page, read + 1, GIVE_UP))) {
      break;
    }
    const seen = await marks(page);
    each.push(waitTimes(seen)[read] - seen.enters[read - 1]);
  }
  await resumed();
  return each;
}

// Row 1 and 2: Run to the read's wait (null when not reached in time), and
// how many times the run began again from its start before it.
async function toRead(page, count) {
  await run(page, lines(count));
  const reached = await waits(page, 1, GIVE_UP);
  const seen = await marks(page);
  const again = await page.evaluate(() => window.lesson.terminal.runsAgain);
  await finish(page);
  return {ms: reached ? waitTimes(seen)[0] - seen.run : null, again};
}

// The loop's count that makes about 2 s in this way.
async function calibrate(page) {
  await run(page, timedLoop);
  await waits(page, 1, GIVE_UP);
  const took = /took (\d+) us/.exec(await shown(page));
  await finish(page);
  return took ? Math.round((LOOP * 2e6) / Number(took[1])) : LOOP * 4;
}

// Row 5: what the program printed, and the wait the page saw (from the
// read's wait to its Enter).
async function sleeps(page) {
  await run(page, SLEEPS);
  if (!(await waits(page, 1, GIVE_UP))) {
    return null;
  }
  await page.click('#terminal');
  await typeKeys(page, '1');
  const seen = await marks(page);
  const heldFor = HOLD - (await page.evaluate(() => performance.now())) + waitTimes(seen)[0];
  await sleep(Math.max(0, heldFor));
  await typeKeys(page, '\r');
  await waits(page, 2, GIVE_UP);
  const text = await shown(page);
  const after = await marks(page);
  await finish(page);
  const slept = /slept (\d+) ms/.exec(text);
  const rest = /waited (\d+) ms, slept (\d+) ms/.exec(text);
  if (!slept || !rest) {
    return {text: text.slice(-80)};
  }
  return {slept: Number(slept[1]), waited: Number(rest[1]), sleptAfter: Number(rest[2]), held: after.enters[0] - waitTimes(after)[0]};
}

// Each row, in a fresh browser of `way`.
async function measure(way, loop) {
  const browser = await launch(way.engine);
  try {
    const version = await browser.version();
    const pid = browserPid(browser);
    const page = await open({browser}, LESSON, {setup: way.setup});
    try {
      await page.evaluate(() => localStorage.clear());
      const edit = await editMemory(page, pid);
      const jspi = await page.evaluate(() => typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function');
      await page.evaluate(watchPage);
      await finish(page);
      const found = {version, jspi, edit};
      process.stderr.write(`${way.label}: `);
      found.loop = ROWS.has(3) ? (loop ?? (await calibrate(page))) : null;
      const none = {ms: null, again: 0};
      found.lines20k = ROWS.has(1) ? await toRead(page, 20000) : none;
      process.stderr.write('20k ');
      found.lines100k = ROWS.has(2) ? await toRead(page, 100000) : none;
      process.stderr.write('100k ');
      found.work = ROWS.has(3) ? await answered(page, work(found.loop), 5) : [];
      await finish(page);
      found.workOnce = ROWS.has(3) ? await answered(page, workOnce(found.loop), 5) : [];
      await finish(page);
      process.stderr.write('work ');
      const before = pid && ROWS.has(4) ? await settledPssMb(pid) : null;
      found.clock = ROWS.has(4) ? await answered(page, CLOCK_LOOP, 3) : [];
      found.clockMb = before === null ? null : treePssMb(pid) - before;
      found.clockStatus = await status(page);
      await finish(page);
      process.stderr.write('clock ');
      found.sleeps = ROWS.has(5) ? await sleeps(page) : null;
      process.stderr.write('sleep\n');
      return found;
    } finally {
      await page.close();
    }
  } finally {
    await browser.close();
  }
}

const results = [];
let loop = null;
for (const way of WAYS) {
  const missing = missingEngine(way.engine);
  if (missing) {
    console.log(`${way.label}: not measured (${missing})`);
    continue;
  }
  const found = await measure(way, loop);
  loop = found.loop;
  results.push({way, ...found});
}

// ---- the table -----------------------------------------------------------------

const spread = (values) => (values.length === 0 ? null : {mean: values.reduce((a, b) => a + b, 0) / values.length, min: Math.min(...values), max: Math.max(...values)});
const floor = results.find((result) => result.jspi && result.way.engine === 'chromium') ?? null;

// Row 1 or 2, and without JSPI how often it ran again from its start.
const toReadShown = (r, {ms, again}) => `${ms === null ? 'not reached' : fixed(ms)}${r.jspi ? '' : ` (ran again ${again})`}`;

// A row: for each way, its figure (a number, or null) and what to show.
const rows = [
  {title: '1. 20,000 lines, Run to the read (ms)', figure: (r) => r.lines20k.ms, show: (r) => toReadShown(r, r.lines20k)},
  {title: '2. 100,000 lines, Run to the read (ms)', figure: (r) => r.lines100k.ms, show: (r) => toReadShown(r, r.lines100k)},
  {
    title: '3. 2 s of work before each of 5 reads: each answer (ms, mean min-max)',
    figure: (r) => (r.work.length === 5 ? spread(r.work).mean : null),
    show: (r) => (r.work.length === 5 ? `${fixed(spread(r.work).mean)} (${fixed(spread(r.work).min)}-${fixed(spread(r.work).max)})` : `${r.work.length} of 5 answered`),
  },
  {
    title: '3. 2 s of work, then 5 reads: each answer (ms, first; the others mean min-max)',
    figure: (r) => (r.workOnce.length === 5 ? spread(r.workOnce.slice(1)).mean : null),
    show: (r) => {
      if (r.workOnce.length < 5) {
        return `${r.workOnce.length} of 5 answered`;
      }
      const rest = spread(r.workOnce.slice(1));
      return `${fixed(r.workOnce[0])}; ${fixed(rest.mean)} (${fixed(rest.min)}-${fixed(rest.max)})`;
    },
  },
  {
    title: `4. a ${CLOCK_SECONDS} s loop on time() after each of 3 reads: each answer (ms, mean min-max)`,
    figure: (r) => (r.clock.length === 3 ? spread(r.clock).mean : null),
    show: (r) => (r.clock.length === 3 ? `${fixed(spread(r.clock).mean)} (${fixed(spread(r.clock).min)}-${fixed(spread(r.clock).max)})` : `${r.clock.length} of 3 answered`),
  },
  {
    title: '3. and 4. without JSPI: the first wait to the program able to wait (ms)',
    figure: () => null,
    show: (r) => (r.jspi ? '–' : [r.work, r.clock].map((each) => (each.resumed === undefined ? '–' : each.resumed === null ? 'never' : fixed(each.resumed))).join(', ')),
  },
  {title: '4. memory added at its end against before Run (MB)', figure: (r) => r.clockMb, show: (r) => fixed(r.clockMb)},
  {
    title: '5. 300 ms sleeps across a read: printed slept / waited (page saw) / slept',
    figure: (r) => r.sleeps?.sleptAfter ?? null,
    show: (r) => {
      const s = r.sleeps;
      if (!s || s.slept === undefined) {
        return s ? `printed "${s.text}"` : 'no read';
      }
      const right = [s.slept, s.sleptAfter].every((t) => t >= 300 && t < 400) && Math.abs(s.waited - s.held) < 150;
      return `${s.slept} / ${s.waited} (${fixed(s.held)}) / ${s.sleptAfter}: ${right ? 'right' : 'wrong'}`;
    },
  },
  {title: '6. Edit adds at its peak (MB)', figure: (r) => r.edit.peakMb, show: (r) => fixed(r.edit.peakMb)},
  {title: '6. Edit adds, settled after (MB)', figure: (r) => r.edit.settledMb, show: (r) => fixed(r.edit.settledMb)},
];

const line = (cells) => console.log(`| ${cells.join(' | ')} |`);
console.log(`\nAn edited program run from Edit on ${LESSON}, opened from disk; the work's loop ${loop?.toLocaleString('en')} times (about 2 s in ${results[0]?.way.label ?? '–'}).`);
console.log('A way without JSPI shows its figure over the same with JSPI (Chromium) as ×.\n');
for (const result of results) {
  console.log(`${result.way.label}: ${result.version}, ${result.jspi ? 'JSPI' : 'no JSPI: an edit runs again from its start at each read'}`);
}
console.log('');
line(['', ...results.map((r) => r.way.label)]);
line(['---', ...results.map(() => '---:')]);
for (const row of rows) {
  line([
    row.title,
    ...results.map((r) => {
      const shownHere = row.show(r);
      if (r.jspi || floor === null || r === floor) {
        return shownHere;
      }
      // (No ratio to a figure about nothing: memory that came and went.)
      const ratio = row.figure(floor) > 1 ? row.figure(r) / row.figure(floor) : NaN;
      return Number.isFinite(ratio) ? `${shownHere} ×${fixed(ratio, 2)}` : shownHere;
    }),
  ]);
}
console.log('\nEach answer of rows 3 and 4, in order (ms):');
for (const result of results) {
  const each = (times) => times.map((t) => fixed(t)).join(', ');
  console.log(`${result.way.label}: 3. ${each(result.work)}; 3, the work once: ${each(result.workOnce)}; 4. ${each(result.clock)}`);
}
console.log('');
for (const result of results.filter((r) => !r.jspi)) {
  console.log(`${result.way.label}, at row 4's end: ${result.clockStatus}`);
}
