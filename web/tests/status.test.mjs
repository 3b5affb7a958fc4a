// The status line, in each engine: one part of the page owns it, and
// Escape's note in the terminal ("Tab now leaves…") is a layer over it that
// goes away. What is said under the note (the compiler is ready) is what the
// status says once the note is gone.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {status, withPage} from './session.mjs';

const LOADING = 'Loading the compiler…';
const READY = 'The compiler is ready: edit the code, then press Run (Ctrl+Enter) to compile and run it.';

for (const engine of ENGINES) {
  describe(`${engine}`, {skip: missingEngine(engine)}, () => {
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
