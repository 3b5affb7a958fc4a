// @ts-check
// The lessons: their order, their texts and their sources, as the site build,
// the tests and the benchmark read them. The registry is lessons.json at the
// top of the repository (docs/architecture.md says how to add a lesson).
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {ROOT} from './toolchain.mjs';

const REGISTRY = JSON.parse(readFileSync(join(ROOT, 'lessons.json'), 'utf8'));

// The subsystems in their order, each a folder of program folders, as
// [folder, [name, ...]]; the lessons are numbered in this order.
/** @type {[string, string[]][]} */
export const SUBSYSTEMS = REGISTRY.subsystems.map(({folder, lessons}) => [folder, lessons.map(({name}) => name)]);

export const LESSONS = SUBSYSTEMS.flatMap(([subsystem, names]) => names.map((name) => ({subsystem, name})));

// The order suggested for a first reading, each lesson once with what it
// assumes ({name, assumes}; assumes '' where the registry says nothing): the
// lessons that give their place in it ("firstReading"), by their places, then
// the others in the course's order. The lessons keep their numbers.
/** @type {{name: string, assumes: string}[]} */
export const FIRST_READING = (() => {
  const entries = REGISTRY.subsystems.flatMap(({lessons}) => lessons);
  const places = entries.filter((entry) => entry.firstReading !== undefined).map((entry) => entry.firstReading);
  const twice = places.filter((place, i) => places.indexOf(place) !== i);
  if (twice.length > 0 || places.some((place) => !Number.isInteger(place) || place < 1)) {
    throw new Error(`lessons.json: a first reading's place is given twice or is no place (1, 2, ...): ${places.join(', ')}`);
  }
  const placed = entries.filter((entry) => entry.firstReading !== undefined).sort((a, b) => a.firstReading - b.firstReading);
  const others = entries.filter((entry) => entry.firstReading === undefined);
  return [...placed, ...others].map(({name, assumes}) => ({name, assumes: assumes ?? ''}));
})();

// The programs that wait for a key.
export const KEY_WAIT = new Set(
  REGISTRY.subsystems.flatMap(({lessons}) => lessons.filter(({keyWait}) => keyWait).map(({name}) => name)),
);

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
// headers, and the headers of its subsystem's folder that its main.cpp
// includes (rectangle_area's dortgen.h); each as `name` (its place in the
// program's folder, as the compiler sees it) and `path` (in the repository).
export function lessonSources(subsystem, program) {
  const folder = join(ROOT, subsystem, program);
  const files = readdirSync(folder)
    .filter((name) => /\.(cpp|h)$/.test(name))
    .sort((a, b) => Number(b === 'main.cpp') - Number(a === 'main.cpp') || a.localeCompare(b));
  const list = files.map((name) => ({name, path: `${subsystem}/${program}/${name}`}));
  const main = readFileSync(join(folder, 'main.cpp'), 'utf8');
  const shared = readdirSync(join(ROOT, subsystem)).filter((name) => name.endsWith('.h')).sort();
  for (const header of shared) {
    if (main.includes(`#include "${header}"`) && !files.includes(header)) {
      list.push({name: header, path: `${subsystem}/${header}`});
    }
  }
  return list.map((file) => ({...file, text: readFileSync(join(ROOT, file.path), 'utf8')}));
}
