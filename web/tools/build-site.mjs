// @ts-check
// Makes the lesson site: an index of the lessons (lessons.json), numbered in the
// course's order and grouped as their folders group them, with the order for a
// first reading after them, and a page for each with its lesson text (from
// the README.md in the program's folder), its source highlighted, the program
// itself, built for WebAssembly (tools/build-programs.mjs), in a terminal, and
// the lessons before and after it. Everything the pages load is copied beside them, so the site opens from
// disk with no network.
//
//   node tools/build-site.mjs --programs DIR --out DIR
//
// DIR of --programs holds the programs, NAME.wasm. The compiler for Edit is
// made apart (tools/build-compiler.mjs), into the same OUT.
import {copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {marked} from 'marked';
import {editorScript, lessonScript, stepScript, traceScript} from './bundles.mjs';
import {COMPILER_ASSETS} from './build-compiler.mjs';
import {payloadScript, sourceScript} from './compiler-assets.mjs';
import {FIRST_READING, lessonSources, readLesson, sampleInput, SUBSYSTEMS} from './lessons.mjs';

export {readLesson, sampleInput, SUBSYSTEMS};
import {sampleTranscript} from './sample.mjs';
import {readTasks} from './tasks.mjs';
import {doneText, progressKey, UNKEPT} from '../site/tasks.js';
import {highlightCpp} from './highlight.mjs';
import {lessonHtml, writesTurkish} from './lesson-text.mjs';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const root = resolve(web, '..');
const modules = join(web, 'node_modules');

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`missing ${name} DIR`);
  }
  return resolve(process.argv[at + 1]);
}

