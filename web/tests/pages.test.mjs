// @ts-check
// The site's pages as every reader meets them, in a real browser (headless
// Chromium), opened from disk and before any program has run: axe-core finds
// nothing in light or dark or at a phone's width, a keyboard reaches every
// part, nothing scrolls sideways on a phone, and the index, the navigation,
// the Turkish and the source's tokens are what a reader is told they are.
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {plainText, readLesson, runMarkKey, SUBSYSTEMS} from '../tools/build-site.mjs';
import {FIRST_READING} from '../tools/lessons.mjs';
import puppeteer from 'puppeteer-core';
import {axeViolations, launch, pageUrl} from './browser.mjs';
import * as session from './session.mjs';
import {inTabs} from './session.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const LESSONS = SUBSYSTEMS.flatMap(([subsystem, names]) => names.map((name) => ({subsystem, name}))).map((lesson, i) => ({
  ...lesson,
  number: i + 1,
  idea: readLesson(join(ROOT, lesson.subsystem, lesson.name)).idea,
}));
const PAGES = ['index.html', ...LESSONS.map(({name}) => `lessons/${name}.html`)];
const WIDE = {width: 1400, height: 900};
const PHONE = {width: 390, height: 844};

// The programs that write Turkish; the others write English.
const TURKISH_OUTPUT = new Set([
  'rect_teardown', 'rect_ctor_pair', 'rect_clone', 'rect_self_ref',
  'rect_area_basic', 'rect_area_list', 'rect_area_global', 'rect_area_heap',
  'shape_family_1', 'shape_family_2', 'shape_family_3', 'shape_mixin',
  'parity_average',
]);

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Opens a page in a fresh tab at a viewport and colour scheme, runs `body` on
// it, checks that the page raised no error, and closes it. `beforeLoad` runs
// in the page before its own scripts.
/**
 * @template T
 * @param {string} path
 * @param {{viewport?: {width: number, height: number}, scheme?: string, beforeLoad?: () => void}} options
 * @param {(page: import('puppeteer-core').Page) => Promise<T>} body
 * @returns {Promise<T>}
 */
async function onPage(path, {viewport = WIDE, scheme = 'light', beforeLoad} = {}, body) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.setViewport(viewport);
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
    if (beforeLoad) {
      await page.evaluateOnNewDocument(beforeLoad);
    }
    await page.goto(pageUrl(path));
    const result = await body(page);
    assert.deepEqual(errors, [], `errors on ${path}`);
    return result;
  } finally {
    await page.close();
  }
}

