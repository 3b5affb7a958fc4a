// Makes the lesson site: an index of the nineteen lessons, grouped as their
// folders group them, and a page for each with its lesson text (from the
// README.md in the program's folder), its source highlighted and the program
// itself, built for WebAssembly (tools/build-programs.mjs), in a terminal.
// Everything the pages load is copied beside them, so the site opens from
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
import {editorScript, lessonScript} from './bundles.mjs';
import {COMPILER_ASSETS} from './build-compiler.mjs';
import {payloadScript} from './compiler-assets.mjs';
import {lessonSources, readLesson, sampleInput, SUBSYSTEMS} from './lessons.mjs';

export {readLesson, sampleInput, SUBSYSTEMS};
import {sampleTranscript} from './sample.mjs';
import {highlightCpp} from './highlight.mjs';
import {lessonHtml} from './lesson-text.mjs';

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
    .sort((a, b) => (a === 'main.cpp') - (b === 'main.cpp') || a.localeCompare(b));
  const list = files.map((name) => ({name: `${subsystem}/${program}/${name}`, path: join(folder, name)}));
  const main = readFileSync(join(folder, 'main.cpp'), 'utf8');
  if (/#include "dortgen\.h"/.test(main) && !files.includes('dortgen.h')) {
    list.unshift({name: `${subsystem}/dortgen.h`, path: join(root, subsystem, 'dortgen.h')});
  }
  return list;
}

function inline(markdown) {
  return marked.parseInline(markdown);
}

function page({title, stylesheets, scripts, body, depth, data = {}}) {
  const up = '../'.repeat(depth);
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escape(title)}</title>
${stylesheets.map((href) => `<link rel="stylesheet" href="${up}${href}">`).join('\n')}
${scripts.map((src) => `<script src="${up}${src}"></script>`).join('\n')}
</head>
<body data-state="idle"${Object.entries(data)
    .map(([key, value]) => ` data-${key}="${escape(value)}"`)
    .join('')}>
${data.lesson ? '<a class="skip" href="#terminal">Skip to the terminal</a>\n' : ''}${body}
</body>
</html>
`;
}

function buildIndex(lessons, groups) {
  const sections = groups
    .map(
      (group) => `<section class="group">
<h2>${escape(group.title)}</h2>
<p>${inline(group.idea)}</p>
<ul class="lessons">
${group.programs
  .map((name) => {
    const lesson = lessons.get(name);
    return `<li><a href="lessons/${name}.html"><code>${name}</code></a><span>${inline(lesson.idea)}</span></li>`;
  })
  .join('\n')}
</ul>
</section>`,
    )
    .join('\n');
  return page({
    title: 'C++ console lessons',
    stylesheets: ['assets/site.css'],
    scripts: [],
    depth: 0,
    body: `<header class="site"><h1>C++ console lessons</h1>
<p>Nineteen small console programs, each a lesson in one idea of C++. Pick one: read the lesson, run the program in the terminal beside it, and type into it as into a console.</p></header>
<main class="index">
${sections}
</main>`,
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

// The lesson's "Try it" list, shown beside the editor.
function tryIt(body) {
  const match = body.match(/^## Try it\n([\s\S]*?)(?=^## |(?![\s\S]))/m);
  return match ? marked.parse(match[1]) : '';
}

// The terminal and what belongs to it: the controls, the status, the keys,
// the sample folded, and the editor's panel (filled by editor.js).
function runSection(subsystem, name, lesson, sample) {
  return `<section class="run" aria-label="Run the program">
