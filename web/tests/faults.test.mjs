// Faulty programs in Edit, in each engine: each stops, and the page says
// what happened and where, as the table of tests/faults says; the native
// build under the sanitizers holds the same programs to the console's own
// report (tests/CMakeLists.txt).
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {describe, test} from 'node:test';
import {ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, ROOT, setCode, shown, status, waitForEnd} from './session.mjs';

const FAULTS = join(ROOT, 'tests/faults');
const TABLE = JSON.parse(readFileSync(join(FAULTS, 'faults.json'), 'utf8'));

for (const engine of ENGINES) {
  describe(`${engine}: a faulty program stops, and the page says what happened and where`, {skip: missingEngine(engine)}, () => {
    const shared = session.useBrowser(engine);
    test(`${engine}: each program of the table ends as the table says`, async () => {
      const page = await session.openEdit(shared, 'lessons/deref_copy.html');
      try {
        for (const [name, {page: expected}] of Object.entries(TABLE)) {
          await setCode(page, readFileSync(join(FAULTS, `${name}.cpp`), 'utf8'));
          await page.click('#run');
          await waitForEnd(page, COMPILE);
          const said = await status(page);
          if (expected.compileError) {
            assert.match(said, new RegExp(`error.*main\\.cpp line ${expected.compileError}\\b.*nothing ran`), name);
            const messages = await page.$eval('#editor .messages', (element) => element.textContent);
            assert.ok(messages.includes(`main.cpp:${expected.compileError}:`), `${name}: at its line`);
            assert.ok(messages.includes(expected.message), `${name}: ${messages}`);
            assert.doesNotMatch(messages, /exceptions disabled/, `${name}: the compiler's words`);
            assert.equal(await page.evaluate(() => window.lesson.firstOutput()), null, `${name}: nothing ran`);
            continue;
          }
          // WebKit's call stacks give no offsets: there, only a check that
          // knew its place says the line.
          const withoutStack = engine === 'webkit' && expected.lineFromStack;
          assert.equal(said, withoutStack ? expected.status.replace(/ at \S+ line \d+/, '') : expected.status, name);
          assert.equal(await shown(page), expected.output, `${name}: the terminal`);
        }
        await page.checkClean();
      } finally {
        await page.close();
      }
    });
  });
}
