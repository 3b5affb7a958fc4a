// @ts-check
// A lesson's checked tasks, read from the "Try it" list of its README.md.
//
// A task the page checks has, indented under its bullet, a block
//
//   ```check NAME
//   input: 3 4          a line typed, then Enter (one per read, in order)
//   key: k              one key pressed, at a key wait
//   key after: Alan3: 36   the first key wait comes right after this line
//   has: Alan1: 6       a line the output must have, after the one before it
//   like: ^ +\d+ +[1-6]$  the same, for a line that matches a pattern
//   as: a number and a die's face   how the line before, a like:, is said to
//                       the learner (else its pattern, in words where it is
//                       a text at the start or end of a line)
//   not: Alan2: 6       a line the output must not have
//   made: D, a copy of *P1   an object of the lesson's classes (as Trace
//                       names it) is made: as a copy of another, or before
//                       main ("made: *P1, before main"), or just made
//   destroyed: *p, at its delete   an object is destroyed: by its delete,
//                       or as a function returns ("destroyed: D1, as main
//                       returns": at the end of its body, not of a block
//                       inside it; a function named as Trace names it,
//                       "as Dortgen::Alan returns"), or at all
//   count: 1 Dortgen    how many objects of a class are made in all
//   uses: a loop        a fact of the code, from Clang's syntax tree: a
//                       loop; or a default argument of boxVolume (a call
//                       that leaves one out); or boxVolume(1 argument);
//                       or a call as written, D1.display(U1.area()); or
//                       a call of rand (one at least); or srand(a fixed
//                       number): every call of srand given only what the
//                       code fixes, no variable, no call (the clock's time)
//   declares: a constructor of Dortgen   or: a virtual destructor of
//                       Cokgen; or: mean, an int (its type); or: D2, with
//                       braces; or: swap(int &, int &), a function of that
//                       name with parameters of those types; or: a
//                       std::uniform_int_distribution (any of that
//                       template's types), a variable of it, whatever its
//                       name
//   assigns: marge in square   the function assigns to that name (named as
//                       Trace names it, Dortgen::degerVer, or without its
//                       class or namespace where no other has its name)
//   draws: 1 6 ^ +\d+ +(\d+)$   the numbers the pattern's group takes from
//                       the output's lines, over 100 runs (each with the
//                       clock a second on), are every one from 1 to 6 and
//                       no other; or: draws: the same ^ +\d+ +(\d+)$, the
//                       same numbers in every run (a fixed seed); neither
//                       one number over and over in each run
//   out: Alan1: 6       the whole output, a line each ("out:" alone: an empty line)
//   exit: 0             the exit status (0 where it is not said)
//   stops: delete of a pointer already deleted   the page stops the program
//                       with this fault (its words as the page says them),
//                       the lines before it as has:/out: say; not with exit:
//   error: call to deleted constructor   the compiler refuses it, saying this
//   at: main.cpp: Dortgen D4 = D2;        at the statement of that file that holds this
//                                         in the solution (found in the learner's code
//                                         by the lines around it: task-check.js)
//   accepts: main.cpp: D1[1].degerVer(4, 5);   with an error: a statement
//                       the compiler must not refuse (as at:, found so)
//   why: The copies took D1's sides before the change.
//   hint: Put the new line after the copies are made.
//   ```
//
// with one `why` (what a passed check says), at most two hints, and either
// `out` lines, or `has`/`like`/`not` lines, or an `error` (one or more
// `error` lines, each a way a compiler says it) with its `at`. Its solution
// is the task's edit as a unified diff against the lesson's files,
// `try/NAME.diff` beside the lesson (apply-diff.mjs applies it; the native
// build applies it with cmake/apply_diff.cmake): web/tests/tasks.test.mjs
// and tests/programs/task_check_test.cpp hold that the solution passes the
// check and the lesson as it is does not.
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {basename, dirname, join, relative} from 'node:path';
import {applyDiff} from './apply-diff.mjs';
import {lessonSources} from './lessons.mjs';
import {ROOT} from './toolchain.mjs';

