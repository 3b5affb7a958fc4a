// @ts-check
// A unified diff applied to a set of files, strictly: each hunk must find
// its context and removed lines, byte for byte, at the line its header
// names, or nothing is applied. A task's solution is a diff against its
// lesson's files (try/NAME.diff); cmake/apply_diff.cmake applies the same
// diffs for the native build, by the same rules, to the same bytes.
//
// The form is `diff -u`'s: for each file a header
//
//   --- a/main.cpp            (--- /dev/null for a file the diff adds)
//   +++ b/main.cpp
//
// then its hunks in order, each "@@ -START,COUNT +START,COUNT @@" and its
// lines: " " context, "-" removed, "+" added, an empty line an empty context
// line, and "\ No newline at end of file" after the line that has none. A
// file name is a name in the lesson's folder, without a folder of its own.

const NAME = /^[A-Za-z0-9_][A-Za-z0-9_.-]*$/;
const HUNK = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@(?: .*)?$/;

// A header line's file: "a/NAME" (or "b/NAME"), up to a tab and a date if
// any; null for /dev/null.
function headerName(line, side, fail) {
  const path = line.slice(4).split('\t')[0].replace(/\r$/, '');
  if (path === '/dev/null' && side === 'a') {
    return null;
  }
  const name = path.startsWith(`${side}/`) ? path.slice(2) : '';
  if (!NAME.test(name)) {
    fail(`"${line}" does not name a file as ${side}/NAME`);
  }
  return name;
}

// A line in a message: in quotes, without its newline.
function shown(line) {
  return line.endsWith('\n') ? `"${line.slice(0, -1)}"` : `"${line}" (with no newline)`;
}

// The text's lines, each with its "\n" (the last may have none).
function linesOf(text) {
  return text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
}

// The diff's file sections: [{name, added, hunks: [{header, number,
// oldStart, newStart, old: [line...], new: [line...]}]}], each line with
// its "\n" unless the diff says it has none.
function parse(diff, fail) {
  const lines = diff.split('\n');
  if (lines[lines.length - 1] === '') {
    lines.pop();
  }
  const files = [];
  let i = 0;
  while (i < lines.length) {
    if (!lines[i].startsWith('--- ') || i + 1 >= lines.length || !lines[i + 1].startsWith('+++ ')) {
      fail(`line ${i + 1}: "${lines[i]}" is not a file's header (--- a/NAME, then +++ b/NAME) nor in a hunk`);
    }
    const from = headerName(lines[i], 'a', fail);
    const name = headerName(lines[i + 1], 'b', fail);
    if (from !== null && from !== name) {
      fail(`line ${i + 1}: a diff from ${from} to ${name}: a file is changed under its own name`);
    }
    if (files.some((file) => file.name === name)) {
      fail(`line ${i + 1}: ${name} has a second header`);
    }
    const file = {name, added: from === null, hunks: []};
    files.push(file);
    i += 2;
    while (i < lines.length && lines[i].startsWith('@@')) {
      const header = lines[i].replace(/\r$/, '');
      const match = header.match(HUNK);
      const hunk = {header, number: file.hunks.length + 1, old: [], new: []};
      const where = () => `hunk ${hunk.number} of ${name} (${header})`;
      if (!match) {
        fail(`line ${i + 1}: "${header}" is not a hunk's header (@@ -START,COUNT +START,COUNT @@)`);
      }
      const [oldStart, oldCount, newStart, newCount] = [match[1], match[2] ?? '1', match[3], match[4] ?? '1'].map(Number);
      Object.assign(hunk, {oldStart, oldCount, newStart, newCount});
      file.hunks.push(hunk);
      // The sides that have had their line without a newline.
      const ended = {old: false, new: false};
      for (++i; hunk.old.length < oldCount || hunk.new.length < newCount || lines[i]?.startsWith('\\'); ++i) {
        if (i >= lines.length) {
          fail(`${where()} ends before its ${oldCount} lines of the file and ${newCount} of the solution`);
        }
        const line = lines[i];
        const kind = line === '' ? ' ' : line[0];
        if (kind === '\\') {
          const last = lines[i - 1][0] ?? ' ';
          if (lines[i - 1].startsWith('@@') || lines[i - 1].startsWith('\\')) {
            fail(`line ${i + 1}: "${line}" follows no line of ${where()}`);
          }
          for (const side of last === '-' ? ['old'] : last === '+' ? ['new'] : ['old', 'new']) {
            hunk[side][hunk[side].length - 1] = hunk[side][hunk[side].length - 1].slice(0, -1);
            ended[side] = true;
          }
          continue;
        }
        if (![' ', '-', '+'].includes(kind)) {
          fail(`line ${i + 1}: "${line}" in ${where()} is none of " " (context), "-", "+"`);
        }
        const sides = kind === '-' ? ['old'] : kind === '+' ? ['new'] : ['old', 'new'];
        for (const side of sides) {
          const count = side === 'old' ? oldCount : newCount;
          if (hunk[side].length === count) {
            fail(`line ${i + 1}: ${where()} has more than its ${count} lines of the ${side === 'old' ? 'file' : 'solution'}`);
          }
          if (ended[side]) {
            fail(`line ${i + 1}: ${where()} goes on after a line with no newline at the end of the ${side === 'old' ? 'file' : 'solution'}`);
          }
          hunk[side].push(`${line.slice(1)}\n`);
        }
      }
    }
    if (file.hunks.length === 0) {
      fail(`${name} has no hunk`);
    }
  }
  if (files.length === 0) {
    fail('it changes no file');
  }
  return files;
}

