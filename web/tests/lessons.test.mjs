// @ts-check
// The lesson site in a real browser (headless Chromium), opened from disk:
// output as the program writes it, the key wait, and the site's pages.
// Every lesson's sample and the typed dialogues, against the native program,
// are in engines.test.mjs, run in each engine.
import assert from 'node:assert/strict';
import {join} from 'node:path';
import {describe, test} from 'node:test';
import {LESSONS as PROGRAMS, readLesson, SUBSYSTEMS} from '../tools/lessons.mjs';
import * as session from './session.mjs';
import {assertAnswers, ROOT, shown, state, typeKeys, waitForInputOrEnd} from './session.mjs';

const shared = session.useBrowser();
const onPage = (path, body) => session.onPage(shared, path, body);

describe('output as the program writes it', () => {
  test('a prompt without a line end is on the terminal before the program waits', async () => {
    await onPage('lessons/swap_calls.html', async (page) => {
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'reading');
      assert.equal(await shown(page), 'Enter a value for x : ');
      await page.click('#terminal');
      await typeKeys(page, '4\r');
      assert.equal(await waitForInputOrEnd(page), 'reading');
      assert.equal(await shown(page), 'Enter a value for x : 4\nEnter a value for y : ');
    });
  });
});

describe('the key wait', () => {
  test('the program ends only after a key, and the key is not echoed', async () => {
    await onPage('lessons/rect_teardown.html', async (page) => {
      await page.click('#run');
      await page.click('#terminal');
      assert.equal(await waitForInputOrEnd(page), 'key');
      const before = await shown(page);
      assert.equal(before.split('\n').length, 7);
      assert.match(before, /Alan3: 36\nyok edici calisti$/);
      // The page goes on while the program waits: its timers and events
      // run, and the program goes on waiting meanwhile.
      await assertAnswers(page, 'the page answers while the program waits for a key');
      assert.equal(await state(page), 'key', 'still waiting without a key');

      await typeKeys(page, 'k');
      await page.waitForFunction(() => document.body.dataset.state === 'ended', {polling: 10});
      const text = await shown(page);
      assert.equal(text, before + '\nyok edici calisti\nyok edici calisti');
    });
  });

  test('Run again starts the program afresh, even while it waits', async () => {
    await onPage('lessons/rect_clone.html', async (page) => {
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'key');
      assert.equal(await page.$eval('#run', (button) => button.textContent), 'Run again');
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'key');
      assert.equal(await shown(page), 'Alan1: 90\nAlan2: 90\nAlan3: 90');
      await page.click('#terminal');
      await typeKeys(page, 'q');
      await page.waitForFunction(() => document.body.dataset.state === 'ended', {polling: 10});
    });
  });
});

describe('the site, opened from disk', () => {
  test('the index lists the nineteen lessons in their five groups', async () => {
    await onPage('index.html', async (page) => {
      const groups = await page.$$eval('.group', (sections) =>
        sections.map((section) => ({
          title: section.querySelector('h2').textContent,
          lessons: [...section.querySelectorAll('li a')].map((link) => link.textContent),
        })),
      );
      assert.deepEqual(
        groups.map((group) => group.lessons),
        SUBSYSTEMS.map(([, names]) => names),
      );
      assert.equal(groups[0].title, 'Rectangle lifecycle');
    });
  });

  for (const {subsystem, name} of PROGRAMS) {
    test(`${name}: its page has its idea, its lesson, its source and a terminal, and asks for nothing outside`, async () => {
      await onPage(`lessons/${name}.html`, async (page) => {
        const lesson = readLesson(join(ROOT, subsystem, name));
        const shown = await page.evaluate(() => ({
          title: document.querySelector('h1').textContent,
          idea: document.querySelector('.idea').textContent,
          notice: [...document.querySelectorAll('.text h2')].map((heading) => heading.textContent),
          source: document.querySelector('.source figcaption').textContent,
          highlighted: document.querySelectorAll('.source .tok-keyword').length,
          terminal: document.querySelector('#terminal .xterm') !== null,
        }));
        assert.equal(shown.title, name);
        assert.equal(shown.idea, lesson.idea.replace(/`/g, ''));
        assert.ok(shown.notice.includes('What to notice'), name);
        assert.match(shown.source, new RegExp(`${name}/|dortgen\\.h`));
        assert.ok(shown.highlighted > 0, `${name}: the source is highlighted`);
        assert.ok(shown.terminal, `${name}: a terminal`);
      });
    });
  }
});
