// @ts-check
// A lesson's stepping build run in Node.js with the page's own WebAssembly
// host, its steps recorded as the page records them (step-record.js) and
// read back (step-state.js): for the tests and the benchmark.
import {existsSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {runProgram} from '../site/wasi-host.js';
import {StepRecorder} from '../site/step-record.js';
import {StepLog} from '../site/step-state.js';
import {KEY_WAIT, readLesson, sampleInput} from '../tools/lessons.mjs';
import {SITE} from './browser.mjs';
import {ROOT} from './session.mjs';

export const PROGRAMS = process.env.LESSONS_PROGRAMS ?? join(SITE, '../programs');
export const noPrograms = existsSync(join(PROGRAMS, 'swap_calls.step.wasm')) ? false : `no stepping builds in ${PROGRAMS} (build the web preset first)`;

/**
 * Runs a module in Node with `input` (the lines of a console's standard
 * input, then a key for a key wait) and, for a stepping build, records
 * its steps.
 * @param {WebAssembly.Module} module @param {string} name @param {string} input
 * @param {{plan: any, debug: any} | null} stepping
 */
export async function runWith(module, name, input, stepping = null) {
  const lines = input.split(/(?<=\n)/).filter((line) => line !== '');
  let output = '';
  const recorder = stepping ? new StepRecorder(stepping.plan) : null;
  const latin1 = new TextDecoder('latin1');
  const end = await runProgram(module, {
    name,
    ...(recorder
      ? {
          consoleImports: (/** @type {() => WebAssembly.Memory | null} */ memory) => recorder.imports(memory),
          onWrite: (/** @type {Uint8Array} */ bytes) => {
            recorder.wrote(bytes.length);
            return undefined;
          },
          startedAgain: () => recorder.restart(),
        }
      : {}),
    write(bytes) {
      output += latin1.decode(bytes);
    },
    readLine() {
      const line = lines.shift();
      return new TextEncoder().encode(line ?? '');
    },
    readKey() {
      return 107; // k
    },
  });
  let log = null;
  if (recorder && stepping) {
    recorder.ended();
    const {words, bytes} = recorder.take();
    log = new StepLog(stepping.plan, stepping.debug);
    log.add(words, bytes);
  }
  return {output, end, log};
}

/** A lesson's stepping build, as the site has it. @param {string} name */
export async function steppingBuild(name) {
  const module = await WebAssembly.compile(readFileSync(join(PROGRAMS, `${name}.step.wasm`)));
  const {plan, debug} = JSON.parse(readFileSync(join(PROGRAMS, `${name}.step.json`), 'utf8'));
  return {module, plan, debug};
}

/** The input of a lesson's sample: its piped numbers as a line, or a key. @param {string} subsystem @param {string} name */
export function sampleStdin(subsystem, name) {
  const input = sampleInput(readLesson(join(ROOT, subsystem, name)).body);
  return input !== null ? `${input}\n` : KEY_WAIT.has(name) ? 'k' : '';
}

/**
 * A learner's program ({'main.cpp': text}) built for Step in Node.js, as
 * the page's compiler builds an edit (step-build.js over toolchain.js), with
 * the console layer's tree of the web build.
 * @param {Record<string, string>} files
 */
export async function steppingEdit(files) {
  const {makeRunner, readTree} = await import('../tools/toolchain.mjs');
  const {buildStepping} = await import('../site/step-build.js');
  const made = await buildStepping(await makeRunner(), readTree(CONSOLE), files);
  return {module: await WebAssembly.compile(made.wasm), plan: made.plan, debug: made.debug};
}

export const CONSOLE = process.env.LESSONS_CONSOLE ?? join(SITE, '../console');
export const noConsole = existsSync(join(CONSOLE, 'pch/iostream.pch')) ? false : `no console layer built for WebAssembly in ${CONSOLE} (build the web preset first)`;
