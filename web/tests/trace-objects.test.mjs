// @ts-check
// Trace's objects, in Chromium: with Trace on, Run runs the traced build
// (the site's for the lesson's own program, Edit's compiler's for an edit)
// and the trace view's timeline shows each object of the lesson's classes,
// made, copied and destroyed, where and why; the program prints what Run
// prints.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {axeViolations, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, editCode, runChunks, setCode, withoutJspi, withPage} from './session.mjs';

const shared = session.useBrowser();

// The timeline's rows: [object, what happened, where, output before it], in
// order. An object is made as its constructor's body begins, and destroyed
// as its destructor's body has ended: after what that body wrote.
const timeline = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#objects tbody tr')].map((row) => [.../** @type {HTMLTableRowElement} */ (row).cells].slice(1).map((cell) => cell.textContent)));

// Turns Trace on (its script loads the first time) and waits for its view.
async function traceOn(page) {
  await page.click('#trace');
  await page.waitForFunction(() => window.lessonTrace?.view?.on === true && !document.getElementById('trace-view').hidden);
}

// Runs the page's program, then the same with Trace on; both must print the
// same. Resolves to the timeline.
async function traced(page, keys) {
  const run = await runChunks(page, keys);
  await traceOn(page);
  const trace = await runChunks(page, keys, {timeout: COMPILE});
  assert.equal(trace.status, 'The program ended with exit status 0.');
  assert.equal(trace.text, run.text, 'the traced program prints what Run prints');
  await page.waitForFunction(() => !document.getElementById('objects').hidden && document.querySelector('#objects tbody tr') !== null, {timeout: COMPILE});
  return timeline(page);
}

const MADE = 'made by Dortgen::Dortgen()';

const NAMED = `#include <iostream>
struct Parca {};
struct Dortgen {
  int en = 1;
};
struct Kare : Dortgen {
  Parca ic;
  Dortgen ikinci;
};
struct Nokta {
  int x;
  int y;
};
struct Kutu {
  Kutu() { std::cout << "kuruldu" << std::endl; }
};
Kutu genel;
int main() {
  Kare k;
  Nokta* p = new Nokta{3, 4};
  Dortgen* dizi = new Dortgen[3];
  delete[] dizi;
  delete p;
  std::cout << k.en << std::endl;
}
`;
const KARE = 'main.cpp line 6 (Kare::Kare())';
const NAMED_ROWS = [
  ['genel (Kutu)', 'made by Kutu::Kutu(), in the program’s data', 'main.cpp line 17, before main', 'before it'],
  ['k’s Dortgen base (Dortgen)', 'made by Dortgen::Dortgen(), a base of k, on the stack', KARE, 'after line 1'],
  ['k’s member ic (Parca)', 'made by Parca::Parca(), a member of k, on the stack', KARE, 'after line 1'],
  ['k’s member ikinci (Dortgen)', 'made by Dortgen::Dortgen(), a member of k, on the stack', KARE, 'after line 1'],
  ['k (Kare)', 'made by Kare::Kare(), on the stack', 'main.cpp line 19 (main)', 'after line 1'],
  ['*p (Nokta)', 'made by a constructor, with new, on the heap', 'main.cpp line 20 (main)', 'after line 1'],
  ['dizi[0] (Dortgen)', 'made by Dortgen::Dortgen(), with new, on the heap', 'main.cpp line 21 (main)', 'after line 1'],
  ['dizi[1] (Dortgen)', 'made by Dortgen::Dortgen(), with new, on the heap', 'main.cpp line 21 (main)', 'after line 1'],
  ['dizi[2] (Dortgen)', 'made by Dortgen::Dortgen(), with new, on the heap', 'main.cpp line 21 (main)', 'after line 1'],
  ['dizi[2] (Dortgen)', 'destroyed by Dortgen::~Dortgen(): its delete', 'main.cpp line 22 (main)', 'after line 1'],
  ['dizi[1] (Dortgen)', 'destroyed by Dortgen::~Dortgen(): its delete', 'main.cpp line 22 (main)', 'after line 1'],
  ['dizi[0] (Dortgen)', 'destroyed by Dortgen::~Dortgen(): its delete', 'main.cpp line 22 (main)', 'after line 1'],
  ['*p (Nokta)', 'destroyed by Nokta::~Nokta(): its delete', 'main.cpp line 23 (main)', 'after line 1'],
  ['k (Kare)', 'destroyed by Kare::~Kare(): the end of its block, as main returns', 'main.cpp line 25 (main)', 'after line 2'],
  ['k’s member ikinci (Dortgen)', 'destroyed by Dortgen::~Dortgen(): with k', 'main.cpp line 6 (Kare::~Kare())', 'after line 2'],
  ['k’s member ic (Parca)', 'destroyed by Parca::~Parca(): with k', 'main.cpp line 6 (Kare::~Kare())', 'after line 2'],
  ['k’s Dortgen base (Dortgen)', 'destroyed by Dortgen::~Dortgen(): with k', 'main.cpp line 6 (Kare::~Kare())', 'after line 2'],
  ['genel (Kutu)', 'destroyed by Kutu::~Kutu(): the end of the program', 'after main returned', 'after line 2'],
];
// Blocks told by their closing braces: one that opens and closes on one
// line, and one that closes on main's closing line, both left at their
// end; a member function defined outside its class named with its class.
const BLOCKS = `#include <iostream>
struct Dortgen {
  int en = 1;
  int Alan();
};
int Dortgen::Alan() {
  Dortgen ic;
  return en + ic.en;
}
int main() {
  Dortgen d;
  if (d.en) { Dortgen t; }
  {
    Dortgen b;
    std::cout << d.Alan() << std::endl;
  } }
`;
const BLOCKS_ROWS = [
  ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 11 (main)', 'before it'],
  ['t (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 12 (main)', 'before it'],
  ['t (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 12 (main)', 'before it'],
  ['b (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 14 (main)', 'before it'],
  ['ic (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 7 (Dortgen::Alan)', 'before it'],
  ['ic (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as Dortgen::Alan returns', 'main.cpp line 9 (Dortgen::Alan)', 'before it'],
  ['b (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 16 (main)', 'after line 1'],
  ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as main returns', 'main.cpp line 16 (main)', 'after line 1'],
];
// A block left by a return one time and by its end the next (its objects
// destroyed from its closing brace both ways), one that closes on its
// return's line, and a temporary beside a declaration on its line.
const RETURNS = `#include <iostream>
struct Dortgen {
  int en = 1;
  int Alan() { return en; }
};
int alan(int c) {
  {
    Dortgen e; if (c == 2) return Dortgen().Alan();
    { Dortgen f; if (c == 1) return 3; }
  }
  return 0;
}
int main() {
  std::cout << alan(2) << alan(1) << alan(0) << std::endl;
}
`;
const RETURNED = 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns';
const RETURNS_ROWS = [
  ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)', 'before it'],
  ['Dortgen #2 (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)', 'before it'],
  ['Dortgen #2 (Dortgen)', 'destroyed by Dortgen::~Dortgen(): a temporary, at the end of its statement', 'main.cpp line 8 (alan)', 'before it'],
  ['e (Dortgen)', RETURNED, 'main.cpp line 10 (alan)', 'before it'],
  ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)', 'before it'],
  ['f (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 9 (alan)', 'before it'],
  ['f (Dortgen)', RETURNED, 'main.cpp line 9 (alan)', 'before it'],
  ['e (Dortgen)', RETURNED, 'main.cpp line 10 (alan)', 'before it'],
  ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)', 'before it'],
  ['f (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 9 (alan)', 'before it'],
  ['f (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 9 (alan)', 'before it'],
  ['e (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 10 (alan)', 'before it'],
];
const COPIED = 'made by Dortgen::Dortgen(Dortgen const&)';
const DESTROYED = 'destroyed by Dortgen::~Dortgen()';

