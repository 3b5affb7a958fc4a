// @ts-check
// A checked task's verdict on one build and run of the learner's code: the
// page's Check (tasks.js) and the test of every task's solution
// (tests/tasks.test.mjs) both judge by this. A task is as web/tools/tasks.mjs
// reads it from the lesson's README.
//
// `result` is {compiled: false, diagnostics: [{file, line, severity,
// message}], sources: {file: text}, messages (all the tools said)} when the
// compiler or the linker refused the code, or
// {compiled: true, output (the program's bytes, one character each), end:
// {status} or {waiting} or {endless} or {stopped} or {crashed: text} or
// {compilerFailed: text} (the compiler itself failed, and nothing ran)},
// with `unset: text` beside it where the program, run again with other bytes
// in the memory it had not written, wrote something else (text: where), and
// `typed`: each line typed at a read, [{at (its place in the output, in
// characters), text}], which the terminal shows there and the output has
// not; `keyAt`: the place in the output of each key wait; `unused`: the
// task's input the program never asked for (its entries, {line} or {key}).
//
// With `objects` beside it, a task's made:, destroyed: and count: lines: the
// objects of the lesson's classes, as Trace's objectsOf gives them (where
// each was destroyed, and whether as its function returned).
// With `facts` beside it, a task's uses: and declares: lines: what the
// syntax tree says of the code (trace-build.js's lessonModel's facts).
// A task's stops: is held to `crashed`, the words the page stops the
// program with (run.js's endText), which must hold the task's.
// With `repeated` beside it, a task's draws: the outputs of the runs after
// the first, each with the clock a second on.
//
// The verdict: {passed, summary (one line), detail (lines aligned, or '')}.

const quote = (line) => JSON.stringify(line);

// Lines quoted as the terminal shows them: where a line was typed in the
// middle of an output line (a prompt, then the program's answer), that line
// is the terminal's two, "Enter a length : 3" then "The volume of box is 27".
// `typed` as the result gives it; a line the task expects is shown with the
// same typing where it begins as the output's line does up to there.
function quoter(output, typed = []) {
  const starts = [0];
  for (let at = output.indexOf('\n'); at >= 0; at = output.indexOf('\n', at + 1)) {
    starts.push(at + 1);
  }
  // The typing inside output line `i` (0-based): [column, text] each.
  const typing = (i) =>
    typed
      .filter(({at}) => at > starts[i] && (i + 1 >= starts.length || at < starts[i + 1]))
      .map(({at, text}) => [at - starts[i], text]);
  const shown = (line, marks) => {
    const pieces = [];
    let from = 0;
    for (const [column, text] of marks) {
      pieces.push(line.slice(from, column) + text);
      from = column;
    }
    pieces.push(line.slice(from));
    return pieces.map(quote).join(' then ');
  };
  return {
    got: (i, line) => shown(line, typing(i)),
    expected: (i, line, got) => shown(line, typing(i).filter(([column]) => got !== undefined && line.slice(0, column) === got.slice(0, column))),
  };
}

