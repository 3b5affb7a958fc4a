// @ts-check
// What gdb sees when it steps a lesson: the lesson built natively for the
// debugger (clang++ -O0 -g, as its folder's CMake target would be, with the
// console layer's POSIX sources) and stepped by tools/gdb-steps.py line by
// line of the lesson's own files, with each frame's arguments and locals. It
// is a second opinion on the page's Step, written without it: each step here
// is what the page's stepping must show.
//
//   const missing = await oracleMissing();   // a reason to skip, or null
//   const {steps, end, output} = await gdbSteps('argument_exercises', 'swap_calls', '3\n4\n');
//
// Run as a program, it steps each lesson named (all without a name) with its
// README's sample input, or a key for a key wait, and says what it saw:
//   node tests/gdb-oracle.mjs [--json FOLDER] [NAME...]
//
// tools/gdb-steps.py says what a step holds.
import {execFile, spawn} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync} from 'node:fs';
import {mkdir, mkdtemp, readFile, readdir, rename, rm, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {promisify} from 'node:util';
import {KEY_WAIT, LESSONS, readLesson, sampleInput} from '../tools/lessons.mjs';
import {ROOT} from '../tools/toolchain.mjs';

const run = promisify(execFile);

export const SCRIPT = join(ROOT, 'tools', 'gdb-steps.py');
export const FLAGS = ['-std=c++17', '-O0', '-g'];

/** @typedef {{block?: number, offset?: number, deleted?: true, deref?: GdbValue}} GdbHeapPlace */
/** @typedef {number | boolean | {char: number} | {float: string} | {double: string}
 *   | ({ptr: string, pastEnd?: string} & GdbHeapPlace) | ({ref: string} & GdbHeapPlace) | GdbValue[]
 *   | {type: string, bases: Record<string, GdbValue>, members: Record<string, GdbValue>}
 *   | {string: string} | {other: string}} GdbValue */
/** @typedef {{name: string, type: string, declLine: number, parameter: boolean, value: GdbValue}} GdbVar */
/** @typedef {{name: string, type: string, declLine: number, value: GdbValue}} GdbGlobal */
/** @typedef {{function: string, file: string, line: number, vars: GdbVar[]}} GdbFrame */
/** @typedef {{block: number, size: number, file: string, line: number,
 *             deletedAt: {file: string, line: number} | null}} GdbBlock */
/** @typedef {{file: string, line: number, function: string, midLine: boolean,
 *             frames: GdbFrame[], globals: GdbGlobal[], heap: GdbBlock[]}} GdbStep */
/** @typedef {{exitCode: number | null} | {signal: string}} GdbEnd */
/** @typedef {{steps: GdbStep[], end: GdbEnd | null, stopped: string | null, output: string}} GdbRun */

/** Why the oracle cannot run here (no gdb, no clang++, no debugging allowed), or null.
 * @returns {Promise<string | null>} */
export async function oracleMissing() {
  for (const [command, what] of [['gdb', 'gdb'], ['clang++', 'clang++']]) {
    try {
      await run(command, ['--version']);
    } catch {
      return `${what} is not installed: the steps as gdb sees them cannot be had here`;
    }
  }
  try {
    const {stdout} = await run('gdb', ['-batch', '-nx', '-ex', 'run', '-ex', 'print $_exitcode', '--args', '/bin/true']);
    if (!/= 0\s*$/.test(stdout)) {
      throw new Error(stdout);
    }
  } catch {
    return 'gdb cannot run a program here (no ptrace in this container?)';
  }
  return null;
}

// The console layer's sources of a POSIX program: those that
// console/CMakeLists.txt names outside its comments.
export async function consoleSources() {
  const text = await readFile(join(ROOT, 'console', 'CMakeLists.txt'), 'utf8');
  const code = text
    .split('\n')
    .map((line) => line.replace(/#.*/, ''))
    .join('\n');
  const names = [...new Set(code.match(/[\w-]+\.cpp/g) ?? [])].filter((name) => !name.includes('wasi'));
  return names.map((name) => join(ROOT, 'console', name));
}

// Every file that the build and the steps depend on, for the cache's key.
async function inputsOf(subsystem, name) {
  const folder = join(ROOT, subsystem, name);
  const lesson = (await readdir(folder)).filter((file) => /\.(cpp|h)$/.test(file)).map((file) => join(folder, file));
  const shared = (await readdir(join(ROOT, subsystem))).filter((file) => file.endsWith('.h')).map((file) => join(ROOT, subsystem, file));
  const console = (await readdir(join(ROOT, 'console'))).filter((file) => /\.(cpp|h)$/.test(file)).map((file) => join(ROOT, 'console', file));
  return {sources: lesson.filter((file) => file.endsWith('.cpp')).sort(), all: [...lesson, ...shared, ...console].sort()};
}

async function hashOf(paths, ...extra) {
  const hash = createHash('sha256');
  for (const path of paths) {
    hash.update(path).update('\0').update(await readFile(path)).update('\0');
  }
  for (const piece of extra) {
    hash.update(piece).update('\0');
  }
  return hash.digest('hex').slice(0, 16);
}

/** Builds a lesson natively for the debugger; resolves to the program's path.
 * @param {string} subsystem @param {string} name @param {string} folder where it goes */
export async function buildForGdb(subsystem, name, folder) {
  const {sources} = await inputsOf(subsystem, name);
  const program = join(folder, name);
  const args = [...FLAGS, `-I${ROOT}`, `-I${join(ROOT, subsystem)}`, ...sources, ...(await consoleSources()), '-o', program];
  await run('clang++', args, {maxBuffer: 1 << 24});
  return program;
}

/** Runs gdb over a built program. @returns {Promise<GdbRun>}
 * @param {string} subsystem @param {string} name @param {string} program
 * @param {Uint8Array | string} input @param {string} folder for its files
 * @param {Record<string, string>} [environment] more for the script (GDB_STEPS_*) */
export async function stepInGdb(subsystem, name, program, input, folder, environment = {}) {
  const inputFile = join(folder, `${name}.stdin`);
  const outFile = join(folder, `${name}.steps.json`);
  const stdoutFile = join(folder, `${name}.stdout`);
  await writeFile(inputFile, input);
  await rm(outFile, {force: true});
  const env = {
    ...process.env,
    GDB_STEPS_LESSON: join(ROOT, subsystem, name),
    GDB_STEPS_INPUT: inputFile,
    GDB_STEPS_OUT: outFile,
    GDB_STEPS_STDOUT: stdoutFile,
    ...environment,
  };
  const log = await new Promise((resolve, reject) => {
    const child = spawn('gdb', ['-batch', '-nx', '-x', SCRIPT, '--args', program], {cwd: folder, env, stdio: ['ignore', 'pipe', 'pipe']});
    /** @type {Buffer[]} */
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.length < 256 && chunks.push(chunk));
    child.stderr.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
  if (!existsSync(outFile)) {
    throw new Error(`gdb wrote no steps for ${name}:\n${log.slice(-4000)}`);
  }
  /** @type {GdbRun} */
  const result = JSON.parse(await readFile(outFile, 'utf8'));
  result.output = await readFile(stdoutFile, 'utf8');
  return result;
}

/** The steps of a lesson's program as gdb sees them, with `inputBytes` as its
 * standard input (a key wait takes one byte of it). With `cache`, a folder,
 * the build and the steps are kept there for the same sources, script and input.
 * @param {string} subsystem @param {string} name @param {Uint8Array | string} inputBytes
 * @param {{cache?: string}} [options]
 * @returns {Promise<GdbRun>} */
export async function gdbSteps(subsystem, name, inputBytes, {cache} = {}) {
  const {all} = await inputsOf(subsystem, name);
  if (cache === undefined) {
    const folder = await mkdtemp(join(tmpdir(), `gdb-oracle-${name}-`));
    try {
      const program = await buildForGdb(subsystem, name, folder);
      return await stepInGdb(subsystem, name, program, inputBytes, folder);
    } finally {
      await rm(folder, {recursive: true, force: true});
    }
  }
  const buildKey = await hashOf(all, FLAGS.join(' '));
  const folder = join(cache, `${name}-${buildKey}`);
  await mkdir(folder, {recursive: true});
  const runKey = await hashOf([SCRIPT], Buffer.from(inputBytes).toString('base64'));
  const kept = join(folder, `steps-${runKey}.json`);
  if (existsSync(kept)) {
    return JSON.parse(await readFile(kept, 'utf8'));
  }
  const program = join(folder, name);
  if (!existsSync(program)) {
    const building = await mkdtemp(join(folder, 'build-'));
    await buildForGdb(subsystem, name, building);
    await rename(join(building, name), program);
    await rm(building, {recursive: true, force: true});
  }
  const running = await mkdtemp(join(folder, 'run-'));
  try {
    const result = await stepInGdb(subsystem, name, program, inputBytes, running);
    await writeFile(`${kept}.${process.pid}`, JSON.stringify(result));
    await rename(`${kept}.${process.pid}`, kept);
    return result;
  } finally {
    await rm(running, {recursive: true, force: true});
  }
}

/** A lesson's sample input as bytes: its README's piped numbers and Enter, or
 * one key for a key wait, or nothing.
 * @param {string} subsystem @param {string} name */
export function sampleBytes(subsystem, name) {
  const input = sampleInput(readLesson(join(ROOT, subsystem, name)).body);
  return input !== null ? `${input}\n` : KEY_WAIT.has(name) ? 'k' : '';
}

/** Lines that run twice in a row in the same call: the same file and line,
 * the same functions on the stack with the same arguments (a one-line
 * destructor run for two objects is not one).
 * @param {GdbStep[]} steps */
function repeats(steps) {
  const call = (/** @type {GdbStep} */ step) =>
    JSON.stringify([step.file, step.line, step.frames.map((frame) => [frame.function, frame.vars.filter((v) => v.parameter)])]);
  const twice = new Set();
  for (let i = 1; i < steps.length; i++) {
    if (call(steps[i - 1]) === call(steps[i])) {
      twice.add(`${steps[i].file}:${steps[i].line}`);
    }
  }
  return [...twice];
}

async function main(args) {
  const json = args[0] === '--json' ? args.splice(0, 2)[1] : null;
  const chosen = LESSONS.filter(({name}) => args.length === 0 || args.includes(name));
  for (const {subsystem, name} of chosen) {
    const started = performance.now();
    const result = await gdbSteps(subsystem, name, sampleBytes(subsystem, name));
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    const starts = [...new Set(result.steps.filter((step) => step.frames.length === 1).map((step) => step.frames[0].function))];
    console.log(`${name}: ${result.steps.length} steps, ${seconds} s, end ${JSON.stringify(result.end)}` +
      `${result.stopped ? `, stopped: ${result.stopped}` : ''}; outermost frames ${starts.join(', ')}` +
      `; twice in a row ${repeats(result.steps).join(' ') || 'none'}; mid-line ${result.steps.filter((step) => step.midLine).length}`);
    if (json) {
      await mkdir(json, {recursive: true});
      await writeFile(join(json, `${name}.json`), JSON.stringify(result, null, 1));
    }
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  await main(process.argv.slice(2));
}