describe('Trace shows the objects’ lives', () => {
  test('rect_clone: D1 made, D2 and D3 copies of it, all three destroyed in reverse order at the end of main; axe finds nothing', async () => {
    await withPage(await session.open(shared, 'lessons/rect_clone.html'), async (page) => {
      assert.deepEqual(await traced(page, ['k']), [
        ['D1 (Dortgen)', `${MADE}, on the stack`, 'main.cpp line 9 (main)', 'before it'],
        ['D2 (Dortgen)', `${COPIED}, a copy of D1, on the stack`, 'main.cpp line 11 (main)', 'before it'],
        ['D3 (Dortgen)', `${COPIED}, a copy of D1, on the stack`, 'main.cpp line 12 (main)', 'before it'],
        ['D3 (Dortgen)', `${DESTROYED}: the end of its block, as main returns`, 'main.cpp line 20 (main)', 'after line 3'],
        ['D2 (Dortgen)', `${DESTROYED}: the end of its block, as main returns`, 'main.cpp line 20 (main)', 'after line 3'],
        ['D1 (Dortgen)', `${DESTROYED}: the end of its block, as main returns`, 'main.cpp line 20 (main)', 'after line 3'],
      ]);
      assert.equal(await page.$eval('#objects .objects-summary', (element) => element.textContent), '3 objects of the lesson’s classes.');
      for (const [width, scheme] of [[1400, 'light'], [390, 'dark'], [390, 'light']]) {
        await page.setViewport({width, height: 900});
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        assert.deepEqual(await axeViolations(page), [], `${width} px, ${scheme}`);
        const wider = await page.$eval('#objects', (element) => element.scrollWidth > element.clientWidth);
        assert.equal(wider, false, `the timeline fits ${width} px`);
      }
    });
  });

  // Without JSPI the traced program runs again from its start after the key
  // wait: its objects are those of its last run, the same.
  for (const [engine, setup] of [['with JSPI', null], ['without JSPI', withoutJspi]]) {
    test(`rect_teardown, ${engine}: the heap object destroyed at its delete, the others at the end of main`, async () => {
      await withPage(await session.open(shared, 'lessons/rect_teardown.html', {setup}), async (page) => {
        assert.equal(await page.evaluate(() => typeof WebAssembly.Suspending), setup ? 'undefined' : 'function');
        assert.deepEqual(await traced(page, ['k']), [
          ['D1 (Dortgen)', `${MADE}, on the stack`, 'main.cpp line 10 (main)', 'before it'],
          ['D2 (Dortgen)', 'made by Dortgen::Dortgen(int, int, int, int), on the stack', 'main.cpp line 10 (main)', 'after line 1'],
          ['*D3 (Dortgen)', `${MADE}, with new, on the heap`, 'main.cpp line 11 (main)', 'after line 2'],
          ['*D3 (Dortgen)', `${DESTROYED}: its delete`, 'main.cpp line 21 (main)', 'after line 7'],
          ['D2 (Dortgen)', `${DESTROYED}: the end of its block, as main returns`, 'main.cpp line 25 (main)', 'after line 8'],
          ['D1 (Dortgen)', `${DESTROYED}: the end of its block, as main returns`, 'main.cpp line 25 (main)', 'after line 9'],
        ]);
      });
    });
  }

  test('objects made without end: the page answers, the events kept are capped and it says so, Stop ends it', async () => {
    await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
      await editCode(page, '  Dortgen D3 = D1;', '  Dortgen D3 = D1;\n  for (;;) {\n    Dortgen D4 = D3;\n  }');
      await traceOn(page);
      await page.click('#run');
      await page.waitForFunction(() => /more were not kept/.test(document.querySelector('#objects .objects-summary').textContent), {timeout: COMPILE});
      await session.assertAnswers(page);
      assert.equal(await session.state(page), 'running');
      await page.click('#stop');
      assert.equal(await session.status(page), 'Stopped.');
      assert.match(await page.$eval('#objects .objects-summary', (element) => element.textContent), /; the first 2000 events are shown: \d+ more were not kept\.$/);
      assert.equal(await page.$$eval('#objects tbody tr', (rows) => rows.length), 2000);
    });
  });

  test('an edit that passes a Dortgen by value: its copy, destroyed at the end of the call', async () => {
    await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
      await editCode(page, 'int main() {', 'void Goster(Dortgen d) { std::cout << d.Alan() << std::endl; }\n\nint main() {');
      await editCode(page, '  Dortgen D3 = D1;', '  Dortgen D3 = D1;\n  Goster(D2);');
      const rows = await traced(page, ['k']);
      assert.deepEqual(rows.slice(3, 5), [
        ['Goster’s parameter (Dortgen)', `${COPIED}, a copy of D2, a parameter of Goster, on the stack`, 'main.cpp line 15 (main)', 'before it'],
        ['Goster’s parameter (Dortgen)', `${DESTROYED}: the end of the call it was a parameter of`, 'main.cpp line 15 (main)', 'after line 1'],
      ]);
      assert.equal(rows.length, 8);
      // Trace changed nothing in the learner's code.
      assert.doesNotMatch(await page.evaluate(() => window.lesson.editor.text()), /trace/);
    });
  });
  // What the native build shows under gdb, stopped at each constructor and
  // destructor: Kare's Dortgen base at k's own address, then its members ic
  // and ikinci; the aggregate made with new at its line; the global made
  // before main (by functions of the compiler's, which are no place and no
  // caller); the array's elements made in order and destroyed from the last.
  test('an edit with a member of a base’s class, new of an aggregate, a global and an array: each named, at its line', async () => {
    await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
      await setCode(page, NAMED);
      assert.deepEqual(await traced(page, []), NAMED_ROWS);
      await page.waitForFunction(() => window.lessonTrace.view.list.length > 0 && window.lessonTrace.view.read === window.lessonTrace.view.writes.length);
      const first = await page.evaluate(() => window.lessonTrace.view.list[0]);
      assert.deepEqual([first.text, first.chain.map((frame) => `${frame.file}:${frame.line} ${frame.function}`)], ['kuruldu\n', ['main.cpp:15 Kutu::Kutu()']]);
    });
  });

  test('an edit with blocks that close on one line, or on main’s closing line, and a member function defined outside its class', async () => {
    await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
      await setCode(page, BLOCKS);
      assert.deepEqual(await traced(page, []), BLOCKS_ROWS);
    });
  });

  test('an edit with a block left by a return or by its end, and a temporary beside a declaration', async () => {
    await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
      await setCode(page, RETURNS);
      assert.deepEqual(await traced(page, []), RETURNS_ROWS);
    });
  });
});

// The other engines, for an edit: Firefox gives its stacks' offsets as
// Chromium does; WebKit gives none, and the program keeps the places of its
// calls itself, a return's mark among them.
for (const engine of ['firefox', 'webkit']) {
  session.describeIf(missingEngine(engine))(`${engine}: Trace shows the objects’ lives`, () => {
    const other = session.useBrowser(engine);
    test(`${engine}: an edit with a block left by a return or by its end, and a temporary beside a declaration`, async () => {
      await withPage(await session.openEdit(other, 'lessons/rect_clone.html'), async (page) => {
        await setCode(page, RETURNS);
        assert.deepEqual(await traced(page, []), RETURNS_ROWS);
      });
    });
  });
}
