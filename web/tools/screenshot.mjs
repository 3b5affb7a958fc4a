// @ts-check
// A picture of a lesson page, run, for the README or a slide: the page opened
// from disk in headless Chromium, its program run with the keys given, and
// the window taken once the terminal shows everything.
//
//   node tools/screenshot.mjs [LESSON [KEYS [OUT]]]
//
// LESSON: a lesson's name (swap_calls); KEYS: what is typed once it waits,
// "\r" for Enter (default "3 7\r"); OUT: the PNG to write (default
// build/web/screenshots/LESSON.png). The site is LESSONS_SITE, or
// build/web/site.
import {mkdirSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {launch, SITE} from '../tests/browser.mjs';
import {open, typeKeys, waitForEnd, waitForInputOrEnd} from '../tests/session.mjs';

const [name = 'swap_calls', keys = '3 7\r', out = resolve(SITE, `../screenshots/${name}.png`)] = process.argv
  .slice(2)
  .map((arg, i) => (i === 1 ? arg.replace(/\\r/g, '\r') : arg));

const shared = {browser: await launch('chromium')};
try {
  const page = await open(shared, `lessons/${name}.html`);
  await page.click('#run');
  await page.click('#terminal');
  if ((await waitForInputOrEnd(page)) !== 'ended') {
    await typeKeys(page, keys);
  }
  await waitForEnd(page);
  await page.evaluate(() => window.lesson.settled());
  await page.mouse.move(0, 0);
  mkdirSync(dirname(out), {recursive: true});
  await page.screenshot({path: out});
  await page.close();
  console.log(out);
} finally {
  await shared.browser.close();
}