// The relative luminance of a computed CSS colour, "rgb(r, g, b)".
function luminance(colour) {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((value) => {
    const v = Number(value) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

describe('axe-core finds nothing on any page', () => {
  /** @type {[string, {width: number, height: number}][]} */
  const cases = [
    ['light', WIDE],
    ['dark', WIDE],
    ['light', PHONE],
    ['dark', PHONE],
  ];
  for (const [scheme, viewport] of cases) {
    test(`${scheme}, ${viewport.width} px wide`, async () => {
      const seen = await inTabs(PAGES, (path) =>
        onPage(path, {viewport, scheme}, async (page) => {
          const found = (await axeViolations(page)).map((violation) => `${path}: ${violation}`);
          // The page and its code follow the colour scheme asked for.
          const backgrounds = await page.evaluate(() =>
            ['body', '.source pre', '.text pre', '.group']
              .map((selector) => document.querySelector(selector))
              .filter(Boolean)
              .map((element) => getComputedStyle(element).backgroundColor)
              .map((colour) => (colour === 'rgba(0, 0, 0, 0)' ? getComputedStyle(document.documentElement).backgroundColor : colour)),
          );
          for (const colour of backgrounds) {
            const dark = luminance(colour) < 0.05;
            assert.equal(dark, scheme === 'dark', `${path}: background ${colour} in ${scheme}`);
          }
          return found;
        }),
      );
      assert.deepEqual(seen.flat(), []);
    });
  }
});

describe('the width a page has', () => {
  test('on a wide screen, every line of the source shows whole', async () => {
    const clipped = await inTabs(LESSONS, ({name}) =>
      onPage(`lessons/${name}.html`, {viewport: WIDE}, (page) =>
        page.$$eval('.source pre', (pres) =>
          pres.filter((pre) => pre.scrollWidth > pre.clientWidth).map((pre) => pre.getAttribute('aria-label')),
        ),
      ),
    );
    assert.deepEqual(clipped.flat(), []);
  });

  test('at a phone\'s width (390 px), no page scrolls sideways', async () => {
    const wide = [];
    const widths = await inTabs(PAGES, (path) => onPage(path, {viewport: PHONE}, (page) => page.evaluate(() => document.scrollingElement.scrollWidth)));
    for (const [i, path] of PAGES.entries()) {
      const width = widths[i];
      if (width > PHONE.width) {
        wide.push(`${path}: ${width} px`);
      }
    }
    assert.deepEqual(wide, []);
  });
});

// What has the focus, in words a test can compare.
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (element.matches('pre')) {
      return `pre ${element.getAttribute('aria-label')}`;
    }
    if (element.id === 'lesson') {
      return 'the lesson text';
    }
    if (element.matches('button')) {
      return `button ${element.textContent}`;
    }
    if (element.matches('a')) {
      const where = element.closest('header, article, footer')?.tagName.toLowerCase() ?? 'body';
      return `${where} a ${element.getAttribute('rel') ?? element.getAttribute('href')}`;
    }
    if (element.matches('summary')) {
      return `summary ${element.textContent}`;
    }
    return element.closest('.terminal') ? 'terminal' : element.tagName.toLowerCase();
  });

async function tabUntil(page, last, limit = 40) {
  const stops = [];
  for (let i = 0; i < limit && stops.at(-1) !== last; ++i) {
    await page.keyboard.press('Tab');
    stops.push(await focused(page));
  }
  return stops;
}

describe('with a keyboard only', () => {
  // While no program reads, Tab goes through the terminal as through any
  // other stop of the page (the way out while one reads is the terminal's
  // own test).
  test('Tab reaches Run, the terminal, the text, the source and the next lesson, before and after a run', async () => {
    const {name, subsystem} = LESSONS[2];
    await onPage(`lessons/${name}.html`, {}, async (page) => {
      const sources = (await page.$$eval('.source figcaption', (captions) => captions.map((c) => c.textContent)))
        .map((file) => `pre ${file}`);
      assert.ok(sources.some((file) => file.endsWith(`${subsystem}/${name}/main.cpp`)));
      const path = [
        'body a #terminal',
        'body a #lesson',
        'header a ../index.html',
        'header a prev',
        'header a next',
        'button Run',
        'button Edit',
        'button Trace',
        'button Step',
        'button Copy',
        'terminal',
        'summary Predict the output, then show it',
        ...sources,
        'footer a prev',
        'footer a next',
        'footer a ../index.html',
      ];
      assert.deepEqual(await tabUntil(page, 'footer a ../index.html', 60), path);

      // The second skip link takes the focus to the lesson's text.
      await page.reload();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      assert.equal(await focused(page), 'the lesson text', 'the second skip link');

      // After a run: the program has ended, and Tab leaves the terminal.
      await page.reload();
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'body a #terminal');
      await page.keyboard.press('Enter');
      assert.equal(await focused(page), 'terminal', 'the skip link');
      await page.keyboard.down('Control');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Control');
      await page.waitForFunction(() => document.body.dataset.state === 'key', {timeout: 10000});
      await page.keyboard.type('k');
      await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 10000});
      assert.deepEqual(await tabUntil(page, 'footer a ../index.html', 60), path.slice(path.indexOf('terminal') + 1));
    });
  });
});

