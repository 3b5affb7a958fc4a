// @ts-check
// The checked tasks in a real browser (Chromium): Check in Edit compiles
// and runs the editor's code with the task's input, in the terminal, and
// says ✓ and why, or the first difference; hints one at a time; the
// lesson's progress kept, on the page and on the index, through a reload,
// and not cleared by Reset. Every task's solution is judged in Node.js by
// tasks.test.mjs, with the page's compiler and host.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {axeViolations} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, editCode, open, shown, withPage} from './session.mjs';

const shared = session.useBrowser();
const openEdit = (path, options) => session.openEdit(shared, path, options);

const task = (name) => `#editor li[data-task="${name}"]`;

// Presses a task's Check and waits for its verdict: {said, detail}.
async function check(page, name) {
  await page.click(`${task(name)} button.check`);
  await page.waitForFunction((at) => /^(✓|✗)/.test(document.querySelector(`${at} .verdict`).textContent), {timeout: COMPILE, polling: 50}, task(name));
  return page.$eval(task(name), (li) => ({
    said: li.querySelector('.verdict').textContent,
    detail: li.querySelector('.difference').hidden ? '' : li.querySelector('.difference').textContent,
  }));
}

const progress = (page) => page.$eval('#tasks-done', (p) => p.textContent);

describe('Check', () => {
  // Each: a lesson, a task, the edits of a wrong change and what its verdict
  // says, and the edits that solve it.
  const cases = [
    {
      lesson: 'rect_clone',
      task: 'later-change',
      wrong: [['  Dortgen D2(D1);', '  D1.DegerVer(2, 3);\n  Dortgen D2(D1);']],
      says: /^✗ Not yet\. Line 2 differs: "Alan2: 6" where the task expects "Alan2: 90"\.$/,
      detail: 'line 2  expected: "Alan2: 90"\n        got:      "Alan2: 6"',
      right: [],
      // Typed into the editor as a learner types it, at the end of that line.
      typed: ['not an assignment', '\nD1.DegerVer(2, 3);'],
      output: 'Alan1: 6\nAlan2: 90\nAlan3: 90',
    },
    {
      lesson: 'rect_teardown',
      task: 'no-delete',
      wrong: [],
      says: /^✗ Not yet\. Line 9 is one too many: "yok edici calisti"\.$/,
      detail: 'line 9  expected: (the end of the output)\n        got:      "yok edici calisti" (extra)',
      right: [['  delete D3;\n', '']],
    },
    {
      lesson: 'rect_ctor_pair',
      task: 'third-outside',
      wrong: [],
      says: /^✗ Not yet\. A line is missing after line 6 \("yok edici calisti"\): "Parametreli kurucu calisti"\.$/,
      detail: 'line 7  expected: "Parametreli kurucu calisti"\n        got:      (the output ended)',
      right: [['  console::_getch();', '  Dortgen D3(1, 2, 3, 4);\n  console::_getch();']],
    },
    {
      lesson: 'parity_average',
      task: 'five-kept',
      wrong: [['int dizi[4]', 'int dizi[5]']],
      says: /^✗ Not yet\. A line is missing after line 7 \(""\): "->Sayi Cifttir"\.$/,
      right: [
        ['int dizi[4]', 'int dizi[5]'],
        ['      dizi[t] = x;\n      a++;\n', '      dizi[t] = x;\n'],
      ],
    },
    {
      // What the output cannot show: D made, but not as a copy of *P1
      // (Check builds it as Trace does, and reads its objects).
      lesson: 'rect_area_heap',
      task: 'copied-object',
      wrong: [['  return 0;', '  Dortgen D;\n  D.degerVer(1, 1);\n  std::cout << P1->alanHesapla() << " " << D.alanHesapla() << std::endl;\n  return 0;']],
      says: /^✗ Not yet\. D is made by .*, not copied from \*P1\.$/,
      right: [['  return 0;', '  Dortgen D = *P1;\n  D.degerVer(1, 1);\n  std::cout << P1->alanHesapla() << " " << D.alanHesapla() << std::endl;\n  return 0;']],
    },
    {
      // What the code is: mean kept a float, cast as it is written.
      lesson: 'parity_mean',
      task: 'int-mean',
      wrong: [['<< mean <<', '<< static_cast<int>(mean) <<']],
      says: /^✗ Not yet\. mean is declared as "float", not as "int"\.$/,
      right: [['  float mean;', '  int mean;']],
    },
    {
      // A die that never shows 6: found over the draws of 100 runs, each
      // with the page's clock a second on.
      lesson: 'number_draw',
      task: 'die',
      wrong: [['std::rand() % 14 + 10', 'std::rand() % 5 + 1']],
      says: /^✗ Not yet\. Over 1,000 numbers drawn in 100 runs \(each with the clock a second on\), 6 never came: every number from 1 to 6 is to come\.$/,
      right: [['std::rand() % 14 + 10', 'std::rand() % 6 + 1']],
    },
    {
      // A fact of the code with <random> included, whose headers the tree
      // leaves out (its preamble precompiled for it): rand still called;
      // then drawn by the engine, 10 to 23 over the 100 runs.
      lesson: 'number_draw',
      task: 'random',
      wrong: [['#include <iostream>\n', '#include <iostream>\n#include <random>\n']],
      says: /^✗ Not yet\. The code still calls rand \(rand\(\)\): the task expects no call of it\.$/,
      right: [
        ['#include <iostream>\n', '#include <iostream>\n#include <random>\n'],
        ['  std::srand(static_cast<unsigned>(std::time(nullptr)));', '  std::mt19937 engine(static_cast<unsigned>(std::time(nullptr)));\n  std::uniform_int_distribution<int> draw(10, 23);'],
        ['std::rand() % 14 + 10', 'draw(engine)'],
      ],
    },
    {
      lesson: 'swap_calls',
      task: 'value-by-reference',
      wrong: [['void replace_CallByValue(int a, int b) {', 'void replace_CallByValue(int& a, int& b) {']],
      // Declared with int, defined with int&: two functions, one never defined.
      says: /^✗ Not yet\. The program could not be built, so nothing ran: .*main\.cpp line 25.*replace_CallByValue\(int, int\) is called here, but never defined: main\.cpp line 8 declares it, and no body of it was written; the one defined at main\.cpp line 44 has other parameters, so it is another function\. It is marked in the editor\.$/,
      right: [
        ['void replace_CallByValue(int a, int b);', 'void replace_CallByValue(int& a, int& b);'],
        ['void replace_CallByValue(int a, int b) {', 'void replace_CallByValue(int& a, int& b) {'],
      ],
    },
    {
      // The first function left taking copies, the exchange written in
      // main through an int& of the parameter's name: the function's
      // parameters, from the syntax tree, are what the task is about.
      lesson: 'swap_calls',
      task: 'value-by-reference',
      wrong: [['  replace_CallByValue(x, y);\n', '  replace_CallByValue(x, y);\n  int& a = x;\n  int t = a;\n  x = y;\n  y = t;\n']],
      says: /^✗ Not yet\. replace_CallByValue takes \(int, int\), not \(int &, int &\): the task expects its parameters to be references\.$/,
      right: [
        ['void replace_CallByValue(int a, int b);', 'void replace_CallByValue(int& a, int& b);'],
        ['void replace_CallByValue(int a, int b) {', 'void replace_CallByValue(int& a, int& b) {'],
      ],
    },
    {
      // The same table every run, written without rand, the clock's seed kept.
      lesson: 'number_draw',
      task: 'fixed-seed',
      wrong: [['std::rand() % 14 + 10', '10 + i']],
      says: /^✗ Not yet\. srand is given static_cast<unsigned int>\(time\(nullptr\)\), which the program works out as it runs: the task expects a fixed number, written in the code\.$/,
      right: [['std::srand(static_cast<unsigned>(std::time(nullptr)));', 'std::srand(1);']],
    },
  ];
  for (const each of cases) {
    test(`${each.lesson}: a wrong change fails with the first difference, the solution passes`, async () => {
      await withPage(await openEdit(`lessons/${each.lesson}.html`), async (page) => {
        const original = await page.evaluate(() => window.lesson.editor.text());
        for (const [from, to] of each.wrong) {
          await editCode(page, from, to);
        }
        const wrong = await check(page, each.task);
        assert.match(wrong.said, each.says);
        if (each.detail) {
          assert.equal(wrong.detail, each.detail);
        }
        await page.evaluate((text) => window.lesson.editor.set(text), original);
        for (const [from, to] of each.right) {
          await editCode(page, from, to);
        }
        if (each.typed) {
          const [after, keys] = each.typed;
          await page.evaluate((text) => {
            const {view} = window.lesson.editor;
            const at = view.state.doc.toString().indexOf(text) + text.length;
            view.dispatch({selection: {anchor: at}});
            view.focus();
          }, after);
          await page.keyboard.type(keys);
          assert.match(await page.evaluate(() => window.lesson.editor.text()), /not an assignment\n {2}D1\.DegerVer\(2, 3\);\n/);
        }
        const right = await check(page, each.task);
        assert.match(right.said, /^✓ /);
        assert.equal(right.detail, '');
        // The check was a run, in the terminal.
        if (each.output) {
          assert.equal(await shown(page), each.output);
        }
        assert.match(await progress(page), /^1 of \d tasks done$/);
      });
    });
  }

  // A Check of the code's facts after Run of the same code is given the
  // program Run built (only the syntax trees are read): the same verdicts
  // as a Check alone, and a change made after the Run is built anew.
  test('swap_calls: a Check after Run judges the program Run built of the same code, and builds a change made after it', async () => {
    await withPage(await openEdit('lessons/swap_calls.html'), async (page) => {
      const ran = async () => {
        await page.click('#run');
        await page.waitForFunction(() => document.body.dataset.state === 'reading', {timeout: COMPILE, polling: 10});
      };
      await ran();
      assert.match((await check(page, 'value-by-reference')).said, /^✗ Not yet\. Line \d+ differs: "x : 3" where the task expects "x : 7"\.$/);
      await editCode(page, 'void replace_CallByValue(int a, int b);', 'void replace_CallByValue(int& a, int& b);');
      await editCode(page, 'void replace_CallByValue(int a, int b) {', 'void replace_CallByValue(int& a, int& b) {');
      await ran();
      assert.match((await check(page, 'value-by-reference')).said, /^✓ /);
      await ran();
      await editCode(page, 'void replace_CallByValue(int& a, int& b) {', 'void replace_CallByValue(int a, int b) {');
      assert.match((await check(page, 'value-by-reference')).said, /^✗ Not yet\. The program could not be built, so nothing ran: .*replace_CallByValue\(int&, int&\) is called here, but never defined/);
    });
  });

  test('a compile-error task passes only when the compiler refuses, at its line', async () => {
    await withPage(await openEdit('lessons/rect_clone.html'), async (page) => {
      const unedited = await check(page, 'by-value');
      assert.match(unedited.said, /^✗ Not yet\. It compiled, and ran: the task expects the compiler to refuse it/);
      await page.evaluate(() => window.lesson.editor.show('dortgen.h'));
      // Another error at the task's line, and the task's error at another
      // line: neither is a pass.
      await editCode(page, 'Dortgen(const Dortgen& nesne);', 'Dortgen(const Dortgen& nesne)');
      const other = await check(page, 'by-value');
      assert.match(other.said, /^✗ Not yet\. The compiler refused it, but not as the task expects: dortgen\.h line \d+: expected ';'/);
      await editCode(page, 'Dortgen(const Dortgen& nesne)', 'Dortgen(const Dortgen& nesne);');
      await editCode(page, 'Dortgen::Dortgen(const Dortgen& nesne)', 'Dortgen::Dortgen(Dortgen nesne)');
      const elsewhere = await check(page, 'by-value');
      assert.match(elsewhere.said, /^✗ Not yet\. The compiler refused it, but not as the task expects: dortgen\.h line \d+: copy constructor must pass its first argument by reference/);
      assert.match(await page.$eval(`${task('by-value')} .difference`, (pre) => pre.textContent), /^expected: an error at the line of dortgen\.h with "Dortgen\(Dortgen nesne\);"/);
      await editCode(page, 'Dortgen(const Dortgen& nesne);', 'Dortgen(Dortgen nesne);');
      const refused = await check(page, 'by-value');
      assert.match(refused.said, /^✓ A copy constructor that took its source by value/);
      assert.ok((await page.evaluate(() => window.lesson.editor.diagnostics())).some((d) => d.severity === 'error'), 'the error marked in the editor');
    });
  });

  test('a task that makes a fault on purpose passes only when the page stops the program with it', async () => {
    await withPage(await openEdit('lessons/rect_teardown.html'), async (page) => {
      const unedited = await check(page, 'double-delete');
      assert.equal(unedited.said, '✗ Not yet. The program ended normally: the task expects it stopped at a delete of a pointer already deleted.');
      // Another fault, D3 deleted twice: said after the copy it lacks.
      await editCode(page, '  delete D3;\n', '  delete D3;\n  delete D3;\n');
      assert.equal(
        (await check(page, 'double-delete')).said,
        "✗ Not yet. No object named D4 is made: the task expects it made as a copy of D2. The task's fault, a delete of a pointer already deleted, comes from that copy; this program was stopped by another: The program was stopped at dortgen.h line 48, in Dortgen::~Dortgen called at main.cpp line 22: delete of a pointer read from memory already deleted (was the object that held it deleted twice?).",
      );
      await editCode(page, '  delete D3;\n  delete D3;\n', '  delete D3;\n');
      // The copy made, its constructor still deleted: refused.
      await editCode(page, '  Dortgen* D3 = new Dortgen;\n', '  Dortgen* D3 = new Dortgen;\n  Dortgen D4 = D2;\n');
      assert.match((await check(page, 'double-delete')).said, /^✗ Not yet\. The compiler refused it \(an error\), so nothing ran: first main\.cpp line \d+: call to deleted constructor/);
      await page.evaluate(() => window.lesson.editor.show('dortgen.h'));
      await editCode(page, '  Dortgen(const Dortgen&) = delete;\n  Dortgen& operator=(const Dortgen&) = delete;\n', '');
      const stopped = await check(page, 'double-delete');
      assert.match(stopped.said, /^✓ The compiler's copy copies the four pointers/);
      assert.match(await session.status(page), /delete of a pointer already deleted/, 'the stop said in the status too');
    });
  });

  test('a compiler that stops before it finishes is said as one, with what to do', async () => {
    // The compiler's answer to the next build made the one a clang that
    // aborts gives (compiler-worker.js): its Worker's messages seen first.
    const crashing = (page) =>
      page.evaluateOnNewDocument(() => {
        const Real = window.Worker;
        window.Worker = class extends Real {
          set onmessage(listener) {
            super.onmessage = (event) =>
              listener(window.crashNextBuild && event.data?.type === 'built' ? {data: {type: 'crashed', id: event.data.id, message: 'clang++ failed (exit status 134)', messages: ''}} : event);
          }
        };
      });
    const page = await open(shared, 'lessons/rect_self_ref.html', {setup: crashing});
    await withPage(page, async () => {
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await page.evaluate(() => (window.crashNextBuild = true));
      assert.equal((await check(page, 'tie')).said, '✗ Not yet. The compiler stopped before it finished (it ran out of memory?), so nothing ran: reload the page and Check again. It said: clang++ failed (exit status 134).');
      await page.evaluate(() => (window.crashNextBuild = false));
      await editCode(page, 'D1.DegerVer(3, 4, 7, 90);', 'D1.DegerVer(3, 4, 60, 65);');
      assert.match((await check(page, 'tie')).said, /^✓ /, 'a fresh compiler the next time');
    });
  });

  test("a trees' Worker that fails or says nothing costs only time: the compiler reads the facts itself, and the verdict is the same", async () => {
    // The page's trees' Workers (compiler-worker.js) never given their end
    // of the channel to the compiler: each fails as it starts (its error
    // seen by the page), or says nothing at all (the compiler gives up on
    // it after QUIET_MS).
    const faulty = (page) =>
      page.evaluateOnNewDocument(() => {
        const Real = window.Worker;
        window.treesWithheld = 0;
        window.Worker = class extends Real {
          postMessage(message, transfer) {
            if (window.treesFault && message?.type === 'trees') {
              window.treesWithheld += 1;
              if (window.treesFault === 'fails') {
                setTimeout(() => this.onerror?.(new ErrorEvent('error', {message: 'made to fail'})));
              }
              return;
            }
            super.postMessage(message, transfer);
          }
        };
      });
    const page = await open(shared, 'lessons/parity_mean.html', {setup: faulty});
    await withPage(page, async () => {
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await editCode(page, '<< mean <<', '<< static_cast<int>(mean) <<');
      for (const [fault, n] of /** @type {const} */ ([
        ['fails', 1],
        ['silent', 2],
      ])) {
        await page.evaluate((made) => (window.treesFault = made), fault);
        assert.equal((await check(page, 'int-mean')).said, '✗ Not yet. mean is declared as "float", not as "int".', fault);
        assert.ok((await page.evaluate(() => window.treesWithheld)) >= n, `${fault}: a trees' Worker was made to fail`);
      }
    });
  });

  test('a program that waits for input the task does not give, or does not end, is stopped and said so', async () => {
    await withPage(await openEdit('lessons/parity_mean.html'), async (page) => {
      await editCode(page, 'while (value != 0 && i != 5)', 'while (i != 5)');
      const waiting = await check(page, 'int-mean');
      assert.equal(waiting.said, '✗ Not yet. The program waited for a line of input, which this task does not give, and was stopped.');
      assert.equal(await session.state(page), 'ended');
      await editCode(page, 'while (i != 5)', 'while (value != 0 && i != 5)');
      await editCode(page, '  return 0;', '  for (;;) {\n  }\n  return 0;');
      const endless = await check(page, 'int-mean');
      assert.match(endless.said, /^✗ Not yet\. The program ran for 5 seconds without ending, and was stopped/);
      assert.equal(await session.state(page), 'ended');
    });
  });
});

describe('hints and progress', () => {
  test('hints come one at a time', async () => {
    await withPage(await openEdit('lessons/rect_clone.html'), async (page) => {
      const at = task('later-change');
      const hints = () => page.$$eval(`${at} .task-hints li`, (items) => items.map((li) => li.textContent));
      const button = () => page.$eval(`${at} .hint-button`, (b) => ({hidden: b.hidden, text: b.textContent}));
      assert.deepEqual(await hints(), []);
      assert.deepEqual(await button(), {hidden: false, text: 'Hint (1 of 2)'});
      await page.click(`${at} .hint-button`);
      assert.deepEqual(await hints(), ['The new call goes after both copies are made, before the areas are written.']);
      assert.deepEqual(await button(), {hidden: false, text: 'Hint (2 of 2)'});
      await page.click(`${at} .hint-button`);
      assert.equal((await hints()).length, 2);
      assert.equal((await button()).hidden, true, 'no more to ask for');
      assert.equal(await page.evaluate(() => document.activeElement.innerHTML), 'Its place is the line just below <code>Dortgen D3 = D1;</code>.', 'the focus on the last hint');
    });
  });

  test('progress survives a reload and shows on the index; Reset keeps it; a confirmed Clear forgets it', async () => {
    await withPage(await openEdit('lessons/rect_self_ref.html'), async (page) => {
      await editCode(page, 'D1.DegerVer(3, 4, 7, 90);', 'D1.DegerVer(3, 4, 60, 65);');
      assert.match((await check(page, 'tie')).said, /^✓ /);
      assert.equal(await progress(page), '1 of 2 tasks done');
      await page.click('#editor .reset');
      await page.reload();
      assert.equal(await progress(page), '1 of 2 tasks done', 'after Reset and a reload');
      await page.goto(page.url().replace(/lessons\/rect_self_ref\.html$/, 'index.html'));
      const mark = await page.$eval('li[data-lesson="rect_self_ref"] .tasks-done', (span) => ({hidden: span.hidden, text: span.textContent}));
      assert.deepEqual(mark, {hidden: false, text: '1 of 2 tasks done'});
      assert.equal(await page.$eval('li[data-lesson="rect_clone"] .tasks-done', (span) => span.hidden), true, 'none done, none said');
      await page.goBack();
      await page.click('#edit');
      await page.waitForSelector('#editor .clear-progress');
      await page.click('#editor .clear-progress');
      await page.click('#editor .confirm-clear button:last-child'); // Keep it
      assert.equal(await progress(page), '1 of 2 tasks done');
      await page.click('#editor .clear-progress');
      await page.click('#editor .confirm-clear button:first-child'); // Clear it
      assert.equal(await progress(page), '0 of 2 tasks done');
      await page.reload();
      assert.equal(await progress(page), '0 of 2 tasks done');
    });
  });

  test('with storage refused, a check still passes, nothing is marked, and the count says that progress cannot be kept', async () => {
    const refuse = (page) =>
      page.evaluateOnNewDocument(() => {
        Object.defineProperty(window, 'localStorage', {
          get() {
            throw new DOMException('refused', 'SecurityError');
          },
        });
      });
    const page = await open(shared, 'lessons/rect_self_ref.html', {setup: refuse});
    await withPage(page, async () => {
      assert.equal(await progress(page), '0 of 2 tasks done: progress cannot be kept in this browser', 'before Edit');
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await editCode(page, 'D1.DegerVer(3, 4, 7, 90);', 'D1.DegerVer(3, 4, 60, 65);');
      assert.match((await check(page, 'tie')).said, /^✓ /);
      assert.equal(await progress(page), '0 of 2 tasks done: progress cannot be kept in this browser');
      assert.equal(await page.$eval(`${task('tie')} .task-mark`, (mark) => mark.hidden), true);
    });
  });
});

describe('the tasks for every learner', () => {
  test('from the keyboard, Check and a hint; axe finds nothing with the tasks open, light and dark, wide and on a phone', async () => {
    for (const [scheme, width, height] of [
      ['light', 1400, 900],
      ['dark', 390, 844],
    ]) {
      await withPage(await openEdit('lessons/rect_clone.html', {width, height}), async (page) => {
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        await page.focus(`${task('later-change')} button.check`);
        await page.keyboard.press('Enter');
        await page.waitForFunction((at) => /^(✓|✗)/.test(document.querySelector(`${at} .verdict`).textContent), {timeout: COMPILE}, task('later-change'));
        await page.focus(`${task('later-change')} button.check`);
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.className), 'hint-button');
        await page.keyboard.press('Enter');
        assert.equal(await page.$$eval(`${task('later-change')} .task-hints li`, (items) => items.length), 1);
        assert.deepEqual(await axeViolations(page), [], `${scheme}, ${width} px`);
        // What a screen reader is given: the buttons by their task, the
        // verdict as a status, the hint in its list.
        const tree = await page.accessibility.snapshot();
        const nodes = [];
        const text = (node) => [node.name ?? '', ...(node.children ?? []).map(text)].join('');
        const walk = (node) => {
          nodes.push(`${node.role}: ${node.role === 'status' ? text(node) : node.name}`);
          (node.children ?? []).forEach(walk);
        };
        walk(tree);
        assert.ok(nodes.includes('button: Check, task 1'), nodes.join('\n'));
        assert.ok(nodes.includes('button: Hint (2 of 2), task 1'), nodes.join('\n'));
        assert.ok(nodes.some((node) => /^status: ✗ Not yet\. Line 1 differs/.test(node)), nodes.join('\n'));
        assert.ok(nodes.includes('region: The first difference, task 1'), nodes.join('\n'));
        assert.ok(nodes.some((node) => node.endsWith('The new call goes after both copies are made, before the areas are written.')), nodes.join('\n'));
        const wide = await page.evaluate(() => document.scrollingElement.scrollWidth);
        assert.ok(wide <= width, `${scheme}: ${wide} px wide`);
      });
    }
  });
});
