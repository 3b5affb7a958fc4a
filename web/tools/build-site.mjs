// Makes the lesson site: an index of the nineteen lessons, grouped as their
// folders group them, and a page for each with its lesson text (from the
// README.md in the program's folder), its source highlighted and the program
// itself, built with Emscripten, in a terminal. Everything the pages load is
// copied beside them, so the site opens from disk with no network.
//
//   node tools/build-site.mjs --programs DIR --out DIR
//
// DIR of --programs holds the programs' scripts, NAME.js.
import {copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import hljs from 'highlight.js/lib/core';
import cpp from 'highlight.js/lib/languages/cpp';
import {marked} from 'marked';

hljs.registerLanguage('cpp', cpp);

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const root = resolve(web, '..');
const modules = join(web, 'node_modules');

// The subsystems in their order, each a folder of program folders.
export const SUBSYSTEMS = [
  ['rectangle_lifecycle', ['rect_teardown', 'rect_ctor_pair', 'rect_clone', 'rect_self_ref']],
  ['rectangle_area', ['rect_area_basic', 'rect_area_list', 'rect_area_global', 'rect_area_heap']],
  ['polygon_inheritance', ['shape_family_1', 'shape_family_2', 'shape_family_3', 'shape_mixin']],
  ['argument_exercises', ['shape_area_menu', 'swap_calls', 'box_volume', 'deref_copy']],
  ['number_loops', ['parity_mean', 'parity_average', 'number_draw']],
];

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

// A README.md: its title, the line under it (the idea), and the rest.
export function readLesson(folder) {
  const text = readFileSync(join(folder, 'README.md'), 'utf8');
  const [title, , idea, ...rest] = text.split('\n');
  return {title: title.replace(/^# /, ''), idea, body: rest.join('\n')};
}

// The sample in a lesson: the piped input, if any ("echo 3 7 | ...").
export function sampleInput(body) {
  const command = body.match(/^\$ (?:echo (.*) \| )?build\/default\/bin\/\w+$/m);
  return command && command[1] !== undefined ? command[1] : null;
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

function page({title, stylesheets, scripts, body, depth}) {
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
<body data-state="idle">
${body}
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

function buildLesson(name, lesson, group, neighbours, files) {
  const [previous, next] = neighbours;
  const link = (target, label) =>
    target ? `<a href="${target}.html">${label} <code>${target}</code></a>` : '<span></span>';
  const code = files
    .map(
      (file) => `<figure class="source">
<figcaption>${escape(file.name)}</figcaption>
<pre><code class="hljs language-cpp">${hljs.highlight(readFileSync(file.path, 'utf8'), {language: 'cpp'}).value}</code></pre>
</figure>`,
    )
    .join('\n');
  return page({
    title: `${name}: C++ console lessons`,
    stylesheets: ['assets/xterm.css', 'assets/highlight.css', 'assets/site.css'],
    scripts: ['assets/xterm.js', `programs/${name}.js`, 'assets/lesson.js'],
    depth: 1,
    body: `<header class="site"><nav><a href="../index.html">All lessons</a> · ${escape(group.title)}</nav>
<h1><code>${escape(name)}</code></h1>
<p class="idea">${inline(lesson.idea)}</p></header>
<main class="lesson">
<section class="run">
<div class="controls"><button id="run" type="button">Run</button><span id="status" role="status">Press Run to start the program.</span></div>
<div id="terminal"></div>
</section>
<article class="text">
${marked.parse(lesson.body)}
</article>
<section class="sources">
<h2>The source</h2>
${code}
</section>
</main>
<footer class="site"><nav>${link(previous, '←')} ${link(next, '→')}</nav></footer>`,
  });
}

function main() {
  const programs = argument('--programs');
  const out = argument('--out');
  for (const folder of ['assets', 'lessons', 'programs']) {
    mkdirSync(join(out, folder), {recursive: true});
  }
  copyFileSync(join(modules, '@xterm/xterm/lib/xterm.js'), join(out, 'assets/xterm.js'));
  copyFileSync(join(modules, '@xterm/xterm/css/xterm.css'), join(out, 'assets/xterm.css'));
  copyFileSync(join(modules, 'highlight.js/styles/github.css'), join(out, 'assets/highlight.css'));
  copyFileSync(join(web, 'site/lesson.js'), join(out, 'assets/lesson.js'));
  copyFileSync(join(web, 'site/site.css'), join(out, 'assets/site.css'));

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
  order.forEach(([name, group, subsystem], i) => {
    const script = join(programs, `${name}.js`);
    if (!existsSync(script)) {
      throw new Error(`no program script ${script}`);
    }
    copyFileSync(script, join(out, 'programs', `${name}.js`));
    const neighbours = [order[i - 1]?.[0], order[i + 1]?.[0]];
    writeFileSync(
      join(out, 'lessons', `${name}.html`),
      buildLesson(name, lessons.get(name), group, neighbours, sources(subsystem, name)),
    );
  });
  console.log(`site: ${join(out, 'index.html')} (${order.length} lessons)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main();
}