describe('the index', () => {
  test(`numbers the lessons 1 to ${LESSONS.length} across the groups, and gives the order for a first reading, where it starts`, async () => {
    await onPage('index.html', {}, async (page) => {
      const tree = await page.accessibility.snapshot({interestingOnly: false});
      const markers = [];
      (function walk(node) {
        if (node.role === 'ListMarker') {
          markers.push(node.name.trim());
        }
        (node.children ?? []).forEach(walk);
      })(tree);
      // The groups' lists, numbered across them, then the first reading's, from 1.
      assert.deepEqual(markers, [...LESSONS.map(({number}) => `${number}.`), ...FIRST_READING.map((_, i) => `${i + 1}.`)]);
      const starts = await page.$$eval('li[data-lesson]', (items) =>
        items.filter((item) => /start here/.test(item.innerText)).map((item) => item.dataset.lesson),
      );
      assert.deepEqual(starts, [FIRST_READING[0].name]);
      const reading = await page.$$eval('ol.reading li', (items) => items.map((item) => item.textContent));
      assert.deepEqual(
        reading,
        FIRST_READING.map(({name, assumes}) => `${name} (lesson ${LESSONS.find((lesson) => lesson.name === name).number})${assumes ? `: assumes ${assumes.replace(/`/g, '')}` : ''}.`),
      );
    });
  });

  const marked = (page) =>
    page.$$eval('li[data-lesson]', (items) =>
      items.filter((item) => /✓ ran before/.test(item.innerText)).map((item) => item.dataset.lesson),
    );

  test('marks the lessons already run', async () => {
    const run = ['rect_clone', 'number_draw'];
    await onPage('index.html', {}, async (page) => {
      // The tests before this one ran lessons in this browser: start afresh.
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      assert.deepEqual(await marked(page), []);
      await page.evaluate(
        (keys) => {
          for (const key of keys) {
            localStorage.setItem(key, '1');
          }
          localStorage.setItem('lessons.run.swap_calls', '0');
        },
        run.map(runMarkKey),
      );
      await page.reload();
      assert.deepEqual(await marked(page), run);
      await page.evaluate(() => localStorage.clear());
    });
  });

  test('shows no marks, and no error, where storage is refused', async () => {
    const refuse = () =>
      Object.defineProperty(window, 'localStorage', {
        get() {
          throw new DOMException('storage refused', 'SecurityError');
        },
      });
    await onPage('index.html', {beforeLoad: refuse}, async (page) => {
      assert.deepEqual(await marked(page), []);
    });
  });
});

describe('a lesson page', () => {
  test('leads a link to another lesson to that lesson\'s page and heading', async () => {
    const links = await onPage('lessons/rect_area_heap.html', {}, (page) =>
      page.$$eval('#lesson a[href$=".html"], #lesson a[href*=".html#"]', (found) => found.map((link) => link.getAttribute('href'))),
    );
    const [target] = links;
    assert.equal(target, 'rect_teardown.html#text-lifetime-scope-storage-and-undefined-behaviour', links.join(' '));
    const [file, anchor] = target.split('#');
    const heading = await onPage(`lessons/${file}`, {}, (page) => page.evaluate((id) => document.getElementById(id)?.textContent ?? null, anchor));
    assert.equal(heading, 'Lifetime, scope, storage and undefined behaviour');
  });

  test('says how to give the input of a Try it where one gives it as a console\'s echo', async () => {
    for (const name of ['shape_area_menu', 'parity_mean', 'rect_clone', 'box_volume']) {
      const hint = await onPage(`lessons/${name}.html`, {}, (page) => page.$eval('.try', (tryIt) => [tryIt.innerHTML.includes('<code>echo '), !!tryIt.querySelector('.try-input')]));
      assert.equal(hint[1], hint[0], name);
    }
  });

  test('says its idea in its title', async () => {
    const title = await onPage('lessons/rect_clone.html', {}, (page) => page.title());
    assert.equal(title, `Lesson 3 of ${LESSONS.length}: rect_clone, A copy constructor; a copy is independent of its source`);
  });

  test('has a title with its number and idea, and the lessons before and after it at the top and the bottom', async () => {
    const seen = await inTabs(LESSONS, ({name}) =>
      onPage(`lessons/${name}.html`, {}, (page) =>
        page.evaluate(() => ({
          title: document.title,
          navs: [...document.querySelectorAll('nav')].map((nav) => ({
            label: nav.getAttribute('aria-label'),
            links: [...nav.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.innerText.replace(/\s+/g, ' ')]),
          })),
        })),
      ),
    );
    for (const [i, {name, number, idea}] of LESSONS.entries()) {
      const shown = seen[i];
      assert.equal(shown.title, `Lesson ${number} of ${LESSONS.length}: ${name}, ${plainText(idea).replace(/\.$/, '')}`);
      const expected = [];
      /** @type {[(typeof LESSONS)[number], string][]} */
      const neighbours = [[LESSONS[number - 2], 'Previous'], [LESSONS[number], 'Next']];
      for (const [neighbour, way] of neighbours.filter(([n]) => n)) {
        const arrows = way === 'Previous' ? '← Previous' : 'Next';
        expected.push([
          `${neighbour.name}.html`,
          `${arrows}: Lesson ${neighbour.number} of ${LESSONS.length}${way === 'Next' ? ' →' : ''} ${neighbour.name}: ${plainText(neighbour.idea)}`,
        ]);
      }
      const all = ['../index.html', 'All lessons'];
      assert.equal(shown.navs.length, 2, name);
      assert.deepEqual(shown.navs[0].links, [all, ...expected], `${name}: the top`);
      assert.deepEqual(shown.navs[1].links, [...expected, all], `${name}: the bottom`);
    }
  });

  test('marks the Turkish: the glossary\'s first column, and the folded sample where the program writes Turkish', async () => {
    const seen = await inTabs(LESSONS, ({name}) =>
      onPage(`lessons/${name}.html`, {}, (page) =>
        page.evaluate(() => ({
          sample: document.querySelector('.sample pre').getAttribute('lang'),
          inText: document.querySelectorAll('.text [lang]').length - document.querySelectorAll('.text tbody [lang]').length,
          glossary: [.../** @type {NodeListOf<HTMLTableRowElement>} */ (document.querySelectorAll('.text tbody tr'))].map((row) =>
            [...row.cells].map((cell) => cell.getAttribute('lang')),
          ),
        })),
      ),
    );
    for (const [i, {name}] of LESSONS.entries()) {
      const shown = seen[i];
      assert.equal(shown.sample, TURKISH_OUTPUT.has(name) ? 'tr' : null, name);
      assert.equal(shown.inText, 0, `${name}: Turkish in the text outside the glossary`);
      assert.equal(shown.glossary.length > 0, TURKISH_OUTPUT.has(name), `${name}: a glossary`);
      for (const cells of shown.glossary) {
        assert.deepEqual(cells, ['tr', null], name);
      }
    }
  });


  test('highlights the source with no number in "D1." (D1.DegerVer)', async () => {
    const withD1 = [];
    const seen = await inTabs(LESSONS, ({name}) =>
      onPage(`lessons/${name}.html`, {}, (page) =>
        page.evaluate(() => ({
          source: [...document.querySelectorAll('.source pre')].map((pre) => pre.textContent),
          keywords: document.querySelectorAll('.source .tok-keyword').length,
          numbers: [...document.querySelectorAll('.source .tok-number')].map((token) => token.textContent),
        })),
      ),
    );
    for (const [i, {subsystem, name}] of LESSONS.entries()) {
      const shown = seen[i];
      assert.ok(shown.keywords > 0, `${name}: the source is highlighted`);
      const main = readFileSync(join(ROOT, subsystem, name, 'main.cpp'), 'utf8');
      assert.ok(shown.source.includes(main), `${name}: main.cpp, whole`);
      if (main.includes('D1.')) {
        withD1.push(name);
        assert.deepEqual(shown.numbers.filter((number) => /^\d*\.$/.test(number)), [], `${name}: a number "1."`);
      }
    }
    assert.ok(withD1.length >= 10, `D1. in ${withD1.length} lessons`);
  });
});


// Firefox draws a browser's scroll bar where Chromium draws none (headless
// Chromium's are of no width, so only Firefox can show this fault).
const FIREFOX = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
describe('in Firefox', () => {
  session.testIf(existsSync(FIREFOX) ? false : `no Firefox at ${FIREFOX} (Debian: firefox-esr, or set FIREFOX)`)('the terminal has no browser scroll bar beside xterm.js\'s own (a white stripe at its right edge)', async () => {
    const firefox = await puppeteer.launch({browser: 'firefox', executablePath: FIREFOX, headless: true});
    try {
      const page = await firefox.newPage();
      await page.goto(pageUrl('lessons/rect_clone.html') + '#run');
      await page.waitForFunction(() => window.lesson && window.lesson.firstOutput() !== null, {timeout: 30000});
      const bar = await page.evaluate(() => {
        const viewport = /** @type {HTMLElement} */ (document.querySelector('#terminal .xterm-viewport'));
        return viewport.offsetWidth - viewport.clientWidth;
      });
      assert.equal(bar, 0, `a scroll bar ${bar} px wide`);
    } finally {
      await firefox.close();
    }
  });
});