function escape(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The sources a learner reads for a program: its own files, then the shared
// header its folder uses.
function sources(subsystem, program) {
  const folder = join(root, subsystem, program);
  const files = readdirSync(folder)
    .filter((name) => /\.(cpp|h)$/.test(name))
    .sort((a, b) => Number(a === 'main.cpp') - Number(b === 'main.cpp') || a.localeCompare(b));
  const list = files.map((name) => ({name: `${subsystem}/${program}/${name}`, path: join(folder, name)}));
  const main = readFileSync(join(folder, 'main.cpp'), 'utf8');
  if (/#include "dortgen\.h"/.test(main) && !files.includes('dortgen.h')) {
    list.unshift({name: `${subsystem}/dortgen.h`, path: join(root, subsystem, 'dortgen.h')});
  }
  return list;
}

function inline(markdown) {
  return marked.parseInline(markdown, {async: false});
}

// Inline markdown as plain text, for a page's title: `new` is new.
export function plainText(markdown) {
  return inline(markdown)
    .replace(/<[^>]*>/g, '')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&');
}

// Where a lesson page marks its program as run, for the index's marks:
// localStorage[runMarkKey(name)] is "1" once the program has run.
export const runMarkKey = (name) => `lessons.run.${name}`;

// "Lesson 3 of 19".
export const lessonNumber = (number, total) => `Lesson ${number} of ${total}`;

// The title of a lesson's page: its number, its name and its idea.
export function lessonTitle(name, number, total, idea) {
  return `${lessonNumber(number, total)}: ${name}, ${plainText(idea).replace(/\.$/, '')}`;
}

function page({title, stylesheets, scripts, body, depth, data = {}}) {
  const up = '../'.repeat(depth);
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>${escape(title)}</title>
${stylesheets.map((href) => `<link rel="stylesheet" href="${up}${href}">`).join('\n')}
${scripts.map((src) => `<script src="${up}${src}"></script>`).join('\n')}
</head>
<body data-state="idle"${Object.entries(data)
    .map(([key, value]) => ` data-${key}="${escape(value)}"`)
    .join('')}>
${body}
</body>
</html>
`;
}

// How many of a lesson's tasks (their names) are done, as tasks.js keeps
// them: {count, text}, or null where storage is refused.
const PROGRESS_SCRIPT = `function tasksDone(lesson, names) {
  try {
    var done = JSON.parse(localStorage.getItem(${JSON.stringify(progressKey(''))} + lesson) || '[]');
    var count = names.filter(function (name) { return Array.isArray(done) && done.indexOf(name) >= 0; }).length;
    return {count: count, text: (${doneText.toString()})(count, names.length)};
  } catch (error) {
    return null;
  }
}`;

// The index's marks of the lessons already run, from localStorage; where
// there is none (turned off, or refused to pages opened from disk), no marks.
// Beside it, how many of its checked tasks are done, where any is.
const RUN_MARKS = `<script>
${PROGRESS_SCRIPT}
try {
  for (const item of document.querySelectorAll('li[data-lesson]')) {
    if (localStorage.getItem('${runMarkKey('')}' + item.dataset.lesson) === '1') {
      item.querySelector('.ran').hidden = false;
    }
    const tasks = item.querySelector('.tasks-done');
    const done = tasks && tasksDone(item.dataset.lesson, tasks.dataset.tasks.split(' '));
    if (done) {
      tasks.textContent = done.text;
      tasks.hidden = done.count === 0;
    }
  }
} catch (error) {
  // no storage: no marks
}
</script>`;

// A count in words, capitalised, as the index's first sentence says it.
function countWord(count) {
  const ones = ['Zero', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve',
    'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen'];
  const tens = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety'];
  if (count < 20) {
    return ones[count];
  }
  if (count < 100) {
    return tens[Math.floor(count / 10)] + (count % 10 ? `-${ones[count % 10].toLowerCase()}` : '');
  }
  return String(count);
}

function buildIndex(order, groups) {
  const sections = groups
    .map((group, g) => {
      const items = order.filter((lesson) => lesson.group === group);
      return `<section class="group" aria-labelledby="group-${g + 1}">
<h2 id="group-${g + 1}">${escape(group.title)}</h2>
<p>${inline(group.idea)}</p>
<ol class="lessons" start="${items[0].number}">
${items
  .map(
    ({name, idea, items}) =>
      `<li data-lesson="${name}"><a href="lessons/${name}.html"><code>${name}</code></a>` +
      (name === FIRST_READING[0].name ? ' <span class="start">start here</span>' : '') +
      ' <span class="ran" hidden><span aria-hidden="true">✓ </span>ran before</span>' +
      (checkedNames(items) ? ` <span class="tasks-done" data-tasks="${checkedNames(items)}" hidden></span>` : '') +
      `<span class="what">${inline(idea)}</span></li>`,
  )
  .join('\n')}
</ol>
</section>`;
    })
    .join('\n');
  // The order for a first reading, each lesson by its name and number.
  const byName = new Map(order.map((lesson) => [lesson.name, lesson]));
  const reading = `<section class="first-reading" aria-labelledby="first-reading">
<h2 id="first-reading">A first reading</h2>
<p>The numbers are the course’s. Read for the first time, the lessons build on each other in this order, each with what it assumes:</p>
<ol class="reading">
${FIRST_READING.map(
  ({name, assumes}) =>
    `<li><a href="lessons/${name}.html"><code>${name}</code></a> (lesson ${byName.get(name).number})${assumes ? `: assumes ${inline(assumes)}` : ''}.</li>`,
).join('\n')}
</ol>
</section>`;
  return page({
    title: 'C++ console lessons',
    stylesheets: ['assets/site.css'],
    scripts: [],
    depth: 0,
    body: `<header class="site"><h1>C++ console lessons</h1>
<p>${countWord(order.length)} small console programs, each a lesson in one idea of C++, numbered as the course runs (new to C++? <a href="#first-reading">a first reading</a> takes them in another order). Pick one: read the lesson, run the program in the terminal beside it, and type into it as into a console.</p></header>
<main class="index">
${sections}
${reading}
</main>
${RUN_MARKS}`,
  });
}

// The files Edit opens: the lesson's own, which the learner may change, and
// the console layer's headers it includes, to read.
function lessonFiles(subsystem, name) {
  const own = lessonSources(subsystem, name).map(({name: file, text}) => ({name: file, text, editable: true}));
  const included = new Set(own.flatMap(({text}) => [...text.matchAll(/#include "(console\/[\w.]+)"/g)].map((m) => m[1])));
  const headers = [...included].sort().map((file) => ({name: file, text: readFileSync(join(root, file), 'utf8'), editable: false}));
  return [...own, ...headers];
}

// The keys of the terminal, as each page tells them.
const KEYS =
  'Enter sends the line · Backspace and Ctrl-U edit it · Ctrl-D on an empty line ends the input · ' +
  'Ctrl-C stops the program · Esc then Tab leaves the terminal · Ctrl+Enter runs, Ctrl+Shift+Enter stops';

// What Trace shows, as each page says it.
const STEP_ABOUT =
  'Step runs the program (your edit too) and records every line of the lesson’s code as it runs: then go forward and back, ' +
  'and see each call’s variables, where each pointer points and what became of each block from new.';
const TRACE_ABOUT =
  'Trace runs a traced build of the program (of your edit too): pick a piece of its output to see the line that wrote it, ' +
  'the function that line is in and each caller down to main, destructors at a closing brace or a delete among them; ' +
  'pick a line to see what it wrote. Its timeline lists each object of the lesson’s classes: made by which constructor, ' +
  'a copy of which, destroyed where and why.';

// The lesson's "Try it" list, shown beside the editor: each task that the
// page checks (tasks.mjs) named by its data-task, for tasks.js to give it
// its Check button, its hints and its verdict.
function tryIt(items) {
  if (items.length === 0) {
    return '';
  }
  const item = ({text, check}) => `<li${check ? ` data-task="${check.name}"` : ''}>${marked.parse(text, {async: false}).trim()}</li>`;
  return `<ul>\n${items.map(item).join('\n')}\n</ul>\n`;
}

const checkedNames = (items) => items.filter((each) => each.check).map((each) => each.check.name).join(' ');

// What the page needs of the checked tasks: each as tasks.mjs reads it.
// Its why and its hints are markdown, given as HTML too.
const tasksJson = (items) =>
  JSON.stringify(
    items
      .filter((each) => each.check)
      .map(({check}) => ({...check, whyHtml: inline(check.why), hintsHtml: check.hints.map(inline)})),
  ).replace(/</g, '\\u003c');

// The terminal and what belongs to it: the controls, the status, the
// compiler's messages under the terminal (empty, and so not shown, until
// Edit builds), the keys, the sample folded, and the editor's panel (filled
// by editor.js).
// Said under the suggestions that give a console's input as `echo 1 3 3 4`.
const TRY_INPUT = '<p class="try-input">Here, type the numbers of an <code>echo</code> into the terminal, then Enter.</p>\n';

function runSection(subsystem, name, lesson, sample) {
  return `<section class="run" aria-label="Run the program">
<div class="controls">
<button id="run" type="button" title="Ctrl+Enter">Run</button>
<button id="stop" type="button" disabled title="Ctrl+Shift+Enter">Stop</button>
<button id="edit" type="button" data-script="../assets/editor.js">Edit</button>
<button id="trace" type="button" aria-pressed="false" data-script="../assets/trace.js" data-program="../programs/${name}.trace.js" aria-describedby="trace-about">Trace</button>
<button id="step" type="button" aria-pressed="false" data-script="../assets/step.js" data-program="../programs/${name}.step.js" aria-describedby="step-about">Step</button>
<button id="copy" type="button" title="Copy the whole terminal">Copy</button>
<span id="edited" class="edited" hidden>edited</span>
</div>
${checkedNames(lesson.items) ? `<p id="tasks-done" class="tasks-done" data-tasks="${checkedNames(lesson.items)}">${doneText(0, checkedNames(lesson.items).split(' ').length)}</p>
<script>
${PROGRESS_SCRIPT}
(function () {
  var counter = document.getElementById('tasks-done');
  var done = tasksDone(document.body.dataset.lesson, counter.dataset.tasks.split(' '));
  if (done) {
    counter.textContent = done.text;
  } else {
    counter.textContent += ${JSON.stringify(UNKEPT)};
  }
})();
</script>` : ''}
<p id="status" role="status">Press Run to start the program.</p>
<div id="terminal" class="terminal"></div>
<p id="end" class="end" hidden></p>
<pre id="messages" class="messages" tabindex="0" role="region" aria-label="The compiler’s messages"></pre>
<p id="missing" class="missing" hidden></p>
<noscript><p class="missing">The terminal needs JavaScript, which is off in this browser: the program cannot run on this page. Its source and its sample are below; the README says how to build and run it on a console.</p></noscript>
<section id="trace-view" class="trace" hidden aria-label="Trace"></section>
<section id="step-view" class="step" hidden aria-label="Step"></section>
<p class="keys">${escape(KEYS)}</p>
<p class="keys" id="trace-about">${escape(TRACE_ABOUT)}</p>
<p class="keys" id="step-about">${escape(STEP_ABOUT)}</p>
<details class="sample">
<summary>Predict the output, then show it</summary>
<pre tabindex="0" role="region" aria-label="The sample, as the terminal shows it"${writesTurkish(lesson.body) ? ' lang="tr"' : ''}>
${escape(sample)}</pre>
</details>
<section id="editor" class="editor" hidden aria-label="Edit the lesson">
<div class="files" role="group" aria-label="Files"></div>
<div class="code"></div>
<div class="editor-controls"><button class="reset" type="button">Reset</button><button class="download" type="button">Download</button>
<span class="hint">Esc then Tab leaves the editor.</span></div>
${tryIt(lesson.items) ? `<div class="try"><h2>Try it</h2>\n${tryIt(lesson.items)}${/<code>echo \d/.test(tryIt(lesson.items)) ? TRY_INPUT : ''}</div>` : ''}
</section>
<script>
// Said where the terminal would be when the page's own script is missing.
window.addEventListener('load', function () {
  var missing = document.getElementById('missing');
  if (!(window.lesson && window.lesson.run) && missing.hidden) {
    missing.hidden = false;
    missing.textContent = 'The terminal cannot start: the page’s script (assets/lesson.js) is missing from the site.';
    document.getElementById('run').disabled = true;
  }
});
</script>
<script type="application/json" id="lesson-tasks">${tasksJson(lesson.items)}</script>
<script type="application/json" id="lesson-files">${JSON.stringify(lessonFiles(subsystem, name)).replace(/</g, '\\u003c')}</script>
</section>
`;
}

// The previous and the next lesson, each with its number and its idea, and
// the index: `all` first at the top of the page, last at its bottom.
function lessonsNav(label, previous, next, total, allFirst) {
  const link = (lesson, rel) => {
    if (!lesson) {
      return '';
    }
    const number = lessonNumber(lesson.number, total);
    const way =
      rel === 'prev'
        ? `<span aria-hidden="true">← </span>Previous: ${number}`
        : `Next: ${number}<span aria-hidden="true"> →</span>`;
    return `<li class="${rel === 'prev' ? 'previous' : 'next'}"><a href="${lesson.name}.html" rel="${rel}"><span class="way">${way}</span> <span class="which"><code>${lesson.name}</code>: ${inline(lesson.idea)}</span></a></li>`;
  };
  const all = '<li class="all"><a href="../index.html">All lessons</a></li>';
  const items = [link(previous, 'prev'), link(next, 'next')].filter(Boolean);
  return `<nav class="lessons-nav" aria-label="${label}"><ul>
${(allFirst ? [all, ...items] : [...items, all]).join('\n')}
</ul></nav>`;
}

function buildLesson(lesson, previous, next, total, files, sample) {
  const {name, group, number} = lesson;
  const subsystem = group.subsystem;
  const code = files
    .map(
      (file) => `<figure class="source">
<figcaption>${escape(file.name)}</figcaption>
<pre tabindex="0" role="region" aria-label="${escape(file.name)}"><code class="language-cpp">${highlightCpp(readFileSync(file.path, 'utf8'))}</code></pre>
</figure>`,
    )
    .join('\n');
  return page({
    title: lessonTitle(name, number, total, lesson.idea),
    stylesheets: ['assets/xterm.css', 'assets/site.css', 'assets/run.css', 'assets/step.css'],
    // The program and the page's script first: with #run, the program's
    // Worker starts while the terminal's script loads.
    scripts: [`programs/${name}.js`, 'assets/lesson.js', 'assets/xterm.js'],
    data: {lesson: name, assets: '../assets/'},
    depth: 1,
    body: `<a class="skip" href="#terminal">Skip to the terminal</a>
<a class="skip" href="#lesson">Skip to the lesson's text</a>
<header class="site">${lessonsNav('Lessons', previous, next, total, true)}
<p class="place">${lessonNumber(number, total)} · ${escape(group.title)}</p>
<h1><code>${escape(name)}</code></h1>
<p class="idea">${inline(lesson.idea)}</p></header>
<main class="lesson">
<div class="beside">
${runSection(subsystem, name, lesson, sample)}
<article class="text" id="lesson" tabindex="-1">
${lessonHtml(lesson.body)}
</article>
</div>
<section class="sources" aria-labelledby="sources">
<h2 id="sources">The source</h2>
${code}
</section>
</main>
<footer class="site">${lessonsNav('Lessons, at the end', previous, next, total, false)}</footer>`,
  });
}

// The licences that come with the npm packages the site ships.
const PACKAGE_LICENCES = {
  'xterm.js.txt': '@xterm/xterm/LICENSE',
  'CodeMirror.txt': '@codemirror/view/LICENSE',
  'Lezer.txt': '@lezer/highlight/LICENSE',
  'binaryen.txt': 'binaryen/LICENSE',
};

async function main() {
  const programs = argument('--programs');
  const out = argument('--out');
  for (const folder of ['assets', 'lessons', 'programs', 'licences']) {
    mkdirSync(join(out, folder), {recursive: true});
  }
  // xterm.js without its note of a source map, which is not shipped.
  const xterm = readFileSync(join(modules, '@xterm/xterm/lib/xterm.js'), 'utf8').replace(/\n\/\/# sourceMappingURL=.*\s*$/, '\n');
  writeFileSync(join(out, 'assets/xterm.js'), xterm);
  copyFileSync(join(modules, '@xterm/xterm/css/xterm.css'), join(out, 'assets/xterm.css'));
  writeFileSync(join(out, 'assets/lesson.js'), await lessonScript());
  writeFileSync(join(out, 'assets/editor.js'), await editorScript(COMPILER_ASSETS));
  writeFileSync(join(out, 'assets/trace.js'), await traceScript());
  copyFileSync(join(web, 'site/site.css'), join(out, 'assets/site.css'));
  copyFileSync(join(web, 'site/run.css'), join(out, 'assets/run.css'));
  copyFileSync(join(web, 'site/step.css'), join(out, 'assets/step.css'));
  writeFileSync(join(out, 'assets/step.js'), await stepScript());
  for (const licence of readdirSync(join(web, 'licences'))) {
    copyFileSync(join(web, 'licences', licence), join(out, 'licences', licence));
  }
  for (const [licence, from] of Object.entries(PACKAGE_LICENCES)) {
    copyFileSync(join(modules, from), join(out, 'licences', licence));
  }

  const groups = [];
  const order = [];
  for (const [subsystem, names] of SUBSYSTEMS) {
    const group = {...readLesson(join(root, subsystem)), subsystem};
    groups.push(group);
    for (const name of names) {
      const folder = join(root, subsystem, name);
      const text = readLesson(folder);
      const own = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
      // The checks are the page's; the lesson's text is without them.
      const {items, body} = readTasks(name, text.body, {folder, sources: own});
      order.push({...text, body, items, name, group, number: order.length + 1});
    }
  }
  writeFileSync(join(out, 'index.html'), buildIndex(order, groups));
  for (const [i, lesson] of order.entries()) {
    const program = join(programs, `${lesson.name}.wasm`);
    if (!existsSync(program)) {
      throw new Error(`no program ${program}`);
    }
    const wasm = readFileSync(program);
    writeFileSync(join(out, 'programs', `${lesson.name}.js`), payloadScript('program', wasm) + sourceScript('programName', lesson.name));
    // Its traced build, loaded only when the learner turns Trace on.
    writeFileSync(
      join(out, 'programs', `${lesson.name}.trace.js`),
      payloadScript('tracedProgram', readFileSync(join(programs, `${lesson.name}.trace.wasm`))) +
        sourceScript('tracedModel', readFileSync(join(programs, `${lesson.name}.trace.json`), 'utf8')),
    );
    // Its stepping build, loaded only when the learner presses Step.
    writeFileSync(
      join(out, 'programs', `${lesson.name}.step.js`),
      payloadScript('steppingProgram', readFileSync(join(programs, `${lesson.name}.step.wasm`))) +
        sourceScript('steppingDetails', readFileSync(join(programs, `${lesson.name}.step.json`), 'utf8')),
    );
    const sample = await sampleTranscript(await WebAssembly.compile(wasm), lesson.name, lesson.body);
    writeFileSync(
      join(out, 'lessons', `${lesson.name}.html`),
      buildLesson(lesson, order[i - 1], order[i + 1], order.length, sources(lesson.group.subsystem, lesson.name), sample),
    );
  }
  console.log(`site: ${join(out, 'index.html')} (${order.length} lessons)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    await main();
  } catch (error) {
    // A lesson's text the build cannot take (a task's check written wrong)
    // is said in one line: the lesson, the task and what is wrong.
    console.error(`build-site: ${error.message}`);
    process.exit(1);
  }
}
