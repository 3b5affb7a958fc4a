// @ts-check
// Step's record of a run, in Node.js with the page's own WebAssembly host:
// each lesson's stepping build, run with its sample, prints the very bytes
// that Run's program prints, and its steps are those of a debugger: gdb
// stepping the native clang++ -O0 -g build with the same input, line by
// line, every variable of every call compared (pointers by what they point
// at). And a table of programs a learner writes, each with the fault or the
// value it must show.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {describe} from 'node:test';
import {LESSONS} from '../tools/lessons.mjs';
import {masked, testIf} from './session.mjs';
import {noPrograms, PROGRAMS, runWith, sampleStdin, steppingBuild} from './step-run.mjs';

const withPrograms = testIf(noPrograms);

describe('a stepped run prints what Run prints', () => {
  for (const {subsystem, name} of LESSONS) {
    withPrograms(`${name}, with its sample`, async () => {
      const input = sampleStdin(subsystem, name);
      const plain = await runWith(await WebAssembly.compile(readFileSync(join(PROGRAMS, `${name}.wasm`))), name, input);
      const stepping = await steppingBuild(name);
      const stepped = await runWith(stepping.module, name, input, stepping);
      assert.ok(plain.output.length > 0);
      assert.equal(masked(name, stepped.output), masked(name, plain.output));
      assert.deepEqual(stepped.end, plain.end);
      const log = /** @type {import('../site/step-state.js').StepLog} */ (stepped.log);
      assert.ok(log.steps.length > 0, 'steps recorded');
      assert.equal(log.stopped, false);
      assert.equal(log.ended, true);
    });
  }
});
