// @ts-check
// The tasks' solutions are diffs against their lessons (try/NAME.diff), which
// the site applies with tools/apply-diff.mjs and the native build with
// cmake/apply_diff.cmake. Both appliers are held to one table of cases
// (tests/try_it/apply_diff, a case a folder; the native one by ctest's
// apply_diff.CASE), and every solution's files as the site applies them are
// byte for byte those the native build compiled.
import assert from 'node:assert/strict';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {describe, test} from 'node:test';
import {describeIf} from './session.mjs';
import {applyDiff} from '../tools/apply-diff.mjs';
import {LESSONS, lessonSources} from '../tools/lessons.mjs';
import {solutionFiles, solutionNames} from '../tools/tasks.mjs';
import {ROOT} from '../tools/toolchain.mjs';

const CASES = join(ROOT, 'tests/try_it/apply_diff');
const NATIVE = resolve(process.env.LESSONS_NATIVE_BUILD ?? join(ROOT, 'build/default'));
const APPLIED = join(NATIVE, 'tests/try_it');

function readFolder(folder) {
  return Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name), 'utf8')]));
}

describe('the diff applier, on the table of cases', () => {
  for (const name of readdirSync(CASES).sort()) {
    test(name, () => {
      const folder = join(CASES, name);
      const files = readFolder(join(folder, 'lesson'));
      const diff = readFileSync(join(folder, 'change.diff'), 'utf8');
      if (existsSync(join(folder, 'error.txt'))) {
        const said = readFileSync(join(folder, 'error.txt'), 'utf8').replace(/\n$/, '');
        assert.throws(() => applyDiff(diff, files, 'change.diff'), {message: said});
        return;
      }
      assert.deepEqual({...files, ...applyDiff(diff, files, 'change.diff')}, readFolder(join(folder, 'expected')));
    });
  }
});

const noNative = existsSync(join(APPLIED, 'checked_tasks.inc')) ? false : `no native build's solutions in ${APPLIED} (cmake --preset default)`;

describeIf(noNative)('every solution, as the native build applied it', () => {
  for (const {subsystem, name} of LESSONS) {
    const folder = join(ROOT, subsystem, name);
    for (const task of solutionNames(folder)) {
      test(`${name}: try/${task}.diff`, () => {
        const own = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
        const files = {...own, ...solutionFiles(folder, task)};
        const native = join(APPLIED, `checked_${name}_${task}`);
        for (const [file, text] of Object.entries(files)) {
          assert.ok(Buffer.from(text, 'utf8').equals(readFileSync(join(native, file))), `${file} differs from ${join(native, file)}`);
        }
      });
    }
  }
});