<div class="controls">
<button id="run" type="button" title="Ctrl+Enter">Run</button>
<button id="stop" type="button" disabled title="Ctrl+Shift+Enter">Stop</button>
<button id="edit" type="button" data-editor="../assets/editor.js">Edit</button>
<button id="copy" type="button" title="Copy the whole terminal">Copy</button>
<span id="edited" class="edited" hidden>edited</span>
</div>
<p id="status" role="status">Press Run to start the program.</p>
<div id="terminal" class="terminal"></div>
<p id="end" class="end" hidden></p>
<p id="missing" class="missing" hidden></p>
<noscript><p class="missing">The terminal needs JavaScript, which is off in this browser: the program cannot run on this page. Its source and its sample are below; the README says how to build and run it on a console.</p></noscript>
<p class="keys">${escape(KEYS)}</p>
<details class="sample">
<summary>Predict the output, then show it</summary>
<pre tabindex="0" aria-label="The sample, as the terminal shows it">${escape(sample)}</pre>
</details>
<section id="editor" class="editor" hidden aria-label="Edit the lesson">
<div class="files" role="group" aria-label="Files"></div>
<div class="code"></div>
<div class="editor-controls"><button class="reset" type="button">Reset</button><button class="download" type="button">Download</button>
<span class="hint">Esc then Tab leaves the editor.</span></div>
<pre class="messages" aria-label="The compiler’s messages"></pre>
${tryIt(lesson.body) ? `<div class="try"><h2>Try it</h2>\n${tryIt(lesson.body)}</div>` : ''}
</section>
<script>
// Said where the terminal would be when the page's own script is missing.
window.addEventListener('load', function () {
  var missing = document.getElementById('missing');
  if (!window.lesson && missing.hidden) {
    missing.hidden = false;
    missing.textContent = 'The terminal cannot start: the page’s script (assets/lesson.js) is missing from the site.';
    document.getElementById('run').disabled = true;
  }
});
</script>
<script type="application/json" id="lesson-files">${JSON.stringify(lessonFiles(subsystem, name)).replace(/</g, '\\u003c')}</script>
</section>
`;
}

function buildLesson(subsystem, name, lesson, group, neighbours, files, sample) {
  const [previous, next] = neighbours;
  const link = (target, label) =>
    target ? `<a href="${target}.html">${label} <code>${target}</code></a>` : '<span></span>';
  const code = files
    .map(
      (file) => `<figure class="source">
<figcaption>${escape(file.name)}</figcaption>
<pre tabindex="0" role="region" aria-label="${escape(file.name)}"><code class="language-cpp">${highlightCpp(readFileSync(file.path, 'utf8'))}</code></pre>
</figure>`,
    )
    .join('\n');
  return page({
    title: `${name}: C++ console lessons`,
    stylesheets: ['assets/xterm.css', 'assets/site.css', 'assets/run.css'],
    scripts: ['assets/xterm.js', `programs/${name}.js`, 'assets/lesson.js'],
    data: {lesson: name, assets: '../assets/'},
    depth: 1,
    body: `<header class="site"><nav><a href="../index.html">All lessons</a> · ${escape(group.title)}</nav>
<h1><code>${escape(name)}</code></h1>
<p class="idea">${inline(lesson.idea)}</p></header>
<main class="lesson">
${runSection(subsystem, name, lesson, sample)}
<article class="text">
${lessonHtml(lesson.body)}
</article>
<section class="sources">
<h2>The source</h2>
${code}
</section>
</main>
<footer class="site"><nav>${link(previous, '←')} ${link(next, '→')}</nav></footer>`,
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
  copyFileSync(join(web, 'site/site.css'), join(out, 'assets/site.css'));
  copyFileSync(join(web, 'site/run.css'), join(out, 'assets/run.css'));
  for (const licence of readdirSync(join(web, 'licences'))) {
    copyFileSync(join(web, 'licences', licence), join(out, 'licences', licence));
  }
  for (const [licence, from] of Object.entries(PACKAGE_LICENCES)) {
    copyFileSync(join(modules, from), join(out, 'licences', licence));
  }

  const lessons = new Map();
  const groups = [];
  const order = [];
  for (const [subsystem, names] of SUBSYSTEMS) {
    const group = readLesson(join(root, subsystem));
    groups.push({...group, subsystem, programs: names});
    for (const name of names) {
      lessons.set(name, readLesson(join(root, subsystem, name)));
      order.push([name, groups[groups.length - 1], subsystem]);
    }
  }
  writeFileSync(join(out, 'index.html'), buildIndex(lessons, groups));
  for (const [i, [name, group, subsystem]] of order.entries()) {
    const program = join(programs, `${name}.wasm`);
    if (!existsSync(program)) {
      throw new Error(`no program ${program}`);
    }
    const wasm = readFileSync(program);
    writeFileSync(join(out, 'programs', `${name}.js`), payloadScript('program', wasm));
    const sample = await sampleTranscript(await WebAssembly.compile(wasm), name, lessons.get(name).body);
    const neighbours = [order[i - 1]?.[0], order[i + 1]?.[0]];
    writeFileSync(
      join(out, 'lessons', `${name}.html`),
      buildLesson(subsystem, name, lessons.get(name), group, neighbours, sources(subsystem, name), sample),
    );
  }
  console.log(`site: ${join(out, 'index.html')} (${order.length} lessons)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await main();
}
