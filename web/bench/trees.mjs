// @ts-check
// The syntax trees that Check's facts and Trace's timeline read, in Node.js
// with the site's compiler: number_draw's random task, its <random>
// included at the top of the file (the floor: its preamble precompiled, so
// the tree is the learner's code), after `using namespace std;` (a using
// line among the includes: precompiled with them), after a function
// (precompiled too, for the tree only) and after a function with a #define
// in the file (the whole tree, the headers' declarations too). Each form's tree size
// and time, the median of its runs, against the floor's. It passes or fails
// nothing.
//
//   node bench/trees.mjs     (LESSONS_BENCH_RUNS: the runs of each form, 3)
import {join} from 'node:path';
import {lessonSources} from '../tools/lessons.mjs';
import {solutionFiles} from '../tools/tasks.mjs';
import {makeDumper, readTree, ROOT} from '../tools/toolchain.mjs';
import {readTrees} from '../site/trace-build.js';

const RUNS = Number(process.env.LESSONS_BENCH_RUNS ?? 3);
const tree = readTree(join(ROOT, 'build/web/console'));
const inner = await makeDumper();
let bytes = 0;
const dump = Object.assign(
  async (/** @type {string[]} */ args, /** @type {Record<string, any>} */ files) => {
    const text = await inner(args, files);
    bytes += text.length;
    return text;
  },
  {precompile: inner.precompile},
);
const folder = join(ROOT, 'number_loops', 'number_draw');
const solved = {...Object.fromEntries(lessonSources('number_loops', 'number_draw').map((file) => [file.name, file.text])), ...solutionFiles(folder, 'random')};
const later = (/** @type {string} */ text) => ({'main.cpp': solved['main.cpp'].replace('#include <iostream>\n#include <random>\n', text)});
const FORMS = {
  '<random> at the top (the floor)': solved,
  '<random> after using namespace std;': later('#include <iostream>\nusing namespace std;\n#include <random>\n'),
  '<random> after a function': later('#include <iostream>\nint twice(int n) { return 2 * n; }\n#include <random>\n'),
  '<random> after a function, with a #define': later('#include <iostream>\n#define TWICE 2\nint twice(int n) { return TWICE * n; }\n#include <random>\n'),
};
const median = (/** @type {number[]} */ list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
await readTrees(dump, tree, {'main.cpp': '#include <iostream>\nint main() {}\n'}); // the compiler loaded
let floor = null;
for (const [title, files] of Object.entries(FORMS)) {
  const times = [];
  let size = 0;
  for (let run = 0; run < RUNS; ++run) {
    bytes = 0;
    const start = performance.now();
    await readTrees(dump, tree, files);
    times.push(performance.now() - start);
    size = bytes;
  }
  const time = median(times);
  floor ??= {time, size};
  console.log(`${title}: ${(size / 1e6).toFixed(2)} MB of tree (${(size / floor.size).toFixed(1)} of the floor), ${(time / 1000).toFixed(2)} s (${(time / floor.time).toFixed(1)} of the floor)`);
}
