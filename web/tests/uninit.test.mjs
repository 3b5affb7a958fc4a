// @ts-check
// A program that reads a value before it was set, in Edit, in each engine
// (and in Chromium without JSPI too): its first run prints what fresh memory
// gave it, and the page, running it once more in the background with other
// bytes in the memory it had not written, says so after the end, naming the
// first line that changed and the compiler's warning where it gave one. A
// program drawn from the clock, or one that reads its input, is not named;
// one that prints an int from memory a delete gave back is told as a hint.
// The table is tests/uninit; the native build holds the same programs to
// clang's memory sanitizer (tests/CMakeLists.txt).
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {ENGINES} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, ROOT, setCode, status, typeKeys, waitForEnd, waitForInputOrEnd, withoutJspi} from './session.mjs';

const UNINIT = join(ROOT, 'tests/uninit');
const TABLE = JSON.parse(readFileSync(join(UNINIT, 'uninit.json'), 'utf8'));
const NAMED = 'But it read a value before it was set: its output changes with what memory held';
// A value never set printed, then a second or so of work.
const UNSET_THEN_WORK = `#include <iostream>

int main() {
  int* a = new int[3];
  std::cout << a[1] << std::endl;
  volatile long k = 0;
  for (long i = 0; i < 400000000; ++i) {
    k = k + 1;
  }
  delete[] a;
  return 0;
}
`;
const UNSET_THEN_FAULT = `#include <iostream>

int main() {
  int* a = new int[3];
  a[0] = 1;
  std::cout << a[1] << std::endl;
  int n = 0;
  std::cin >> n;
  a[3] = n;
  std::cout << a[0] << std::endl;
  delete[] a;
  return 0;
}
`;


const ways = [
  ...ENGINES.map((engine) => ({engine, title: engine, setup: null})),
  {engine: 'chromium', title: 'chromium without JSPI', setup: withoutJspi},
];

for (const {engine, title, setup} of ways) {
  // One Edit of rect_area_basic (its dortgen.h beside main.cpp), each
  // program compiled and run in it in turn.
  const named = `${title}: a value read before it was set is named after the end`;
  session.describeEdit(named, engine, 'lessons/rect_area_basic.html', (test, edit) => {
    for (const [name, expected] of Object.entries(TABLE)) {
      test(`${title}: ${name} ${expected.flagged ? 'is' : 'is not'} named`, async () => {
        const page = edit();
        await setCode(page, readFileSync(join(UNINIT, `${name}.cpp`), 'utf8'));
        await page.click('#run');
        if (expected.input) {
          assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
          await page.click('#terminal');
          await typeKeys(page, expected.input);
        }
        await waitForEnd(page, COMPILE);
        const ended = 'The program ended with exit status 0.';
        await page.waitForFunction(() => document.body.dataset.again !== undefined, {polling: 20, timeout: 30000});
        const again = await page.evaluate(() => document.body.dataset.again);
        const said = await status(page);
        if (!expected.flagged) {
          assert.equal(again, 'same');
          // An int read from memory a delete gave back is the same in both
          // runs: the page names the number it shows as a hint.
          const hint = expected.deleted ? ` Its output shows ${expected.deleted}, which memory reads as once a delete has filled it (bytes 0xDE): was a value read from an object already deleted?` : '';
          assert.equal(said, ended + hint);
          return;
        }
        assert.equal(again, 'differs');
        assert.ok(said.startsWith(`${ended} ${NAMED} (run again, line ${expected.line} was `), said);
        if (expected.warning) {
          assert.ok(said.endsWith(`The compiler warned of it: ${expected.warning}.`), said);
        } else {
          assert.doesNotMatch(said, /compiler warned/);
        }
      });
    }

    // A value read before it was set, then a fault the program stops at:
    // the fault is said, and after it what the run again found, in every
    // engine (without JSPI the run again follows a run that stopped).
    test(`${title}: a value read before it was set is named after a fault too`, async () => {
      const page = edit();
      await setCode(page, UNSET_THEN_FAULT);
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      await page.click('#terminal');
      await typeKeys(page, '7\r');
      await waitForEnd(page, COMPILE);
      await page.waitForFunction(() => document.body.dataset.again !== undefined, {polling: 20, timeout: 30000});
      const said = await status(page);
      assert.ok(said.startsWith('The program was stopped at main.cpp line 11: a write past the end of memory from new, found at its delete. '), said);
      assert.ok(said.includes(` ${NAMED} (run again, line 1 was "-1515870811" instead of "0")`), said);
      assert.equal(await page.evaluate(() => document.body.dataset.again), 'differs');
    });

    // A key pressed in the terminal after the end, before the run again is
    // heard (it takes as long as the run did): the status says how to run
    // it afresh, and then what the run again found too.
    test(`${title}: a key pressed after the end, before the run again is heard: the finding is still said`, async () => {
      const page = edit();
      await setCode(page, UNSET_THEN_WORK);
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      await page.click('#terminal');
      await typeKeys(page, 'x');
      assert.equal(await page.evaluate(() => document.body.dataset.again ?? null), null, 'the run again not heard yet');
      await page.waitForFunction(() => document.body.dataset.again !== undefined, {polling: 20, timeout: 30000});
      const said = await status(page);
      assert.ok(said.startsWith(`The program ended with exit status 0. ${NAMED} (run again, line 1 was "-1515870811" instead of "0").`), said);
      assert.ok(said.endsWith(' Press Run again (or Ctrl+Enter) to start it afresh.'), said);
    });

    // The braces task of rect_area_basic expects "D2 Alani: 0": the braces
    // forgotten print it too, from memory never set, and have no ✓.
    test(`${title}: Check gives no ✓ to the braces forgotten`, async () => {
      const page = edit();
      await setCode(page, readFileSync(join(UNINIT, 'forgotten_braces.cpp'), 'utf8'));
      const task = '#editor li[data-task="braces"]';
      await page.click(`${task} button.check`);
      await page.waitForFunction((at) => /^(✓|✗)/.test(document.querySelector(`${at} .verdict`).textContent), {timeout: COMPILE, polling: 50}, task);
      const said = await page.$eval(`${task} .verdict`, (element) => element.textContent);
      assert.ok(said.startsWith('✗ Not yet. The program read a value before it was set: its output changes with what memory held (run again, line 2 was '), said);
    });
  }, {setup, prefix: title});
}
