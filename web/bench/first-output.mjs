// Size and speed of every lesson page: what the page loads (gzip), the
// program's own script (gzip), and the time from opening the page (with
// #run, which starts the program at once) until the program's first output,
// in headless Chromium; the median of several openings. A benchmark, not a
// test: it prints, and passes or fails nothing.
//
//   node bench/first-output.mjs [--runs N]
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {SUBSYSTEMS} from '../tools/build-site.mjs';
import {launch, pageUrl, SITE} from '../tests/browser.mjs';

const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 5;
const CODE_GOAL_KB = 150;
const FIRST_OUTPUT_GOAL_MS = 300;

const gzipKb = (path) => gzipSync(readFileSync(path), {level: 9}).length / 1024;

// The files a lesson page loads, beside the page itself.
const SHARED = ['assets/xterm.js', 'assets/xterm.css', 'assets/site.css', 'assets/lesson.js'];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const browser = await launch();
try {
  const rows = [];
  for (const name of SUBSYSTEMS.flatMap(([, names]) => names)) {
    const code = gzipKb(join(SITE, 'programs', `${name}.js`));
    const page = [`lessons/${name}.html`, ...SHARED, `programs/${name}.js`]
      .map((file) => gzipKb(join(SITE, file)))
      .reduce((a, b) => a + b, 0);
    const times = [];
    for (let run = 0; run < RUNS; ++run) {
      const tab = await browser.newPage();
      await tab.goto(pageUrl(`lessons/${name}.html`) + '#run');
      await tab.waitForFunction(() => window.lesson && window.lesson.firstOutput() !== null, {polling: 5});
      times.push(await tab.evaluate(() => window.lesson.firstOutput()));
      await tab.close();
    }
    rows.push({name, page, code, first: median(times)});
  }
  const line = (cells) => `| ${cells.join(' | ')} |`;
  console.log(line(['lesson', 'page loads (KB gzip)', 'program code (KB gzip)', 'first output (ms, median)']));
  console.log(line(['---', '---:', '---:', '---:']));
  for (const row of rows) {
    console.log(line([`\`${row.name}\``, row.page.toFixed(1), row.code.toFixed(1), row.first.toFixed(0)]));
  }
  const largest = Math.max(...rows.map((row) => row.code));
  const slowest = Math.max(...rows.map((row) => row.first));
  console.log(
    `\nlargest program ${largest.toFixed(1)} KB gzip (goal ${CODE_GOAL_KB}), ` +
      `slowest first output ${slowest.toFixed(0)} ms (goal ${FIRST_OUTPUT_GOAL_MS}); ` +
      `${RUNS} openings each, headless Chromium`,
  );
} finally {
  await browser.close();
}