const KEYS = ['input', 'key', 'key after', 'has', 'like', 'as', 'not', 'made', 'destroyed', 'count', 'uses', 'declares', 'assigns', 'draws', 'out', 'exit', 'stops', 'error', 'at', 'accepts', 'why', 'hint'];
const FENCE = /^ {2}```check(?: (.*))?$/;

// The "## Try it" section of a README's body: [start, end) line indexes.
function trySection(lines) {
  const start = lines.findIndex((line) => line === '## Try it');
  if (start < 0) {
    return null;
  }
  let end = lines.findIndex((line, i) => i > start && /^## /.test(line));
  if (end < 0) {
    end = lines.length;
  }
  return [start + 1, end];
}

// One block's lines as a task; `fail(what)` throws with the lesson and task.
function readBlock(name, body, fail) {
  const task = {name, input: [], keyAfter: null, has: [], not: [], objects: [], facts: [], draws: null, out: null, exit: null, stops: null, error: [], at: null, accepts: [], why: null, hints: []};
  let previous = null; // the key of the line before
  for (const line of body) {
    const match = line.match(/^([a-z]+(?: [a-z]+)?):(?: (.*))?$/);
    if (!match || !KEYS.includes(match[1])) {
      fail(`"${line.trim()}" is not one of ${KEYS.map((key) => `${key}:`).join(' ')}`);
    }
    const [, key, value = ''] = match;
    const before = previous;
    previous = key;
    const needsValue = !['out', 'has', 'not'].includes(key);
    if (needsValue && value === '') {
      fail(`"${key}:" has nothing after it`);
    }
    switch (key) {
      case 'input':
        task.input.push({line: value});
        break;
      case 'key':
        if ([...value].length !== 1) {
          fail(`"key: ${value}" is not one key (one character)`);
        }
        task.input.push({key: value});
        break;
      case 'key after':
        if (task.keyAfter !== null) {
          fail('it has more than one "key after:"');
        }
        task.keyAfter = value;
        break;
      case 'has':
        task.has.push({line: value});
        break;
      case 'like':
        try {
          new RegExp(value);
        } catch (error) {
          fail(`"like: ${value}" is not a pattern: ${error.message}`);
        }
        task.has.push({like: value});
        break;
      case 'as': {
        const last = task.has[task.has.length - 1];
        if (last?.like === undefined || last.as !== undefined || before !== 'like') {
          fail(`"as: ${value}" does not follow a "like:" line`);
        }
        last.as = value;
        break;
      }
      case 'not':
        task.not.push(value);
        break;
      case 'made': {
        const made = value.match(/^(.+?)(?:, (a copy of (.+)|before main))?$/);
        task.objects.push({made: made[1], copyOf: made[3] ?? null, beforeMain: made[2] === 'before main'});
        break;
      }
      case 'destroyed': {
        const destroyed = value.match(/^(.+?)(?:(, at its delete)|, as ((?:\w+::)*~?\w+) returns)?$/);
        task.objects.push({destroyed: destroyed[1], atDelete: destroyed[2] !== undefined, returnOf: destroyed[3] ?? null});
        break;
      }
      case 'count': {
        const count = value.match(/^(\d+) (\w+)$/);
        if (!count) {
          fail(`"count: ${value}" is not "count: N CLASS"`);
        }
        task.objects.push({count: Number(count[1]), className: count[2]});
        break;
      }
      case 'uses': {
        const uses = value.match(/^(?:(a loop)|a default argument of (\w+)|(\w+)\((\d+) arguments?\)|(\w+)\(a fixed number\)|a call of (\w+)|([\w.>-]+\(.*\))|no call of (\w+))$/);
        if (!uses) {
          fail(
            `"uses: ${value}" is not "uses: a loop", "uses: a default argument of FUNCTION", "uses: FUNCTION(N arguments)", "uses: FUNCTION(a fixed number)", "uses: a call of FUNCTION", "uses: A CALL(AS, WRITTEN)" nor "uses: no call of FUNCTION"`,
          );
        }
        task.facts.push(
          uses[1]
            ? {loop: true}
            : uses[2]
              ? {defaultOf: uses[2]}
              : uses[3]
                ? {callOf: uses[3], given: Number(uses[4])}
                : uses[5]
                  ? {fixedTo: uses[5]}
                  : uses[6]
                    ? {callsOf: uses[6]}
                    : uses[7]
                      ? {call: uses[7]}
                      : {noCallOf: uses[8]},
        );
        break;
      }
      case 'declares': {
        const declares = value.match(/^(?:a constructor of (\w+)|a virtual destructor of (\w+)|(\w+), with braces|(\w+), an? (.+)|(\w+)\((.*)\)|an? ([\w:<>, ]+))$/);
        if (!declares) {
          fail(`"declares: ${value}" is not "declares: a constructor of CLASS", "a virtual destructor of CLASS", "NAME, with braces", "NAME, a TYPE", "FUNCTION(ITS PARAMETERS' TYPES)" nor "a TYPE"`);
        }
        task.facts.push(
          declares[1]
            ? {constructorOf: declares[1]}
            : declares[2]
              ? {virtualDestructorOf: declares[2]}
              : declares[3]
                ? {variable: declares[3], braces: true}
                : declares[4]
                  ? {variable: declares[4], type: declares[5]}
                  : declares[6]
                    ? {functionOf: declares[6], parameters: declares[7].split(',').map((type) => type.trim()).filter((type) => type !== '')}
                    : {ofType: declares[8]},
        );
        break;
      }
      case 'assigns': {
        const assigns = value.match(/^([\w.>-]+) in ((?:\w+::)*~?\w+)$/);
        if (!assigns) {
          fail(`"assigns: ${value}" is not "assigns: NAME in FUNCTION"`);
        }
        task.facts.push({assigns: assigns[1], in: assigns[2]});
        break;
      }
      case 'draws': {
        const same = value.match(/^the same (.+)$/);
        const draws = same ? [value, '0', '0', same[1]] : value.match(/^(-?\d+) (-?\d+) (.+)$/);
        // Its groups, counted on a pattern that also matches nothing.
        const groupsOf = (pattern) => {
          try {
            return new RegExp(`${pattern}|`).exec('').length - 1;
          } catch {
            return 0;
          }
        };
        const groups = draws ? groupsOf(draws[3]) : 0;
        if (task.draws !== null || !draws || Number(draws[1]) > Number(draws[2]) || groups < 1) {
          fail(task.draws !== null ? 'it has more than one "draws:"' : `"draws: ${value}" is not "draws: FROM TO PATTERN" nor "draws: the same PATTERN", its pattern with a group for the number`);
        }
        task.draws = same ? {same: true, like: draws[3]} : {from: Number(draws[1]), to: Number(draws[2]), like: draws[3]};
        break;
      }
      case 'out':
        (task.out ??= []).push(value);
        break;
      case 'exit':
        if (task.exit !== null || !/^\d{1,3}$/.test(value) || Number(value) > 255) {
          fail(task.exit !== null ? 'it has more than one "exit:"' : `"exit: ${value}" is not an exit status (0 to 255)`);
        }
        task.exit = Number(value);
        break;
      case 'stops':
        if (task.stops !== null) {
          fail('it has more than one "stops:"');
        }
        task.stops = value;
        break;
      case 'error':
        task.error.push(value);
        break;
      case 'at': {
        const at = value.match(/^([\w./]+): (.+)$/);
        if (task.at !== null || !at) {
          fail(task.at !== null ? 'it has more than one "at:"' : `"at: ${value}" is not "at: FILE: TEXT OF THE LINE"`);
        }
        task.at = {file: at[1], text: at[2]};
        break;
      }
      case 'accepts': {
        const accepts = value.match(/^([\w./]+): (.+)$/);
        if (!accepts) {
          fail(`"accepts: ${value}" is not "accepts: FILE: TEXT OF THE LINE"`);
        }
        task.accepts.push({file: accepts[1], text: accepts[2]});
        break;
      }
      case 'why':
        if (task.why !== null) {
          fail('it has more than one "why:"');
        }
        task.why = value;
        break;
      case 'hint':
        task.hints.push(value);
        break;
    }
  }
  if (task.why === null) {
    fail('it has no "why:", the line a passed check says');
  }
  if (task.hints.length > 2) {
    fail(`it has ${task.hints.length} hints: at most two`);
  }
  const lines = task.has.length > 0 || task.not.length > 0;
  // What a run shows beside its output: its draws, its objects.
  const more = task.draws !== null || task.objects.length > 0 || task.facts.length > 0;
  const kinds = [task.out !== null, lines, task.error.length > 0].filter(Boolean).length;
  if (kinds === 0 && !more && task.stops === null) {
    fail('it expects nothing: give "out:" lines, or "has:", "like:" and "not:" lines, or an "error:"');
  }
  if (kinds > 1) {
    fail('it mixes expectations: either "out:" lines, or "has:", "like:" and "not:" lines, or an "error:"');
  }
  if (more && task.error.length > 0) {
    fail('a program the compiler refuses does not run: no "draws:", "made:", "destroyed:", "count:", "uses:", "declares:" nor "assigns:" with an "error:"');
  }
  if (task.error.length > 0 && task.at === null) {
    fail('its "error:" has no "at:", the line the compiler names');
  }
  if ((task.at !== null || task.accepts.length > 0) && task.error.length === 0) {
    fail(`its "${task.at !== null ? 'at' : 'accepts'}:" has no "error:"`);
  }
  if (task.keyAfter !== null && !task.input.some((each) => each.key !== undefined)) {
    fail('its "key after:" has no "key:" to press');
  }
  if (task.error.length > 0 && (task.exit !== null || task.input.length > 0)) {
    fail('a program the compiler refuses does not run: no "exit:" nor input with an "error:"');
  }
  if (task.stops !== null && (task.exit !== null || task.error.length > 0)) {
    fail(task.exit !== null ? 'a program the page stops ends with no exit status: no "exit:" with a "stops:"' : 'a program the compiler refuses does not run: no "stops:" with an "error:"');
  }
  if (task.error.length === 0 && task.stops === null) {
    task.exit ??= 0;
  }
  return task;
}

// The lesson's Try it list: its tasks, each {text (its markdown), check
// (the task, or null where it has no block)}; and the body with the blocks
// taken out, for the lesson's text. Throws "LESSON: Try it task N: what".
export function readTasks(lesson, body, {folder = null, sources = null} = {}) {
  const lines = body.split('\n');
  const section = trySection(lines);
  const items = [];
  const kept = [];
  const names = new Set();
  if (section === null) {
    return {items, body};
  }
  const [start, end] = section;
  kept.push(...lines.slice(0, start));
  for (let i = start; i < end; ++i) {
    const line = lines[i];
    if (line.startsWith('- ')) {
      items.push({text: line.slice(2), check: null});
      kept.push(line);
      continue;
    }
    const fence = line.match(FENCE);
    const where = () => `${lesson}: Try it task ${items.length}`;
    if (!fence) {
      if (/```check/.test(line)) {
        throw new Error(`${where()}: a check block's fence must be "  \`\`\`check NAME", indented two spaces under its task`);
      }
      if (/^ {2}\S/.test(line) && items.length > 0) {
        items[items.length - 1].text += `\n${line.trim()}`;
      }
      if (line !== '' && !line.startsWith('  ')) {
        // The page shows the list alone, beside the editor.
        throw new Error(`${lesson}: Try it holds its list of tasks only, each a "- " line: "${line}"`);
      }
      kept.push(line);
      continue;
    }
    if (items.length === 0) {
      throw new Error(`${lesson}: Try it: a check block before the first task`);
    }
    const item = items[items.length - 1];
    const name = fence[1]?.trim() ?? '';
    const fail = (what) => {
      throw new Error(`${where()}${name ? ` (${name})` : ''}: ${what}`);
    };
    if (!/^[a-z0-9]+(-[a-z0-9]+)*$/.test(name)) {
      fail(`the block needs a name of small letters, digits and dashes: "\`\`\`check NAME"`);
    }
    if (item.check !== null) {
      fail('the task has a second check block');
    }
    if (names.has(name)) {
      fail(`the name ${name} is another task's too`);
    }
    names.add(name);
    const block = [];
    for (++i; i < end && lines[i] !== '  ```'; ++i) {
      if (lines[i] !== '' && !lines[i].startsWith('  ')) {
        fail(`the block has no end ("  \`\`\`") before "${lines[i]}"`);
      }
      if (lines[i].trim() !== '') {
        block.push(lines[i].slice(2));
      }
    }
    if (i >= end) {
      fail('the block has no end ("  ```")');
    }
    item.check = readBlock(name, block, fail);
    if (sources !== null) {
      checkSolution(item.check, folder, sources, fail);
    }
  }
  kept.push(...lines.slice(end));
  if (folder !== null) {
    for (const entry of existsSync(join(folder, 'try')) ? readdirSync(join(folder, 'try')) : []) {
      if (!entry.endsWith('.diff')) {
        throw new Error(`${lesson}: try/${entry} is not a solution: each is a task's NAME.diff`);
      }
    }
    for (const solution of solutionNames(folder)) {
      if (!names.has(solution)) {
        throw new Error(`${lesson}: try/${solution}.diff is the solution of no task of Try it`);
      }
    }
  }
  return {items, body: kept.join('\n')};
}

