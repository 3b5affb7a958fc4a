// @ts-check
// The status line, in each engine: one part of the page owns it, and
// Escape's note in the terminal ("Tab now leaves…") is a layer over it that
// goes away. What is said under the note (the compiler is ready) is what the
// status says once the note is gone.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {StatusLine} from '../site/status.js';
import {ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {status, withPage} from './session.mjs';

const LOADING = 'Loading the compiler…';
const READY = 'The compiler is ready: edit the code, then press Run (Ctrl+Enter) to compile and run it.';

// The status line's own rules, on an element of the test's making: each
// row a sequence of steps ('say X', 'note X', 'gone': the newest note
// disposed of), and what the line shows then.
describe('what the status line shows', () => {
  const rows = {
    'what was said last': [['say a', 'say b'], 'b'],
    'a note over it': [['say a', 'note n'], 'n'],
    'the note gone: what was said': [['say a', 'note n', 'gone'], 'a'],
    'said under the note: it shows at once': [['say a', 'note n', 'say b'], 'b'],
    'said under the note, the note gone: what was said last': [['say a', 'note n', 'say b', 'gone'], 'b'],
    'a note gone after a newer note: the newer stays': [['say a', 'note n', 'note m', 'gone 0'], 'm'],
  };
  for (const [title, [steps, shown]] of Object.entries(rows)) {
    test(title, () => {
      const element = {textContent: 'at first'};
      // Of the element, only its text is used.
      const status = new StatusLine(/** @type {HTMLElement} */ (element));
      const notes = [];
      for (const step of steps) {
        const [what, text] = step.split(' ');
        if (what === 'say') {
          status.say(text);
        } else if (what === 'note') {
          notes.push(status.layer(text));
        } else {
          notes.at(text === undefined ? -1 : Number(text)).dispose();
        }
      }
      assert.equal(element.textContent, shown);
    });
  }
});

for (const engine of ENGINES) {
  session.describeIf(missingEngine(engine))(`${engine}`, () => {
    const shared = session.useBrowser(engine);

    test(`${engine}: Escape in the terminal while the compiler loads, then Tab once it is ready: the status says that it is ready`, async (t) => {
      const page = await session.open(shared, 'lessons/rect_clone.html');
      await withPage(page, async () => {
        await page.evaluate(() => {
          localStorage.clear();
          document.addEventListener('keydown', (event) => event.key === 'Escape' && (window.escapedAt ??= performance.now()), true);
        });
        await page.click('#edit');
        await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
        await page.evaluate(() => {
          window.lesson.editor.compilerReady().then(() => (window.readyAt = performance.now()));
        });
        assert.equal(await status(page), LOADING);
        await page.click('#terminal');
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => window.readyAt !== undefined, {timeout: session.COMPILE});
        if (await page.evaluate(() => window.readyAt < window.escapedAt)) {
          t.skip('the compiler was ready before Escape was pressed: the note was not over its loading');
          return;
        }
        await page.keyboard.press('Tab');
        assert.equal(await status(page), READY);
      });
    });
  });
}
