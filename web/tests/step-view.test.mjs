// @ts-check
// Step's view (step-view.js) in each engine, on a page of steps made by hand
// (tests/fixtures/step-view.html: swap_calls inside replace_CallByPointer,
// a rect_teardown-like heap with a dangling pointer and a leak, and
// replace_CallByReference), served from web/ on 127.0.0.1: axe-core finds
// nothing in light and dark, wide and at a phone's width, where the page
// does not scroll sideways; the keyboard alone moves; each arrow ends at the
// cell of what it points at, after a resize too; the list says every
// pointer and reference in words, and the live region says each step.
import assert from 'node:assert/strict';
import {resolve} from 'node:path';
import {after, before, test} from 'node:test';
import {ENGINES, launch, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {press, withPage} from './session.mjs';

const WEB = resolve(import.meta.dirname, '..');
const FIXTURE = 'tests/fixtures/step-view.html';
const WIDE = {width: 1400, height: 900};
const PHONE = {width: 390, height: 844};

/** @type {import('node:http').Server} */
let server;
let base = '';
before(async () => {
  server = await session.serve(WEB);
  base = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
});
after(() => server?.close());

async function openFixture(shared, {width, height} = WIDE) {
  const page = await session.open(shared, FIXTURE, {base, width, height});
  await page.waitForFunction(() => window.fixture?.ready, {timeout: 10000});
  return page;
}

// What axe-core finds, loaded into the page from web/node_modules as a
// script of its own (in every engine: WebDriver has no way to add a script
// but the page's). Then the drawings' contrast, which axe leaves out while
// they are hidden from assistive technology: checked once they are not,
// and the arrows over them are out of the way.
const axe = (page) =>
  page.evaluate(
    (src) =>
      new Promise((done, failed) => {
        const said = (results) => results.violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
        const script = document.createElement('script');
        script.src = src;
        script.onload = async () => {
          const found = said(await window.axe.run(document, {resultTypes: ['violations']}));
          const drawings = [...document.querySelectorAll('.step-canvas')];
          // (the arrows, over every cell, hidden meanwhile: axe cannot tell
          // the background of a cell under them)
          const arrows = [...document.querySelectorAll('.step-arrows')];
          drawings.forEach((drawing) => drawing.removeAttribute('aria-hidden'));
          arrows.forEach((svg) => svg.setAttribute('display', 'none'));
          found.push(...said(await window.axe.run({include: [['.step-drawing']]}, {runOnly: ['color-contrast'], resultTypes: ['violations']})).map((line) => `the drawing: ${line}`));
          drawings.forEach((drawing) => drawing.setAttribute('aria-hidden', 'true'));
          arrows.forEach((svg) => svg.removeAttribute('display'));
          done(found);
        };
        script.onerror = () => failed(new Error(`no axe-core at ${src}`));
        document.head.append(script);
      }),
    `${base}/node_modules/axe-core/axe.min.js`,
  );

// The relative luminance of a computed CSS colour, "rgb(r, g, b)".
function luminance(colour) {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((value) => {
    const v = Number(value) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// Every arrow and link of the drawings: where it starts and ends, as the
// cell under each end (the smallest place of the drawing whose box holds
// the point), its kind, its head, and whether it is dashed.
const arrows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.step-arrow')].map((path) => {
      const view = path.closest('.step-view');
      const matrix = /** @type {SVGPathElement} */ (path).getScreenCTM();
      const at = (length) => {
        const point = /** @type {SVGPathElement} */ (path).getPointAtLength(length);
        return new DOMPoint(point.x, point.y).matrixTransform(matrix);
      };
      const cellAt = (point) =>
        [...view.querySelectorAll('.step-canvas [data-place]')]
          .map((cell) => ({place: /** @type {HTMLElement} */ (cell).dataset.place, box: cell.getBoundingClientRect()}))
          .filter(({box}) => point.x >= box.left - 1.5 && point.x <= box.right + 1.5 && point.y >= box.top - 1.5 && point.y <= box.bottom + 1.5)
          .sort((a, b) => a.box.width * a.box.height - b.box.width * b.box.height)[0]?.place ?? null;
      const style = getComputedStyle(path);
      return {
        from: cellAt(at(0)),
        to: cellAt(at(/** @type {SVGPathElement} */ (path).getTotalLength())),
        kind: path.getAttribute('class').replace('step-arrow ', ''),
        head: path.hasAttribute('marker-end'),
        dashed: style.strokeDasharray !== 'none' && style.strokeDasharray !== '',
        width: parseFloat(style.strokeWidth),
      };
    }),
  );

// Each arrow the fixture's steps draw: from the pointer's cell to its
// target's, its kind, with a head (a pointer) or without (a reference),
// dashed or not.
const ARROWS = [
  {from: 'f1.c', to: 'f0.x', kind: 'points', head: true, dashed: false},
  {from: 'f1.d', to: 'f0.y', kind: 'points', head: true, dashed: false},
  {from: 'f0.D1.x', to: 'h1', kind: 'points', head: true, dashed: false},
  {from: 'f0.D1.y', to: 'h2', kind: 'points', head: true, dashed: false},
  {from: 'f0.D3', to: 'h5', kind: 'dangling', head: true, dashed: true},
  {from: 'f0.p', to: 'f0.a', kind: 'past-end', head: true, dashed: true},
  {from: 'f1.e', to: 'f0.x', kind: 'reference', head: false, dashed: true},
  {from: 'f1.f', to: 'f0.y', kind: 'reference', head: false, dashed: true},
];

async function assertArrows(page, where) {
  const drawn = await arrows(page);
  const found = drawn.map(({from, to, kind, head, dashed}) => ({from, to, kind, head, dashed}));
  assert.deepEqual(
    [...found].sort((a, b) => a.from.localeCompare(b.from)),
    [...ARROWS].sort((a, b) => a.from.localeCompare(b.from)),
    where,
  );
  for (const {kind, width} of drawn) {
    assert.ok(kind === 'reference' ? width <= 1 : width >= 2, `${where}: a ${kind} is drawn ${width} px wide`);
  }
}

// The text of the Value cell of a row of a view's list, by the row's name.
const listed = (page, view, name) =>
  page.evaluate(
    (id, row) =>
      [...document.querySelectorAll(`#${id} .step-list tr`)]
        .find((each) => each.querySelector('th')?.textContent === row)
        ?.querySelector('td:last-child').textContent ?? null,
    view,
    name,
  );

for (const engine of ENGINES) {
  session.describeIf(missingEngine(engine))(`${engine}`, () => {
    const shared = session.useBrowser(engine);
    // Firefox in the dark scheme, a browser of its own, started when first
    // wanted.
    const dark = {browser: null, engine};
    after(async () => {
      await dark.browser?.close();
    });

    /** @type {[string, {width: number, height: number}][]} */
    const looks = [
      ['light', WIDE],
      ['dark', WIDE],
      ['light', PHONE],
      ['dark', PHONE],
    ];
    for (const [scheme, viewport] of looks) {
      test(`${engine}: ${scheme}, ${viewport.width} px: axe-core finds nothing, the page does not scroll sideways, and on a phone the calls and the heap are one column`, async (t) => {
        if (scheme === 'dark' && engine === 'webkit') {
          t.skip('WebKit, through WebDriver, cannot be given the dark scheme');
          return;
        }
        if (scheme === 'dark' && engine === 'firefox') {
          dark.browser ??= await launch('firefox', {scheme: 'dark'});
        }
        const page = await openFixture(scheme === 'dark' && engine === 'firefox' ? dark : shared, viewport);
        await withPage(page, async () => {
          if (scheme === 'dark' && engine === 'chromium') {
            await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
          }
          const background = await page.evaluate(() => getComputedStyle(document.querySelector('.step-drawing')).backgroundColor);
          assert.equal(luminance(background) < 0.05, scheme === 'dark', `the drawing's background ${background} in ${scheme}`);
          assert.deepEqual(await axe(page), []);
          const layout = await page.evaluate(() => {
            const box = (selector) => document.querySelector(selector).getBoundingClientRect();
            const drawing = document.querySelector('#heap .step-drawing');
            return {
              window: document.documentElement.clientWidth,
              page: document.scrollingElement.scrollWidth,
              overflow: getComputedStyle(drawing).overflowX,
              stackBottom: box('#heap .step-stack').bottom,
              heapTop: box('#heap .step-heap').top,
              heapLeft: box('#heap .step-heap').left,
              stackRight: box('#heap .step-stack').right,
              drawingWidth: drawing.getBoundingClientRect().width,
            };
          });
          // WebKitGTK's window is never narrower than about 450 px: the
          // page is held to the width it has.
          assert.ok(layout.page <= layout.window, `the page is ${layout.page} px wide in a window of ${layout.window} px`);
          assert.ok(layout.drawingWidth <= layout.window, `the drawing is ${layout.drawingWidth} px wide`);
          if (viewport === PHONE) {
            assert.ok(layout.heapTop >= layout.stackBottom, 'the heap below the calls');
            assert.ok(['auto', 'scroll'].includes(layout.overflow), 'the drawing scrolls sideways inside itself');
            if (layout.window > viewport.width + 1) {
              t.skip(`${engine}'s window would not be ${viewport.width} px wide: checked at ${layout.window} px`);
            }
          } else {
            assert.ok(layout.heapLeft >= layout.stackRight, 'the heap beside the calls');
          }
        });
      });
    }

    test(`${engine}: the keyboard alone moves: Tab to the panel, its keys, then a button with Enter; the timeline says the step`, async () => {
      const page = await openFixture(shared);
      await withPage(page, async () => {
        await press(page, 'Tab');
        assert.equal(await page.evaluate(() => document.activeElement.matches('#pointer > .step-view')), true, 'Tab reaches the panel');
        // From step 19 (line 52, inside replace_CallByPointer): each key's move.
        /** @type {[string, string[], number][]} */
        const keys = [
          ['ArrowRight', [], 20],
          ['ArrowDown', [], 21],
          ['ArrowLeft', ['Shift'], 22],
          ['ArrowUp', ['Shift'], 0],
          ['End', [], 34],
          ['ArrowUp', [], 33],
          ['Home', [], 0],
          ['ArrowRight', ['Shift'], 1],
        ];
        const moved = [];
        for (const [key, modifiers, to] of keys) {
          await press(page, key, modifiers);
          moved.push(to);
          await page.waitForFunction((count) => window.fixture.moved.length >= count, {timeout: 5000}, moved.length);
          assert.deepEqual(await page.evaluate(() => window.fixture.moved), moved, `${modifiers.join('+')}${modifiers.length ? '+' : ''}${key}`);
        }
        assert.equal(await page.$eval('#pointer .step-slider', (slider) => slider.getAttribute('aria-valuetext')), 'step 2 of 35, line 15');
        // Tab to Last, and Enter.
        for (let i = 0; i < 9; ++i) {
          await press(page, 'Tab');
        }
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Last End');
        await press(page, 'Enter');
        await page.waitForFunction(() => window.fixture.moved.at(-1) === 34, {timeout: 5000});
        assert.equal(await page.$eval('#pointer .step-slider', (slider) => slider.getAttribute('aria-valuetext')), 'step 35 of 35, line 40');
        assert.equal(await page.$eval('#pointer .step-ending', (ending) => ending.textContent), 'The program ended with exit status 0.');
      });
    });

    test(`${engine}: each arrow ends at its target's cell, wide and after a resize to a phone's width`, async () => {
      const page = await openFixture(shared);
      await withPage(page, async () => {
        await assertArrows(page, 'wide');
        await page.setViewport(PHONE);
        // The arrows are drawn again once the drawing has its new size.
        await page.waitForFunction(() => document.querySelector('#heap .step-heap').getBoundingClientRect().top >= document.querySelector('#heap .step-stack').getBoundingClientRect().bottom, {timeout: 5000});
        await page.waitForFunction(
          () => {
            const path = /** @type {SVGPathElement} */ (document.querySelector('#heap .step-arrow.dangling'));
            const end = path.getPointAtLength(path.getTotalLength());
            const at = new DOMPoint(end.x, end.y).matrixTransform(path.getScreenCTM());
            const box = document.querySelector('#heap [data-place="h5"]').getBoundingClientRect();
            return at.y >= box.top && at.y <= box.bottom;
          },
          {timeout: 5000},
        );
        await assertArrows(page, 'at a phone\'s width');
      });
    });

    test(`${engine}: the list says each pointer and reference in words, and the live region says each step`, async () => {
      const page = await openFixture(shared);
      await withPage(page, async () => {
        const rows = [
          ['pointer', 'c', 'points at x in main'],
          ['pointer', 'd', 'points at y in main'],
          ['pointer', 'temp', '3 changed'],
          ['heap', 'D3', 'dangling: its block was deleted at line 21 changed'],
          ['heap', 'D1.x', 'points at the int on the heap, made at dortgen.h line 24'],
          ['heap', 'p', 'points past the end of a[4]'],
          ['heap', 'q', 'null'],
          ['reference', 'e', 'another name for x in main: 4'],
          ['heap', "K's Dortgen part", 'a Dortgen'],
          ['heap', 'K.kenar', 'not yet set'],
        ];
        for (const [view, name, text] of rows) {
          assert.equal(await listed(page, view, name), text, `${view}: ${name}`);
        }
        const heap = await page.$eval('#heap .step-list', (list) => list.textContent);
        assert.match(heap, /live; leaked: nothing points at it/);
        assert.match(heap, /deleted at line 21/);
        const said = () => page.$eval('#pointer [aria-live="polite"]', (region) => region.textContent);
        assert.equal(await said(), 'line 52: temp = 3');
        await page.click('#pointer [data-move="next"]');
        await page.waitForFunction(() => window.fixture.moved.length === 1, {timeout: 5000});
        assert.equal(await said(), 'line 53: x = 4');
        assert.equal(await listed(page, 'pointer', 'x'), '4 changed');
        assert.equal(await page.$eval('#pointer .step-canvas', (drawing) => drawing.getAttribute('aria-hidden')), 'true');
        // A step before temp is set: "not yet set", in the list and the drawing.
        await page.evaluate(() => window.fixture.views.pointerView.show(window.fixture.pointerState(18)));
        assert.equal(await listed(page, 'pointer', 'temp'), 'not yet set');
        assert.equal(await page.$eval('#pointer .step-canvas [data-place="f1.temp"]', (cell) => `${cell.className}: ${cell.textContent}`), 'step-value step-unset: not yet set');
        // The last step of a run that has ended: its line ran last, and no line is about to run.
        const title = () => page.$eval('#pointer .step-list', (list) => [...list.querySelectorAll('.step-list-title')].at(-1)?.textContent ?? '');
        assert.match(await title(), /: the line about to run$/);
        await page.evaluate(() => window.fixture.views.pointerView.show(window.fixture.pointerState(window.fixture.steps.length - 1)));
        assert.match(await title(), /^main, line \d+: the line that ran last; then the program ended$/);
      });
    });

    // What cannot break to the phone's width (objects in objects, forty
    // deep) scrolls inside the drawing's box: the box is then a region, named
    // with its step, that Tab reaches and ← and → scroll, without a move.
    test(`${engine}: at a phone's width, a drawing too wide to wrap scrolls in a named region the keyboard reaches and scrolls`, async (t) => {
      const page = await openFixture(shared, PHONE);
      await withPage(page, async () => {
        await page.evaluate(() => {
          const state = structuredClone(window.fixture.referenceState);
          /** @type {any} */
          let value = {kind: 'scalar', id: 'f0.deep.v', text: '7'};
          for (let depth = 40; depth > 0; depth--) {
            value = {kind: 'object', id: `f0.deep${depth}`, type: `Level${depth}`, bases: [], members: [{name: 'inner', value}]};
          }
          state.frames[0].vars.push({id: 'f0.deep', name: 'deep', type: 'Level1', parameter: false, value});
          window.fixture.views.referenceView.show(state);
        });
        const drawing = await page.$eval('#reference .step-drawing', (box) => ({
          scrolls: box.scrollWidth > box.clientWidth,
          role: box.getAttribute('role'),
          tabIndex: /** @type {HTMLElement} */ (box).tabIndex,
          name: (box.getAttribute('aria-labelledby') ?? '').split(' ').map((id) => (id === box.id ? box.getAttribute('aria-label') : document.getElementById(id)?.textContent)).join(' '),
          page: document.scrollingElement.scrollWidth,
          window: document.documentElement.clientWidth,
        }));
        assert.ok(drawing.page <= drawing.window, `the page is ${drawing.page} px wide in a window of ${drawing.window} px`);
        assert.deepEqual({scrolls: drawing.scrolls, role: drawing.role, tabIndex: drawing.tabIndex}, {scrolls: true, role: 'region', tabIndex: 0});
        assert.match(drawing.name, /^The drawing of this step, wider than its box: ← and → scroll it\. Step \d+ of \d+: line \d+/);
        assert.deepEqual(await axe(page), []);
        await page.focus('#reference .step-drawing');
        const moved = await page.evaluate(() => window.fixture.moved.length);
        await press(page, 'ArrowRight');
        await page.waitForFunction(() => document.querySelector('#reference .step-drawing').scrollLeft > 0, {timeout: 5000});
        assert.equal(await page.evaluate(() => window.fixture.moved.length), moved, 'no move');
        if (drawing.window > PHONE.width + 1) {
          t.skip(`${engine}'s window would not be ${PHONE.width} px wide: checked at ${drawing.window} px`);
        }
      });
    });

    test(`${engine}: a long array is drawn and listed in part, saying how much more there is; a pointer into the part left out is said, with no arrow`, async () => {
      const page = await openFixture(shared);
      await withPage(page, async () => {
        await page.evaluate(() => {
          const state = structuredClone(window.fixture.referenceState);
          const elements = Array.from({length: 1000}, (_, i) => ({kind: 'scalar', id: `f0.a[${i}]`, text: String(i * i)}));
          state.frames[0].vars.push(
            {id: 'f0.a', name: 'a', type: 'int[1000]', parameter: false, value: {kind: 'array', id: 'f0.a', elements}},
            {id: 'f0.p', name: 'p', type: 'int*', parameter: false, value: {kind: 'pointer', id: 'f0.p', text: '→ a[500]', state: 'points', target: 'f0.a[500]', deletedAt: null}},
          );
          window.fixture.views.referenceView.show(state);
        });
        const shown = await page.evaluate(() => ({
          drawn: document.querySelectorAll('#reference .step-element').length,
          more: document.querySelector('#reference .step-drawing .step-more')?.textContent,
          listed: [...document.querySelectorAll('#reference .step-list th[scope="row"]')].filter((cell) => /^a\[\d+\]$/.test(cell.textContent)).length,
          arrows: [...document.querySelectorAll('#reference .step-arrow')].map((path) => /** @type {SVGElement} */ (path).dataset.from),
        }));
        assert.deepEqual(shown, {drawn: 64, more: '… 936 more', listed: 200, arrows: ['f1.e', 'f1.f']});
        assert.equal(await listed(page, 'reference', 'a[200] to a[999]'), '800 more elements, not listed');
        assert.equal(await listed(page, 'reference', 'p'), 'points at a[500] in main');
      });
    });
  });
}
