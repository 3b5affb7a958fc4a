// @ts-check
// What the browser tests share: one Chromium for a test file, lesson pages
// opened from disk (or from any address) with every request that would leave
// them recorded, and a learner's keys typed into the terminal.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {createReadStream, existsSync, readFileSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {availableParallelism} from 'node:os';
import {extname, join, normalize, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {launch, missingEngine, pageUrl} from './browser.mjs';
import {consoleText} from '../site/console-text.js';
import {screenText} from './screen.mjs';

export const ROOT = resolve(import.meta.dirname, '../..');
export const NATIVE = resolve(process.env.LESSONS_NATIVE_BUILD ?? join(ROOT, 'build/default'));
export const TRANSCRIPT = join(NATIVE, 'tests/pty_transcript');
export const noNativeBuild = existsSync(TRANSCRIPT)
  ? false
  : `no native pty_transcript at ${TRANSCRIPT} (a Linux build of the default preset makes it)`;

// Under CI (CI=true) nothing may be left out: a test that cannot run for
// want of an engine or of the native build fails there, saying why.
export const IN_CI = /^(1|true|yes)$/i.test(process.env.CI ?? '');

// `test`, for tests that need what `missing` says is not here (false: all
// is here). Each such test is skipped with the reason, and so counted as
// skipped (a skipped describe is counted as nothing), or under CI fails.
export function testIf(missing) {
  if (!missing) {
    return test;
  }
  if (IN_CI) {
    return (name) =>
      test(name, () => {
        throw new Error(`${missing}: under CI nothing may be skipped`);
      });
  }
  return (name, ...rest) => test(name, {skip: missing}, ...rest.filter((part) => typeof part === 'function'));
}

// describe, or where `missing` says why a suite cannot run (no engine, no
// build), one test in its place that says so: skipped, and under CI failed
// (a suite skipped whole would count as no test at all).
/** @param {string | false} missing @returns {(name: string, suite: () => void) => void} */
export function describeIf(missing) {
  if (!missing) {
    return (name, suite) => describe(name, suite);
  }
  return (name) => describe(name, () => testIf(missing)(`${name}: cannot run here`, () => {}));
}

// One browser for the tests of a file (call at its top), or of a suite
// (call in its describe): Chromium unless `engine` says otherwise, launched
// with `options` (launch's). None is started when `missing` says why it
// cannot be.
export function useBrowser(engine = 'chromium', {missing = false, options = {}} = {}) {
  const shared = {browser: null, engine};
  before(async () => {
    if (!missing) {
      shared.browser = await launch(engine, options);
    }
  });
  after(async () => {
    await shared.browser?.close();
  });
  return shared;
}

// How many pages of one browser a test may have open at once, each with
// its own lesson: a page's load, axe's run and a program's wait for its
// keys wait on the browser more than they work.
export const TABS = Math.max(2, Math.min(4, availableParallelism()));

// `each(item)` for every item, TABS of them at once, each on pages of its
// own: their results in the items' order. Where one fails, the first to
// fail in that order is the test's failure, once all are done.
/**
 * @template I, T
 * @param {I[]} items
 * @param {(item: I) => Promise<T>} each
 * @returns {Promise<T[]>}
 */
export async function inTabs(items, each) {
  /** @type {({value: T} | {error: unknown})[]} */
  const results = [];
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await each(items[i]).then(
        (value) => ({value}),
        (error) => ({error}),
      );
    }
  };
  await Promise.all(Array.from({length: Math.min(TABS, items.length)}, worker));
  const failed = results.find((result) => 'error' in result);
  if (failed && 'error' in failed) {
    throw failed.error;
  }
  return results.map((result) => ('value' in result ? result.value : undefined));
}

