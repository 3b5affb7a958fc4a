// @ts-check
// A program the compiler warned of, run from Edit in each of the three
// engines: it runs, the status says how it ended and then that the
// compiler warned (how many times, and the first one's file, line and
// words), the warning's line is marked in the editor, and the compiler's
// messages are in sight once the run has ended, wide and at a phone's
// width. A program without warnings says only how it ended. In Chromium,
// axe finds nothing with the warnings shown, light and dark, wide and on a
// phone.
import assert from 'node:assert/strict';
import {describe} from 'node:test';
import {axeViolations, ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, setCode, status, waitForEnd, withPage} from './session.mjs';

const ENDED = 'The program ended with exit status 0.';

// A sum halved by an int given 2.5.
const ONE = `#include <iostream>

int main() {
  int toplam = 0;
  for (int i = 1; i <= 3; ++i) {
    int yarim = 2.5;
    toplam += i / yarim;
  }
  std::cout << toplam << std::endl;
}
`;

// A reference to a local returned, and the same int given 2.5.
const TWO = `#include <iostream>

const int &larger(int a, int b) {
  int bigger = a > b ? a : b;
  return bigger;
}

int main() {
  int yarim = 2.5;
  std::cout << larger(2, 3) / yarim << std::endl;
}
`;

const NONE = ONE.replace('int yarim = 2.5;', 'int yarim = 2;');

// Each: the code, the window, the status once it has ended, and the line
// of the first warning (null: none).
/** @type {Record<string, {code: string, width: number, height: number, said: string, line: number | null}>} */
const ROWS = {
  'one warning, in a wide window': {
    code: ONE,
    width: 1400,
    height: 900,
    said: `${ENDED} The compiler gave a warning (first: main.cpp line 6: implicit conversion from 'double' to 'int' changes value from 2.5 to 2).`,
    line: 6,
  },
  'two warnings, at a phone\'s width': {
    code: TWO,
    width: 390,
    height: 844,
    said: `${ENDED} The compiler gave 2 warnings (first: main.cpp line 5: reference to stack memory associated with local variable 'bigger' returned).`,
    line: 5,
  },
  'no warning': {code: NONE, width: 1400, height: 900, said: ENDED, line: null},
};

// Where the compiler's messages are in the window, and whether they are
// all in it (a panel taller than the window: its top).
const messagesPlace = (page) =>
  page.evaluate(() => {
    const panel = /** @type {HTMLElement} */ (document.getElementById('messages'));
    const box = panel.getBoundingClientRect();
    const height = document.documentElement.clientHeight;
    const shown = box.height > 0;
    // A pixel's part to spare: a scroll to a box's bottom may end a little short of it.
    const inView = shown && box.top >= -1 && (box.height <= height ? box.bottom <= height + 1 : box.top < height);
    return {shown, inView, top: box.top, bottom: box.bottom, window: height, width: document.documentElement.clientWidth};
  });

// Where the messages are once in sight, or after 5 s: brought there once
// the run has ended, by a scroll, which is waited for.
async function messagesInSight(page) {
  const until = Date.now() + 5000;
  for (;;) {
    const place = await messagesPlace(page);
    if (place.inView || Date.now() > until) {
      return place;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Runs `code` from the top of the page, and waits for its end.
async function runFromTop(page, code) {
  await setCode(page, code);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.click('#run');
  await waitForEnd(page, COMPILE);
  // The status is whole once the run again in the background has been heard.
  await page.waitForFunction(() => document.body.dataset.again !== undefined, {polling: 20, timeout: 30000});
}

for (const engine of ENGINES) {
  describe(`${engine}: a program the compiler warned of`, () => {
    const missing = missingEngine(engine);
    const test = session.testIf(missing);
    const shared = session.useBrowser(engine, {missing});

    for (const [title, {code, width, height, said, line}] of Object.entries(ROWS)) {
      test(`${engine}: ${title}`, async (t) => {
        await withPage(await session.openEdit(shared, 'lessons/deref_copy.html', {width, height}), async (page) => {
          await runFromTop(page, code);
          assert.equal(await status(page), said);
          const marks = await page.evaluate(() => window.lesson.editor.diagnostics());
          const warned = marks.filter((mark) => mark.severity === 'warning').map((mark) => mark.line);
          if (line === null) {
            assert.deepEqual(warned, [], 'no warning marked');
            assert.equal((await messagesPlace(page)).shown, false, 'no messages shown');
            return;
          }
          assert.ok(warned.includes(line), `line ${line} marked in the editor: ${JSON.stringify(marks)}`);
          assert.ok(await page.$('.cm-lint-marker-warning'), 'a warning in the gutter');
          const place = await messagesInSight(page);
          assert.ok(place.inView, `the compiler's messages in the window: ${JSON.stringify(place)}`);
          // The program's output (one line, at the terminal's top) is in
          // sight with them.
          const terminal = await page.evaluate(() => document.getElementById('terminal')?.getBoundingClientRect().top ?? -1);
          assert.ok(terminal >= 0, `the terminal's top in the window too: at ${terminal} px`);
          // WebKitGTK's window is never narrower than about 450 px: checked
          // at its width, but not at a phone's.
          if (width < 450 && place.width > width) {
            t.skip(`${engine}'s window would not be ${width} px wide: checked at ${place.width} px`);
          }
        });
      });
    }
  });
}

describe('Chromium: the warnings shown', () => {
  const missing = missingEngine('chromium');
  const test = session.testIf(missing);
  const shared = session.useBrowser('chromium', {missing});
  test('axe finds nothing with the warnings shown, in light and dark, wide and on a phone', async () => {
    /** @type {[string, number, number][]} */
    const cases = [
      ['light', 1400, 900],
      ['dark', 1400, 900],
      ['light', 390, 844],
      ['dark', 390, 844],
    ];
    await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
      for (const [scheme, width, height] of cases) {
        await page.setViewport({width, height});
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        await runFromTop(page, TWO);
        assert.match(await status(page), /The compiler gave 2 warnings/, `${scheme}, ${width} px`);
        assert.deepEqual(await axeViolations(page), [], `${scheme}, ${width} px`);
      }
    });
  });
});