// `diff` applied to `files` ({NAME: text}): the files it changes or adds,
// {NAME: text}. Throws "LABEL: what" where a hunk does not apply, naming
// the hunk and its first line that differs.
export function applyDiff(diff, files, label) {
  const fail = (what) => {
    throw new Error(`${label}: ${what}`);
  };
  const changed = {};
  for (const file of parse(diff, fail)) {
    if (file.added && file.name in files) {
      fail(`it adds ${file.name}, which the lesson has`);
    }
    if (!file.added && !(file.name in files)) {
      fail(`it changes ${file.name}, which the lesson does not have`);
    }
    const before = file.added ? [] : linesOf(files[file.name]);
    const after = [];
    let next = 0; // the first line of `before` not yet taken
    for (const hunk of file.hunks) {
      const where = `hunk ${hunk.number} of ${file.name} (${hunk.header})`;
      // A hunk that removes nothing inserts after its start line.
      const start = hunk.oldCount === 0 ? hunk.oldStart : hunk.oldStart - 1;
      if (start < next) {
        fail(`${where} starts before the end of the hunk before it`);
      }
      const expected = after.length + (start - next) + (hunk.newCount === 0 ? 0 : 1);
      if (hunk.newStart !== expected) {
        fail(`${where} puts its lines at line ${hunk.newStart} of the solution, the hunks before it at line ${expected}`);
      }
      hunk.old.forEach((line, k) => {
        const at = start + k;
        if (at >= before.length) {
          fail(`${where} wants line ${at + 1} of ${file.name}, which has ${before.length} lines`);
        }
        if (before[at] !== line) {
          fail(`${where}: line ${at + 1} of ${file.name} is ${shown(before[at])}, the diff has ${shown(line)}`);
        }
      });
      after.push(...before.slice(next, start), ...hunk.new);
      next = start + hunk.old.length;
    }
    after.push(...before.slice(next));
    const open = after.findIndex((line) => !line.endsWith('\n'));
    if (open >= 0 && open < after.length - 1) {
      fail(`line ${open + 1} of the solution's ${file.name} has no newline and is not its last`);
    }
    changed[file.name] = after.join('');
  }
  return changed;
}