// A page of the site (a path in it, or a whole address), with every
// request that would leave the disk recorded. `setup(page)` runs before it
// loads (to change what the page finds).
export async function open(shared, path, {width = 1400, height = 900, setup = null, base = null} = {}) {
  const page = await shared.browser.newPage();
  await page.setViewport({width, height});
  const outside = [];
  const errors = [];
  const local = base ? new RegExp(`^(file|data|blob):|^${base.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`) : /^(file|data|blob):/;
  page.on('request', (request) => {
    if (!local.test(request.url())) {
      outside.push(request.url());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  if (setup) {
    await setup(page);
  }
  await page.goto(base ? `${base}/${path}` : pageUrl(path));
  page.checkClean = async () => {
    if (page.leaks) {
      // WebKit, through WebDriver: what the page itself saw.
      const seen = await page.leaks(local);
      outside.push(...seen.outside);
      errors.push(...seen.errors);
    }
    assert.deepEqual(outside, [], 'requests that leave the page');
    assert.deepEqual(errors, [], 'errors on the page');
  };
  return page;
}

// Runs `body` on an open page, checks that nothing left the disk and no
// error was raised, and closes it.
export async function withPage(page, body) {
  try {
    await body(page);
    await page.checkClean();
  } finally {
    await page.close();
  }
}

// The same for a page it opens.
export async function onPage(shared, path, body, options) {
  return withPage(await open(shared, path, options), body);
}

// The terminal's text, once everything written is on it.
export async function shown(page) {
  await page.evaluate(() => window.lesson.settled());
  return page.evaluate(() => window.lesson.text());
}

// How late the page is to answer, in milliseconds: the worst lateness of a
// timer of `every` ms, run again and again over `span` ms (how much later
// than asked it came), and how late the page's answer to this very question
// is past that span (a page busy when asked answers late, however fast its
// timers are afterwards).
export async function pageLateness(page, {span = 300, every = 10} = {}) {
  const asked = performance.now();
  const worst = await page.evaluate(
    (window, delay) =>
      new Promise((resolve) => {
        const start = performance.now();
        let last = start;
        let late = 0;
        const tick = () => {
          const now = performance.now();
          late = Math.max(late, now - last - delay);
          last = now;
          if (now - start < window) {
            setTimeout(tick, delay);
          } else {
            resolve(late);
          }
        };
        setTimeout(tick, delay);
      }),
    span,
    every,
  );
  return Math.max(worst, performance.now() - asked - span);
}

// The page answers: it is never more than `bound` ms late (a page that
// froze for a second or more has not answered).
export const ANSWER_BOUND = 1000;
export async function assertAnswers(page, what = 'the page answers', {bound = ANSWER_BOUND} = {}) {
  const late = await pageLateness(page);
  assert.ok(late < bound, `${what}: it was ${Math.round(late)} ms late, more than ${bound} ms`);
}

// Presses a key with its modifiers held ('Shift', 'Control').
export async function press(page, key, modifiers = []) {
  for (const modifier of modifiers) {
    await page.keyboard.down(modifier);
  }
  await page.keyboard.press(key);
  for (const modifier of [...modifiers].reverse()) {
    await page.keyboard.up(modifier);
  }
}

export const state = (page) => page.evaluate(() => document.body.dataset.state);
export const status = (page) => page.evaluate(() => document.getElementById('status').textContent);

// Waits until the program waits for a line or a key, or has ended.
export async function waitForInputOrEnd(page, timeout = 10000) {
  await page.waitForFunction(() => ['reading', 'key', 'ended'].includes(document.body.dataset.state), {
    polling: 10,
    timeout,
  });
  return state(page);
}

export async function waitForEnd(page, timeout = 10000) {
  await page.waitForFunction(() => document.body.dataset.state === 'ended', {polling: 10, timeout});
}

// A letter that puppeteer's US keyboard does not have (ü, ş), pressed in
// Chromium as a keyboard that has it sends it: a key down with its text.
// (Puppeteer would insert it as text, which the terminal, with its screen
// reader mode, takes from no key.) WebDriver presses any letter as a key.
async function pressLetter(page, letter) {
  const cdp = await page.createCDPSession();
  try {
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyDown', key: letter, text: letter, unmodifiedText: letter});
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: letter});
  } finally {
    await cdp.detach();
  }
}

// Types keys one at a time into what has the focus: "\r" is Enter, "\x7f"
// Backspace, "\t" Tab, "\x04" Ctrl-D, "\x03" Ctrl-C, "\x15" Ctrl-U.
const CONTROL_KEYS = {'\x04': 'KeyD', '\x03': 'KeyC', '\x15': 'KeyU'};
export async function typeKeys(page, keys) {
  for (const key of keys) {
    if (key === '\r') {
      await page.keyboard.press('Enter');
    } else if (key === '\x7f') {
      await page.keyboard.press('Backspace');
    } else if (key === '\t') {
      await page.keyboard.press('Tab');
    } else if (CONTROL_KEYS[key]) {
      await page.keyboard.down('Control');
      await page.keyboard.press(CONTROL_KEYS[key]);
      await page.keyboard.up('Control');
    } else if (key > '\x7f' && page.browser?.().protocol === 'cdp') {
      await pressLetter(page, key);
    } else {
      await page.keyboard.type(key);
    }
  }
}

// Runs the page's program and types each chunk of keys as soon as it
// waits; resolves to the terminal's text and the status once it has ended.
export async function runChunks(page, chunks, {timeout = 10000} = {}) {
  await page.click('#run');
  for (const chunk of chunks) {
    assert.notEqual(await waitForInputOrEnd(page, timeout), 'ended', `ended before "${chunk}"`);
    await typeKeys(page, chunk);
  }
  await waitForEnd(page, timeout);
  return {text: await shown(page), status: await status(page)};
}

// Pastes `text` into the page's terminal in one go, as the clipboard would.
export const paste = (page, text) => page.evaluate((keys) => window.lesson.terminal.terminal.paste(keys), text);

// What a real terminal shows for the native program and the same keys: its
// pseudo-terminal transcript, made into text by the tests' own terminal
// (screen.mjs), not the page's.
// `ahead`: keys typed before the program starts; `end`: how it must end.
// The transcript is read as the page reads a program's output
// (console-text.js): UTF-8, and a byte that is no part of it as code page
// 1254 shows it.
export function nativeText(name, chunks, {ahead = null, end = 'exit 0'} = {}) {
  const run = spawnSync(TRANSCRIPT, [...(ahead === null ? [] : ['--ahead', ahead]), name, ...chunks], {
    env: {...process.env, LC_ALL: 'C'},
    maxBuffer: 1 << 20,
    timeout: 30000,
  });
  assert.equal(run.stderr.toString().trim(), end, `native ${name}`);
  return screenText(consoleText(new Uint8Array(run.stdout)));
}

// number_draw's numbers vary from run to run; its layout must not.
export function masked(name, text) {
  return name === 'number_draw' ? text.replace(/^( {0,2}\d{1,2} {5})\d\d$/gm, '$1##') : text;
}

// ---- Edit ---------------------------------------------------------------------

// The first compile loads the compiler.
export const COMPILE = 120000;

// Opens Edit on a lesson page, from a cleared storage, and waits for the
// compiler.
export async function openEdit(shared, path, options) {
  const page = await open(shared, path, options);
  await page.evaluate(() => localStorage.clear());
  await page.click('#edit');
  await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
  await page.evaluate(() => window.lesson.editor.compilerReady());
  return page;
}

// A page's setup (open's `setup`) that takes JSPI away before the page's own
// scripts run, as an engine without it (WebKit, so Safari) has none: an
// edited program then runs again from its start at each read.
export const withoutJspi = (page) =>
  page.evaluateOnNewDocument(() => {
    // @ts-ignore: taken away, as an engine without JSPI has them
    delete WebAssembly.Suspending;
    // @ts-ignore
    delete WebAssembly.promising;
  });

// A describe of `title` whose tests share one Edit of `path` in `engine`,
// opened before them (`setup`: open's), and which ends with a test that the
// page raised no error and nothing left the disk (named after `prefix`).
// `body(test, page)` declares its tests: `test` skips them where the engine
// is missing; `page()` is the page.
export function describeEdit(title, engine, path, body, {setup = null, prefix = engine} = {}) {
  describe(title, () => {
    const missing = missingEngine(engine);
    const test = testIf(missing);
    const shared = useBrowser(engine, {missing});
    let page = null;
    before(async () => {
      if (!missing) {
        page = await openEdit(shared, path, {setup});
      }
    });
    body(test, () => page);
    test(`${prefix}: the page raised no error, and nothing left the disk`, async () => {
      try {
        await page.checkClean();
      } finally {
        await page.close();
      }
    });
  });
}

export const setCode = (page, text) => page.evaluate((code) => window.lesson.editor.set(code), text);

// Replaces `from` by `to` in the editor's code; `from` must be there.
export const editCode = (page, from, to) =>
  page.evaluate(
    ([a, b]) => {
      const text = window.lesson.editor.text();
      if (!text.includes(a)) {
        throw new Error(`no "${a}" in the code`);
      }
      window.lesson.editor.set(text.replace(a, b));
    },
    [from, to],
  );

// A static server on 127.0.0.1 for the site, as a learner might start one.
// Its holdNext(file, before) holds the next answer for `file` (a path in
// the folder) back: the file is sent up to the first `before` in it, and
// the rest once the function it returns is called.
export async function serve(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain'};
  /** @type {Map<string, {parts: string[], held: Promise<void>}>} */
  const holds = new Map();
  const server = createServer(async (request, response) => {
    const path = normalize(join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!path.startsWith(folder) || !existsSync(path) || !statSync(path).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[extname(path)] ?? 'application/octet-stream'});
    const hold = holds.get(path);
    if (hold) {
      holds.delete(path);
      response.write(hold.parts[0]);
      await hold.held;
      response.end(hold.parts[1]);
      return;
    }
    createReadStream(path).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  return Object.assign(server, {
    /** @param {string} file @param {string} before @returns {() => void} */
    holdNext(file, before) {
      const path = join(folder, file);
      const text = readFileSync(path, 'utf8');
      const cut = text.indexOf(before);
      assert.ok(cut >= 0, `no "${before}" in ${path}`);
      let release = () => {};
      const held = new Promise((resolve) => (release = () => resolve(undefined)));
      holds.set(path, {parts: [text.slice(0, cut), text.slice(cut)], held});
      return release;
    },
  });
}

