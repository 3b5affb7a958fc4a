// @ts-check
// The places of the learner's calls that a program keeps itself where an
// engine's call stacks give no offsets (WebKit: site/where-build.js), held
// in Node.js to Node's own call stacks, which give them: every program of
// tests/faults stops at the same line, for the same reason, from the places
// as from the stack (the stack's offsets hidden, as WebKit gives none), and
// every lesson's edit prints the same bytes with them as without. (Trace's
// chains from them are held the same way in trace-transform.test.mjs.)
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';
import {describeIf} from './session.mjs';
import {SITE} from './browser.mjs';
import {LESSONS, lessonSources, readLesson, sampleInput} from '../tools/lessons.mjs';
import {readTree, ROOT, toolchain} from '../tools/toolchain.mjs';
import {lineTable} from '../site/lines.js';
import {runProgram} from '../site/wasi-host.js';
import {withPlaces} from '../site/where-build.js';

const CONSOLE = join(SITE, '..', 'console');
const missing = existsSync(join(CONSOLE, toolchain.PCH)) ? false : `no console layer at ${CONSOLE} (the web preset's build makes it)`;
const FAULTS = join(ROOT, 'tests/faults');
const TABLE = JSON.parse(readFileSync(join(FAULTS, 'faults.json'), 'utf8'));

const {runLLVM, Exit} = await import('@yowasp/clang');
const run = toolchain.runnerOver(runLLVM, Exit, () => {});

// Runs `wasm` with `input` (a line, or none), its key wait given a key;
// `hidden`: its errors' call stacks without their WebAssembly frames, as an
// engine that gives no offsets has them.
async function runOnce(wasm, lines, {input = null, hidden = false} = {}) {
  let output = '';
  const decoder = new TextDecoder();
  const answers = input === null ? [] : [new TextEncoder().encode(`${input}\n`)];
  const io = {
    name: 'program',
    write: (/** @type {Uint8Array} */ bytes) => void (output += decoder.decode(bytes, {stream: true})),
    readLine: () => answers.shift() ?? new Uint8Array(0),
    readKey: () => 107,
    now: () => 1767225600n * 1000000000n,
  };
  const prepare = Error.prepareStackTrace;
  if (hidden) {
    Error.prepareStackTrace = (error, frames) => `${error}\n${frames.filter((frame) => !String(frame).includes('wasm')).join('\n')}`;
  }
  try {
    const end = await runProgram(await WebAssembly.compile(wasm), io, {jspi: false, lines});
    return {output, end};
  } finally {
    Error.prepareStackTrace = prepare;
  }
}

describeIf(missing)('the places a program keeps of its calls', () => {
  const tree = missing ? {} : readTree(CONSOLE);

  for (const [name, {page}] of Object.entries(TABLE)) {
    if (page.compileError) {
      continue;
    }
    test(`${name}: stopped at the same line from the places as from the stack`, async () => {
      const wasm = await toolchain.buildProgram(run, tree, {'main.cpp': readFileSync(join(FAULTS, `${name}.cpp`), 'utf8')}, {lines: true});
      const lines = lineTable(wasm);
      const stack = await runOnce(wasm, lines);
      const placed = await runOnce(withPlaces(wasm, lines), lines, {hidden: true});
      assert.equal(placed.output, stack.output);
      const where = ({end}) => ('trap' in end ? {trap: end.trap, file: end.file, line: end.line} : end);
      assert.deepEqual(where(placed), where(stack));
    });
  }

  for (const {subsystem, name} of LESSONS) {
    test(`${name}: its edit prints the same bytes, keeping its places`, async () => {
      const files = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
      const input = sampleInput(readLesson(join(ROOT, subsystem, name)).body);
      const wasm = await toolchain.buildProgram(run, tree, files, {lines: true});
      const lines = lineTable(wasm);
      const [plain, placed] = [await runOnce(wasm, lines, {input}), await runOnce(withPlaces(wasm, lines), lines, {input})];
      assert.deepEqual(placed, plain);
      assert.deepEqual(plain.end, {status: 0});
    });
  }
});
