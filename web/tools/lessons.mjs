// @ts-check
// The nineteen lessons: their order, their texts and their sources, as the
// site build, the tests and the benchmark read them.
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {ROOT} from './toolchain.mjs';

// The subsystems in their order, each a folder of program folders; the
// lessons are numbered in this order.
/** @type {[string, string[]][]} */
export const SUBSYSTEMS = [
  ['rectangle_lifecycle', ['rect_teardown', 'rect_ctor_pair', 'rect_clone', 'rect_self_ref']],
  ['rectangle_area', ['rect_area_basic', 'rect_area_list', 'rect_area_global', 'rect_area_heap']],
  ['polygon_inheritance', ['shape_family_1', 'shape_family_2', 'shape_family_3', 'shape_mixin']],
  ['argument_exercises', ['shape_area_menu', 'swap_calls', 'box_volume', 'deref_copy']],
  ['number_loops', ['parity_mean', 'parity_average', 'number_draw']],
];

export const LESSONS = SUBSYSTEMS.flatMap(([subsystem, names]) => names.map((name) => ({subsystem, name})));

// The programs that wait for a key at the end.
export const KEY_WAIT = new Set(['rect_teardown', 'rect_ctor_pair', 'rect_clone', 'rect_self_ref']);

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

// The keys that type a lesson's sample into its terminal: the piped numbers
// and Enter, or one key for the key wait, or nothing.
export function sampleKeys(name, body) {
  const input = sampleInput(body);
  return input !== null ? [input + '\r'] : KEY_WAIT.has(name) ? ['k'] : [];
}

// The sources a learner reads and edits for a program: its main.cpp, its
// headers, and the shared header its folder uses; each as `name` (its place in the
// program's folder, as the compiler sees it) and `path` (in the repository).
export function lessonSources(subsystem, program) {
  const folder = join(ROOT, subsystem, program);
  const files = readdirSync(folder)
    .filter((name) => /\.(cpp|h)$/.test(name))
    .sort((a, b) => Number(b === 'main.cpp') - Number(a === 'main.cpp') || a.localeCompare(b));
  const list = files.map((name) => ({name, path: `${subsystem}/${program}/${name}`}));
  const main = readFileSync(join(folder, 'main.cpp'), 'utf8');
  const shared = join(ROOT, subsystem, 'dortgen.h');
  if (/#include "dortgen\.h"/.test(main) && !files.includes('dortgen.h') && existsSync(shared)) {
    list.push({name: 'dortgen.h', path: `${subsystem}/dortgen.h`});
  }
  return list.map((file) => ({...file, text: readFileSync(join(ROOT, file.path), 'utf8')}));
}