// The lines of an output: a last line end ends the last line.
export function outputLines(output) {
  const lines = output.split('\n');
  if (lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines;
}

const matches = (want, line) => (want.like !== undefined ? new RegExp(want.like).test(line) : want.line === line);

// A pattern's text where it is only text (its escapes undone), or null.
function plainText(pattern) {
  let text = '';
  for (let i = 0; i < pattern.length; ++i) {
    const character = pattern[i];
    if (character === '\\') {
      const next = pattern[++i];
      if (next === 't') {
        text += '\t';
      } else if (next !== undefined && '.\\()[]{}?*+|^$/-'.includes(next)) {
        text += next;
      } else {
        return null; // \d and its kin
      }
    } else if ('.()[]{}?*+|^$'.includes(character)) {
      return null;
    } else {
      text += character;
    }
  }
  return text;
}

// A like: line as the learner reads it: as its check says it (`as`), or a
// text at the start or end of a line in words, or else its pattern.
function describe(like, as) {
  if (as !== undefined) {
    return as;
  }
  const starts = like.startsWith('^');
  const ends = like.endsWith('$') && !like.endsWith('\\$');
  const text = plainText(like.slice(starts ? 1 : 0, ends ? -1 : undefined));
  if (text === null) {
    return `a line like /${like}/`;
  }
  return starts && ends ? quote(text) : starts ? `a line beginning ${quote(text)}` : ends ? `a line ending ${quote(text)}` : `a line with ${quote(text)}`;
}
const shown = (want) => (want.like !== undefined ? describe(want.like, want.as) : quote(want.line));

// A pattern with its counts loosened: `{8}` as `+`, `{0,3}` as `*`, so that
// a line one column short of a field's width still matches it.
function loosened(pattern) {
  let text = '';
  let inClass = false;
  for (let i = 0; i < pattern.length; ++i) {
    const count = inClass ? null : /^\{(\d+)(,\d*)?\}/.exec(pattern.slice(i));
    if (pattern[i] === '\\') {
      text += pattern.slice(i, i + 2);
      ++i;
    } else if (count) {
      text += count[1] === '0' ? '*' : '+';
      i += count[0].length - 1;
    } else {
      inClass = pattern[i] === '[' ? true : pattern[i] === ']' ? false : inClass;
      text += pattern[i];
    }
  }
  return text;
}

// The line from `at` on that comes nearest a like: line's pattern: the first
// that matches it with its counts loosened, or else the first that matches
// the longest start of it (at least half, and some of its text), or -1.
function nearLike(like, got, at) {
  const loose = loosened(like);
  if (loose !== like) {
    const pattern = new RegExp(loose);
    const found = got.findIndex((line, i) => i >= at && pattern.test(line));
    if (found >= 0) {
      return found;
    }
  }
  for (let length = like.length - 1; length >= like.length / 2; --length) {
    let start;
    if (!/\w/.test(like.slice(0, length).replace(/\\./g, ''))) {
      break; // no text of the line left to go by
    }
    try {
      start = new RegExp(like.slice(0, length));
    } catch {
      continue; // a start that is no pattern by itself
    }
    const found = got.findIndex((line, i) => i >= at && start.test(line));
    if (found >= 0) {
      return found;
    }
  }
  return -1;
}

// Two lines, one under the other: what the task expects and what came.
function aligned(number, expected, got) {
  const at = `line ${number}`;
  const pad = ' '.repeat(at.length);
  return `${at}  expected: ${expected}\n${pad}  got:      ${got}`;
}

// The first line where the whole output differs, said as a missing line, an
// extra line or a changed line.
function compareWhole(expected, got, q) {
  for (let i = 0; i < Math.max(expected.length, got.length); ++i) {
    if (expected[i] === got[i]) {
      continue;
    }
    const number = i + 1;
    const want = i < expected.length ? q.expected(i, expected[i], got[i]) : '';
    const came = i < got.length ? q.got(i, got[i]) : '';
    if (i >= got.length || (i + 1 < expected.length && expected[i + 1] === got[i])) {
      return {summary: `Line ${number} is missing: ${want}.`, detail: aligned(number, want, i < got.length ? `${came} (the line after it)` : '(the output ended)')};
    }
    if (i >= expected.length || (i + 1 < got.length && got[i + 1] === expected[i])) {
      return {summary: `Line ${number} is one too many: ${came}.`, detail: aligned(number, i < expected.length ? want : '(the end of the output)', `${came} (extra)`)};
    }
    return {summary: `Line ${number} differs: ${came} where the task expects ${want}.`, detail: aligned(number, want, came)};
  }
  return null;
}

// The `has` lines, in order, and no `not` line.
// A line that begins as another (up to its first ':' or '='), such as
// "x : 3" and "x : 7": the one changed into the other.
const head = (line) => line.split(/[:=]/)[0];
const labelled = (line) => /[:=]/.test(line);
const sameHead = (want, line) => want.line !== undefined && labelled(want.line) && labelled(line) && head(line) === head(want.line);
const changed = (want, number, line, q) => ({
  summary: `Line ${number} differs: ${q.got(number - 1, line)} where the task expects ${q.expected(number - 1, want.line, line)}.`,
  detail: aligned(number, q.expected(number - 1, want.line, line), q.got(number - 1, line)),
});

// How many characters one line needs changed to be the other (put in,
// taken out or replaced, each one).
function distance(a, b) {
  let row = Array.from({length: b.length + 1}, (_, j) => j);
  for (let i = 1; i <= a.length; ++i) {
    const next = [i];
    for (let j = 1; j <= b.length; ++j) {
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return row[b.length];
}

// Of the lines from `at` on that `may` be the one `line` was changed into,
// the one nearest it (the first of those as near), or -1: of "Enter a
// number : The number is odd" and "Enter a number : The mean is 2.33333",
// the second is "Enter a number : The mean is 2" changed. (Lines measured
// by their first 200 characters: a long line costs no more.)
function nearest(line, got, at, may) {
  let best = -1;
  let least = Infinity;
  for (let i = at; i < got.length; ++i) {
    if (may(got[i])) {
      const far = distance(line.slice(0, 200), got[i].slice(0, 200));
      if (far < least) {
        [best, least] = [i, far];
      }
    }
  }
  return best;
}

function compareLines(task, got, q) {
  let at = 0; // the next line of the output to look at
  const passed = []; // each wanted line matched so far: [want, where it was due, where it was found]
  for (const want of task.has) {
    const found = got.findIndex((line, i) => i >= at && matches(want, line));
    if (found < 0) {
      // The first difference: a line matched further on than where it was
      // due, where a line that begins as it does stood instead, changed; or
      // else the line that is not there, changed where the line nearest it
      // of those like it is, or missing.
      const early = passed.find(([wanted, due, where]) => where > due && sameHead(wanted, got[due]));
      if (early) {
        return changed(early[0], early[1] + 1, got[early[1]], q);
      }
      const near = nearest(want.line, got, at, (line) => sameHead(want, line));
      if (near >= 0) {
        return changed(want, near + 1, got[near], q);
      }
      const nearly = want.like !== undefined ? nearLike(want.like, got, at) : -1;
      if (nearly >= 0) {
        return {summary: `Line ${nearly + 1} differs: ${q.got(nearly, got[nearly])} where the task expects ${shown(want)}.`, detail: aligned(nearly + 1, shown(want), q.got(nearly, got[nearly]))};
      }
      const after = at > 0 ? `after line ${at} (${q.got(at - 1, got[at - 1])})` : 'in the output';
      return {summary: `A line is missing ${after}: ${shown(want)}.`, detail: aligned(at + 1, shown(want), at < got.length ? q.got(at, got[at]) : '(the output ended)')};
    }
    passed.push([want, at, found]);
    at = found + 1;
  }
  for (const unwanted of task.not) {
    const found = got.indexOf(unwanted);
    if (found >= 0) {
      return {summary: `Line ${found + 1} is one the task does not want: ${q.got(found, got[found])}.`, detail: aligned(found + 1, '(not this line)', `${q.got(found, got[found])} (extra)`)};
    }
  }
  return null;
}

// A line as compared: without its spaces, so that "f(3,4);" is "f(3, 4);".
const bare = (line) => line.replace(/\s+/g, '');

// The lines (1-based) of `learner` that stand where line `at` of `reference`
// does: that line, where the learner left it as it is (spaces aside); else
// every line between the nearest lines around it that both files share
// (their longest common run of lines), so that the statement is found
// however the learner wrote it: other spacing, a brace on the next line,
// other names, another form of the same statement.
export function linesAt(reference, at, learner) {
  const a = reference.map(bare);
  const b = learner.map(bare);
  // lengths[i][j]: the longest common run of a[i..] and b[j..].
  const lengths = Array.from({length: a.length + 1}, () => new Uint16Array(b.length + 1));
  for (let i = a.length - 1; i >= 0; --i) {
    for (let j = b.length - 1; j >= 0; --j) {
      lengths[i][j] = a[i] === b[j] ? lengths[i + 1][j + 1] + 1 : Math.max(lengths[i + 1][j], lengths[i][j + 1]);
    }
  }
  const paired = new Map(); // a line of the reference -> its line in the learner's
  for (let i = 0, j = 0; i < a.length && j < b.length; ) {
    if (a[i] === b[j]) {
      paired.set(i++, j++);
    } else if (lengths[i + 1][j] >= lengths[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  const line = at - 1;
  if (paired.has(line)) {
    return [paired.get(line) + 1];
  }
  let before = -1;
  for (let i = line - 1; i >= 0 && before < 0; --i) {
    before = paired.get(i) ?? -1;
  }
  let after = b.length;
  for (let i = line + 1; i < a.length && after === b.length; ++i) {
    after = paired.get(i) ?? b.length;
  }
  const lines = [];
  for (let j = before + 1; j < after; ++j) {
    lines.push(j + 1);
  }
  return lines;
}

// Whether diagnostic `d` is at the statement of `place` (a task's at: or
// accepts:), in the learner's `sources`.
function isAt(place, d, sources) {
  if (d.file !== place.file) {
    return false;
  }
  const learner = (sources[d.file] ?? '').split('\n');
  if (place.reference === undefined) {
    return (learner[d.line - 1] ?? '').includes(place.text); // a task read without its solution
  }
  return linesAt(place.reference.split('\n'), place.line, learner).includes(d.line);
}

// Whether `diagnostic` is the error the task expects: one of its messages,
// at the statement the task is about.
const isExpectedError = (task, d, sources) => d.severity === 'error' && task.error.some((text) => d.message.includes(text)) && isAt(task.at, d, sources);

// "a" or "an" before words (a fault's, a type's), where they have none of
// their own.
const article = (words) => (/^(an?|the) /i.test(words) ? '' : /^[aeiou]/i.test(words) ? 'an ' : 'a ');

// What a task's uses: or declares: line finds not so in the code's facts,
// or null.
function factDiffers(wanted, facts) {
  if (facts === null) {
    return 'The page could not read the code’s syntax tree to check it: press Check again.';
  }
  if (wanted.loop) {
    return facts.loops.length > 0 ? null : 'The code has no loop (for, while or do): the task expects one.';
  }
  if (wanted.defaultOf) {
    return facts.defaults.some((each) => each.callee === wanted.defaultOf)
      ? null
      : `No call of ${wanted.defaultOf} leaves an argument to its default: the task expects one that does.`;
  }
  if (wanted.call) {
    // As the tree writes it: spaces aside.
    const bare = (text) => text.replace(/\s+/g, '');
    const callee = wanted.call.slice(0, wanted.call.indexOf('(')).split(/\.|->/).pop();
    const like = facts.calls.filter((each) => each.callee === callee).map((each) => each.written);
    return like.some((each) => bare(each) === bare(wanted.call))
      ? null
      : `No call ${wanted.call} is made${like.length ? ` (the calls of ${callee}: ${[...new Set(like)].join(', ')})` : ''}: the task expects it.`;
  }
  if (wanted.callsOf) {
    return facts.calls.some((each) => each.callee === wanted.callsOf) ? null : `The code makes no call of ${wanted.callsOf}: the task expects one.`;
  }
  if (wanted.fixedTo) {
    const moving = facts.calls.find((each) => each.callee === wanted.fixedTo && !each.fixed);
    const given = moving?.written.slice(moving.written.indexOf('(') + 1, -1);
    return moving
      ? `${wanted.fixedTo} is given ${given}, which the program works out as it runs: the task expects a fixed number, written in the code.`
      : null;
  }
  if (wanted.ofType) {
    // As written, or as the type it stands for (an alias, `auto`); a
    // template named without its arguments is any of its types (the tree
    // writes `<>` where the arguments are left to their defaults).
    const template = !wanted.ofType.includes('<');
    const bare = (type) => {
      const plain = type?.replace(/\s+/g, '').replace(/\bstd::__\w+::/g, 'std::');
      return template ? plain?.replace(/<.*>$/, '') : plain;
    };
    return facts.variables.some((each) => bare(each.type) === bare(wanted.ofType) || bare(each.desugared) === bare(wanted.ofType))
      ? null
      : `No variable of type ${wanted.ofType} is declared: the task expects one.`;
  }
  if (wanted.functionOf) {
    const found = facts.signatures.filter((each) => each.name === wanted.functionOf);
    const list = (types) => `(${types.join(', ')})`;
    if (found.length === 0) {
      return `No function named ${wanted.functionOf} is declared: the task expects it, taking ${list(wanted.parameters)}.`;
    }
    return found.some((each) => list(each.parameters) === list(wanted.parameters))
      ? null
      : `${wanted.functionOf} takes ${list(found[0].parameters)}, not ${list(wanted.parameters)}: the task expects its parameters to be ${wanted.parameters.every((type) => type.endsWith('&')) ? 'references' : 'of those types'}.`;
  }
  if (wanted.noCallOf) {
    const calls = [...new Set(facts.calls.filter((each) => each.callee === wanted.noCallOf).map((each) => each.written))];
    return calls.length === 0 ? null : `The code still calls ${wanted.noCallOf} (${calls.join(', ')}): the task expects no call of it.`;
  }
  if (wanted.callOf) {
    const calls = facts.calls.filter((each) => each.callee === wanted.callOf);
    const plural = (n) => `${n} ${n === 1 ? 'argument' : 'arguments'}`;
    return calls.some((each) => each.given === wanted.given)
      ? null
      : `No call of ${wanted.callOf} is given ${plural(wanted.given)}${calls.length ? ` (its calls are given ${[...new Set(calls.map((each) => each.given))].join(', ')})` : ''}: the task expects one, the rest left to their defaults.`;
  }
  if (wanted.virtualDestructorOf) {
    const found = facts.destructors.find((each) => each.className === wanted.virtualDestructorOf);
    return found?.virtual ? null : `${wanted.virtualDestructorOf} ${found ? 'declares a destructor that is not virtual' : 'declares no destructor of its own'}: the task expects a virtual one.`;
  }
  if (wanted.assigns) {
    // The function as Trace names it (Dortgen::degerVer, sekil::kenar), or
    // without its class or namespace where it is the only one of that name.
    let function_ = wanted.in;
    if (!wanted.in.includes('::') && !(facts.functions ?? []).includes(wanted.in)) {
      const named = (facts.functions ?? []).filter((each) => each.endsWith(`::${wanted.in}`));
      if (named.length > 1) {
        return `More than one function is named ${wanted.in} (${named.join(', ')}): the task means one of them, and cannot say which.`;
      }
      function_ = named[0] ?? wanted.in;
    }
    return facts.assigns.some((each) => each.name === wanted.assigns && each.function === function_)
      ? null
      : `${function_} assigns nothing to ${wanted.assigns}: the task expects it to.`;
  }
  if (wanted.constructorOf) {
    return facts.constructors.some((each) => each.className === wanted.constructorOf)
      ? null
      : `${wanted.constructorOf} declares no constructor of its own: the task expects one.`;
  }
  const found = facts.variables.filter((each) => each.name === wanted.variable);
  if (found.length === 0) {
    return `No variable named ${wanted.variable} is declared: the task expects it${wanted.type ? `, ${article(wanted.type)}${wanted.type}` : ''}.`;
  }
  if (wanted.braces) {
    return found.some((each) => each.braces) ? null : `${wanted.variable} is declared without braces: the task expects it initialised with them (\`${wanted.variable}{}\`).`;
  }
  return found.some((each) => each.type === wanted.type) ? null : `${wanted.variable} is declared as ${quote(found[0].type)}, not as ${quote(wanted.type)}.`;
}

// How an object was made, in words.
function madeText(object) {
  if (object.copyKind) {
    return `as a ${object.copyKind} of another`;
  }
  return object.constructor ? `by ${object.constructor}` : 'by a constructor';
}

// What a task's made:, destroyed: or count: line finds not so in the run's
// objects, or null.
function objectDiffers(wanted, objects) {
  if (wanted.count !== undefined) {
    const made = objects.filter((object) => object.className === wanted.className);
    if (made.length === wanted.count) {
      return null;
    }
    const names = made.map((object) => object.label).join(', ');
    return `The program made ${made.length} ${wanted.className} ${made.length === 1 ? 'object' : 'objects'}${names ? ` (${names})` : ''}: the task expects ${wanted.count}.`;
  }
  // An object by its name, or "a Dortgen": any of that class.
  const label = wanted.made ?? wanted.destroyed;
  const ofClass = /^an? (\w+)$/.exec(label)?.[1] ?? null;
  const candidates = objects.filter((each) => (ofClass ? each.className === ofClass : each.label === label));
  if (candidates.length === 0) {
    return ofClass
      ? `No ${ofClass} object is made: the task expects one.`
      : `No object named ${label} is made: the task expects ${wanted.made !== undefined ? 'it made' : 'it destroyed'}${wanted.copyOf ? ` as a copy of ${wanted.copyOf}` : ''}${wanted.returnOf ? ` as ${wanted.returnOf} returns` : ''}.`;
  }
  const said = candidates.map((each) => objectDiffersOne(wanted, each, each.label, objects));
  return said.includes(null) ? null : said[0];
}

// Where and why an object was destroyed, in words: "at the end of a block
// inside main (main.cpp line 58)".
function destroyedWhere({at, why, returning}) {
  const where = at ? ` (${at.file} line ${at.line})` : '';
  const words = {
    block: returning ? `as ${at?.function ?? 'its function'} returns` : `at the end of a block${at?.function ? ` inside ${at.function}` : ''}`,
    delete: 'at its delete',
    parameter: 'at the end of the call it was a parameter of',
    temporary: 'as a temporary, at the end of its statement',
    part: 'with the object it is part of',
    library: 'in the C++ library’s code',
    exit: 'at the end of the program, after main returned',
  };
  return `${words[why] ?? 'by its destructor'}${why === 'part' || why === 'library' || why === 'exit' ? '' : where}`;
}

// What `wanted` finds not so of `object` (called `label`), or null.
function objectDiffersOne(wanted, object, label, objects) {
  if (wanted.copyOf) {
    const source = object.copyOf ? objects[object.copyOf - 1] : null;
    if (source?.label !== wanted.copyOf || object.copyKind !== 'copy') {
      return `${label} is made ${source ? `as a ${object.copyKind} of ${source.label}` : madeText(object)}, not copied from ${wanted.copyOf}.`;
    }
  }
  if (wanted.beforeMain && !object.madeAt?.beforeMain) {
    return `${label} is made in ${object.madeAt?.function ?? 'the program'}${object.madeAt ? ` (${object.madeAt.file} line ${object.madeAt.line})` : ''}, not before main.`;
  }
  if (wanted.destroyed !== undefined) {
    if (!object.destroyed) {
      return `${label} is never destroyed: the task expects it destroyed${wanted.atDelete ? ' at its delete' : wanted.returnOf ? ` as ${wanted.returnOf} returns` : ''}.`;
    }
    if (wanted.atDelete && object.destroyed.why !== 'delete') {
      return `${label} is destroyed, but not by a delete: the task expects it destroyed at its delete.`;
    }
    // As the function returns: at the end of its body, not of a block
    // inside it that ends before.
    const {why, returning, at} = object.destroyed;
    if (wanted.returnOf && !(why === 'block' && returning && at?.function === wanted.returnOf)) {
      return `${label} is destroyed ${destroyedWhere(object.destroyed)}, not as ${wanted.returnOf} returns.`;
    }
  }
  return null;
}

// A task's draws: over every run's output, the numbers the pattern's group
// takes are each from `from` to `to`, and every one of them comes; or what
// is not so.
function drawsDiffer({from, to, like, same = false}, outputs) {
  const pattern = new RegExp(like);
  if (same) {
    return drawsChange(pattern, outputs) ?? drawsRepeat(outputs.map((output) => outputLines(output).flatMap((line) => pattern.exec(line)?.[1] ?? [])));
  }
  const seen = new Set();
  let count = 0;
  const drawn = outputs.map(() => /** @type {number[]} */ ([]));
  for (const [run, output] of outputs.entries()) {
    for (const [i, line] of outputLines(output).entries()) {
      const match = pattern.exec(line);
      if (!match || match[1] === undefined) {
        continue;
      }
      const number = Number(match[1]);
      count += 1;
      drawn[run].push(number);
      if (!(number >= from && number <= to)) {
        return {
          summary: `A number came that the task does not expect: ${number} (run ${run + 1} of ${outputs.length}, line ${i + 1}), where every number is to be from ${from} to ${to}.`,
          detail: aligned(i + 1, `a number from ${from} to ${to}`, quote(line)),
        };
      }
      seen.add(number);
    }
  }
  // One number over and over says more than the numbers that never came.
  const repeat = drawsRepeat(drawn);
  if (repeat) {
    return repeat;
  }
  const never = [];
  for (let number = from; number <= to && never.length <= 10; ++number) {
    if (!seen.has(number)) {
      never.push(number);
    }
  }
  if (never.length > 0) {
    const which = never.length === 1 ? `${never[0]} never came` : `${never.slice(0, -1).join(', ')} and ${never[never.length - 1]} never came`;
    return {summary: `Over ${count.toLocaleString('en')} numbers drawn in ${outputs.length} ${outputs.length === 1 ? 'run' : 'runs'} (each with the clock a second on), ${which}: every number from ${from} to ${to} is to come.`, detail: ''};
  }
  // Numbers that are the same in every run, whatever the clock, are not
  // drawn: a table written out, or a seed that does not change.
  const first = drawn[0].join(' ');
  if (outputs.length > 1 && drawn.every((numbers) => numbers.join(' ') === first)) {
    return {summary: `Every one of the ${outputs.length} runs (each with the clock a second on) gave the same numbers: the task expects them drawn anew in each run.`, detail: ''};
  }
  return null;
}

// One number drawn over and over in every run (`numbers`, each run's):
// rand seeded again before each draw, each time from the same place. What
// is so, or null. Seeded from the clock, a run's draws change once where
// its second changed while it ran: still one number over and over, then
// another (numbers drawn anew change far more often).
function drawsRepeat(numbers) {
  const changes = (run) => run.filter((number, i) => i > 0 && number !== run[i - 1]).length;
  const once = numbers.filter((run) => changes(run) === 0).length;
  // (A run that changed once is one number over and over where it is long
  // enough and most runs did not change at all.)
  const repeats = (run) => run.length >= 2 && (changes(run) === 0 || (changes(run) === 1 && run.length >= 4 && 2 * once >= numbers.length));
  if (numbers.length === 0 || !numbers.every(repeats)) {
    return null;
  }
  const [first] = numbers;
  const cause = 'a seed set again before each draw starts rand at the same place each time (is srand called in the loop?). The task expects it set once, before the numbers are drawn.';
  if (!numbers.every((run) => changes(run) === 0)) {
    const some = numbers.slice(0, 2).map((run, i) => `run ${i + 1}: ${[...new Set(run)].join(' then ')}`);
    return {summary: `The numbers drawn in a run are one number over and over (then another, where the clock's second changed as it ran), in each of the ${numbers.length} runs (${some.join(', ')}, …): ${cause}`, detail: ''};
  }
  if (numbers.every((run) => run[0] === first[0] && run.length === first.length)) {
    return {summary: `All ${first.length} numbers drawn are ${first[0]}, in ${numbers.length === 1 ? 'the run' : `each of the ${numbers.length} runs`}: ${cause}`, detail: ''};
  }
  const some = numbers.slice(0, 2).map((run, i) => `run ${i + 1}: ${run.length} times ${run[0]}`);
  return {summary: `All the numbers drawn in a run are one number, in each of the ${numbers.length} runs (${some.join(', ')}, …): ${cause}`, detail: ''};
}

// A task's "draws: the same": every run draws the numbers the first did,
// whatever the clock; or the first run that does not, and where.
function drawsChange(pattern, outputs) {
  const numbers = (output) =>
    outputLines(output).flatMap((line, i) => {
      const number = pattern.exec(line)?.[1];
      return number === undefined ? [] : [{number, i, line}];
    });
  const first = numbers(outputs[0]);
  if (first.length === 0) {
    return {summary: `No line of the output holds a number drawn (a line like /${pattern.source}/): the task expects the table.`, detail: ''};
  }
  for (let run = 1; run < outputs.length; ++run) {
    const next = numbers(outputs[run]);
    const k = next.findIndex((each, j) => each.number !== first[j]?.number);
    if (k < 0 && next.length === first.length) {
      continue;
    }
    const when = `Run ${run + 1} of ${outputs.length}, with the clock ${run} ${run === 1 ? 'second' : 'seconds'} on,`;
    const expects = 'The task expects the same numbers every time.';
    if (k < 0) {
      const numbers = (n) => `${n} ${n === 1 ? 'number' : 'numbers'}`;
      return {summary: `${when} drew ${numbers(next.length)}, where the first drew ${numbers(first.length)}. ${expects}`, detail: ''};
    }
    const {i, line} = next[k];
    const was = first[k] ? quote(first[k].line) : '(no number)';
    return {summary: `${when} drew other numbers than the first: line ${i + 1} is ${quote(line)}, where the first run's was ${was}. ${expects}`, detail: aligned(i + 1, was, quote(line))};
  }
  return null;
}

const errorsOf = (result) => result.diagnostics.filter((d) => d.severity === 'error');
const said = (d) => `${d.file} line ${d.line}: ${d.message}`;

// The verdict where it is decided before the objects and the code's facts
// are looked at (they are judged after everything else but draws:, which
// is left out with them): a failure, or null where the task's made:,
// destroyed:, count:, uses: or declares: lines are still to be judged (or
// its draws:). `result` as for verdict, without its objects and facts.
export function verdictWithoutModel(task, result) {
  // A run stopped by another fault than the task's is said with what its
  // objects lack first: such a task waits for them.
  if (task.stops && (task.objects?.length ?? 0) > 0) {
    return null;
  }
  const before = verdict({...task, objects: [], facts: [], draws: null}, result);
  return before.passed ? null : before;
}

export function verdict(task, result) {
  const passed = {passed: true, summary: `✓ ${task.why}`, detail: ''};
  const failed = (summary, detail = '') => ({passed: false, summary, detail});
  if (task.error.length > 0) {
    if (result.compiled) {
      return failed(`It compiled, and ran: the task expects the compiler to refuse it, at the line of ${task.at.file} with ${quote(task.at.text)}.`);
    }
    if (result.diagnostics.some((d) => isExpectedError(task, d, result.sources))) {
      // And none at a statement the task says the compiler accepts.
      for (const place of task.accepts ?? []) {
        const refused = errorsOf(result).find((d) => isAt(place, d, result.sources));
        if (refused) {
          return failed(`The compiler refused it as the task expects, but also ${said(refused)}: the task expects it to accept ${quote(place.text)}.`);
        }
      }
      return passed;
    }
    const first = errorsOf(result)[0];
    return failed(
      first
        ? `The compiler refused it, but not as the task expects: ${said(first)}.`
        : 'The compiler refused it without an error at a line.',
      `expected: an error at the line of ${task.at.file} with ${quote(task.at.text)}, saying ${task.error.map(quote).join(' or ')}`,
    );
  }
  if (!result.compiled) {
    const errors = errorsOf(result);
    const first = errors[0];
    // An error at no line is the linker's, said as it says it.
    const unplaced = (result.messages ?? '').split('\n').find((line) => /\berror\b/.test(line));
    // A function called but never defined: the linker's error, placed at
    // the call by the compiler's Worker (toolchain.js's explainedLinkErrors).
    if (first && / is (called|declared) here, but never defined/.test(first.message)) {
      return failed(`The program could not be built, so nothing ran: ${said(first)}. It is marked in the editor.`);
    }
    return failed(
      first
        ? `The compiler refused it (${errors.length === 1 ? 'an error' : `${errors.length} errors`}), so nothing ran: first ${said(first)}. It is marked in the editor.`
        : `The program could not be built, so nothing ran${unplaced ? `: ${unplaced.trim()}` : ''}.`,
    );
  }
  const {end} = result;
  if (end.unset) {
    return failed(`The program read a value before it was set: ${end.unset}`);
  }
  if (end.waiting) {
    return failed(`The program waited for ${end.waiting}, which this task does not give, and was stopped.`);
  }
  if (end.endless) {
    return failed(`The program ran for ${end.endless} without ending, and was stopped: a loop without an end?`);
  }
  if (end.compilerFailed) {
    return failed(`The compiler stopped before it finished (it ran out of memory?), so nothing ran: reload the page and Check again. It said: ${end.compilerFailed.replace(/\.$/, '')}.`);
  }
  if (end.stopped) {
    return failed('The check was stopped before the program ended.');
  }
  const got = outputLines(result.output);
  const q = quoter(result.output, result.typed);
  const difference = task.out !== null ? compareWhole(task.out, got, q) : compareLines(task, got, q);
  if (task.stops) {
    // A fault made on purpose: the page is to stop the program with it.
    const expects = `the task expects it stopped at ${article(task.stops)}${task.stops}`;
    if (!end.crashed) {
      return failed(`The program ended ${end.status === 0 ? 'normally' : `with exit status ${end.status}`}: ${expects}.`, difference?.detail ?? '');
    }
    if (!end.crashed.includes(task.stops)) {
      // Stopped by another fault: where an object the task's fault comes
      // from is not as the task has it, that first, in the task's words,
      // then the fault it was stopped by.
      for (const wanted of task.objects ?? []) {
        const wrong = objectDiffers(wanted, result.objects ?? []);
        if (wrong) {
          const from = wanted.copyOf ? 'that copy' : 'that object';
          return failed(`${wrong} The task's fault, ${article(task.stops)}${task.stops}, comes from ${from}; this program was stopped by another: ${end.crashed}`, difference?.detail ?? '');
        }
      }
      return failed(`${end.crashed} That is another fault than the task's: ${expects}.`, difference?.detail ?? '');
    }
    if (difference) {
      return failed(`The program was stopped as the task expects, but its output to there differs: ${difference.summary}`, difference.detail);
    }
  } else if (end.crashed) {
    // The fault that stopped it first, then what its output lacks for it.
    return failed(`The program did not end as it should: ${end.crashed}${difference ? ` Its output to there: ${difference.summary}` : ''}`, difference?.detail ?? '');
  }
  if (difference) {
    return failed(difference.summary, difference.detail);
  }
  if (!task.stops && end.status !== task.exit) {
    return failed(`The program ended with exit status ${end.status}: the task expects ${task.exit}.`);
  }
  const unused = result.unused ?? [];
  if (unused.length > 0) {
    const what = unused[0].key !== undefined ? `the key ${quote(unused[0].key)}` : `the line ${quote(unused[0].line)}`;
    return failed(`The program ended without waiting for all the task gives: ${what} was never asked for${unused.length > 1 ? `, nor ${unused.length - 1} more` : ''}.`);
  }
  if (task.keyAfter && result.keyAt) {
    const at = result.keyAt[0];
    const before = outputLines(result.output.slice(0, at));
    const last = before.length > 0 ? before[before.length - 1] : null;
    if (last !== task.keyAfter) {
      return failed(
        `The key wait came right after ${last === null ? 'the start, before any line' : `line ${before.length}, ${q.got(before.length - 1, last)}`}: the task expects it right after ${quote(task.keyAfter)}.`,
      );
    }
  }
  for (const wanted of task.objects ?? []) {
    const wrong = objectDiffers(wanted, result.objects ?? []);
    if (wrong) {
      return failed(wrong);
    }
  }
  for (const wanted of task.facts ?? []) {
    const wrong = factDiffers(wanted, result.facts ?? null);
    if (wrong) {
      return failed(wrong);
    }
  }
  if (task.draws) {
    const wrong = drawsDiffer(task.draws, [result.output, ...(result.repeated ?? [])]);
    if (wrong) {
      return failed(wrong.summary, wrong.detail);
    }
  }
  return passed;
}