// The names of the lesson's solutions (try/NAME.diff), in order.
export function solutionNames(folder) {
  const dir = join(folder, 'try');
  return existsSync(dir)
    ? readdirSync(dir)
        .filter((entry) => entry.endsWith('.diff'))
        .map((entry) => entry.slice(0, -'.diff'.length))
        .sort()
    : [];
}

// The solution of the task `name` of the lesson in `folder`: its diff
// applied to the lesson's files (`sources`, {NAME: text}; the lesson's own
// unless given). The files it changes, by name, as the compiler sees them.
export function solutionFiles(folder, name, sources = null) {
  const own = sources ?? Object.fromEntries(lessonSources(basename(dirname(folder)), basename(folder)).map((file) => [file.name, file.text]));
  const diff = join(folder, 'try', `${name}.diff`);
  return applyDiff(readFileSync(diff, 'utf8'), own, relative(ROOT, diff).split('\\').join('/'));
}

function checkSolution(task, folder, sources, fail) {
  if (!existsSync(join(folder, 'try', `${task.name}.diff`))) {
    fail(`it has no solution: try/${task.name}.diff beside the lesson, the task's edit as a diff against the lesson's files`);
  }
  let files;
  try {
    files = solutionFiles(folder, task.name, sources);
  } catch (error) {
    fail(error.message);
  }
  for (const [file, text] of Object.entries(files)) {
    if (!(file in sources)) {
      fail(`try/${task.name}.diff adds ${file}, none of the lesson's files (${Object.keys(sources).join(', ')})`);
    }
    if (sources[file] === text) {
      fail(`try/${task.name}.diff leaves ${file} as it is`);
    }
  }
  // The file as the solution has it, and the line of the statement there:
  // the page finds the same statement in the learner's code by the lines
  // around it (task-check.js), whatever the learner wrote in it.
  for (const [key, place] of [['at', task.at], ...task.accepts.map((each) => ['accepts', each])]) {
    if (place === null) {
      continue;
    }
    if (!(place.file in sources)) {
      fail(`"${key}: ${place.file}: …" names none of the lesson's files (${Object.keys(sources).join(', ')})`);
    }
    const reference = files[place.file] ?? sources[place.file];
    const line = reference.split('\n').findIndex((each) => each.includes(place.text));
    if (line < 0) {
      fail(`"${key}: ${place.file}: ${place.text}" is no line of ${place.file} as the solution leaves it`);
    }
    place.line = line + 1;
    place.reference = reference;
  }
}
