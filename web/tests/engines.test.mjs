// @ts-check
// A learner's path through the site, opened from disk, in each of the three
// engines: Chromium, Firefox and Safari's engine (WebKitGTK). Every lesson's
// Run with its sample typed key by key, and typed dialogues, against the
// native program on a pseudo-terminal; Edit (a change runs, an error shows at
// its line, Stop ends an endless loop, a reload keeps the edit, Check types a
// task's input and judges the run); Run and Edit
// from a static server as well as from disk; and the
// keyboard's way into the terminal and out of it. Each test's name starts
// with its engine, so a failure says where.
import assert from 'node:assert/strict';
import {join} from 'node:path';
import {describe} from 'node:test';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {ENGINES, missingEngine, SITE} from './browser.mjs';
import * as session from './session.mjs';
import {
  assertAnswers,
  COMPILE,
  editCode,
  masked,
  nativeText,
  noNativeBuild,
  press,
  ROOT,
  runChunks,
  serve,
  setCode,
  shown,
  state,
  status,
  typeKeys,
  waitForEnd,
  waitForInputOrEnd,
  withPage,
} from './session.mjs';

// Typed dialogues that walk a console's line editing and end of input.
const DIALOGUES = {
  'the menu walked through choice by choice': [
    'shape_area_menu',
    ['1\r', '3\r', '3\r', '2\r', '1\r', '4\r', '5\r', '2\r', '2\r', '7\r', '2\r', '3\r', '4\r', '5\r', '2\r', '9\r',
      '3\r', '565\r', '9\r', '4\r'],
  ],
  'letters where a menu choice is wanted': ['shape_area_menu', ['abc\r']],
  'letters where a number is wanted': ['swap_calls', ['3\r', 'x7\r']],
  'Ctrl-D at a prompt': ['box_volume', ['\x04']],
  'Ctrl-D after some numbers': ['parity_mean', ['3\r', '4\r', '\x04']],
  'Ctrl-D in the middle of a line': ['swap_calls', ['12\x04', '5\r', '7\r']],
  'Backspace in a number': ['parity_mean', ['35\x7f\r', '4\x7f\x7f8\r', '0\r']],
  'all the numbers on one line': ['parity_average', ['5 8 3\r']],
  'a float mean that a double would print differently': ['parity_mean', ['1000000000\r', '3536\r', '0\r']],
};

const inTerminal = (page) => page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea') ?? false);

// Presses Check on the task `name` and resolves to its verdict, as the page
// shows it (its spaces as the page lays them out).
async function verdict(page, name) {
  const at = `#editor li[data-task="${name}"]`;
  await page.evaluate((selector) => {
    document.querySelector(`${selector} .verdict`).textContent = '';
    /** @type {HTMLButtonElement} */ (document.querySelector(`${selector} button.check`)).click();
  }, at);
  await page.waitForFunction((selector) => /^(✓|✗)/.test(document.querySelector(`${selector} .verdict`).textContent), {timeout: COMPILE}, at);
  return page.$eval(`${at} .verdict`, (element) => /** @type {HTMLElement} */ (element).innerText);
}

for (const engine of ENGINES) {
  describe(`${engine}`, () => {
    const missing = missingEngine(engine);
    const test = session.testIf(missing);
    const withNative = session.testIf(missing || noNativeBuild);
    const shared = session.useBrowser(engine, {missing});

    // The lesson run in the page and natively, with the same keys.
    async function compareWithNative(name, chunks) {
      const page = await session.open(shared, `lessons/${name}.html`);
      let text = '';
      await withPage(page, async () => {
        await page.click('#run');
        await page.click('#terminal');
        for (const chunk of chunks) {
          assert.notEqual(await waitForInputOrEnd(page), 'ended', `${name} ended before "${chunk}"`);
          await typeKeys(page, chunk);
        }
        await waitForEnd(page);
        text = await shown(page);
        assert.equal(await status(page), 'The program ended with exit status 0.');
        assert.equal(masked(name, text), masked(name, nativeText(name, chunks)));
        // Run again after its end, with other bytes in the memory it had
        // not written, it writes the same: it reads no value before setting it.
        await page.waitForFunction(() => document.body.dataset.again !== undefined, {polling: 20, timeout: 10000});
        assert.equal(await page.evaluate(() => document.body.dataset.again), 'same', 'run again, the same output');
      });
      return text;
    }

    describe(`${engine}: every lesson, its README sample typed key by key, as the native program`, () => {
      for (const {subsystem, name} of LESSONS) {
        withNative(`${engine}: ${name}`, async () => {
          const text = await compareWithNative(name, sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body));
          if (name === 'shape_family_2') {
            assert.match(text, /^D1 nesnesinin yüksekligi: 3$/m, 'the byte 0xFC is a ü');
          }
          if (name === 'shape_area_menu') {
            assert.match(text, /The area of circle is 1\.00237e\+006$/m, 'a three-digit exponent');
          }
        });
      }
    });

    describe(`${engine}: typing into a program as on a console`, () => {
      for (const [title, [name, chunks]] of Object.entries(DIALOGUES)) {
        withNative(`${engine}: ${title} (${name})`, () => compareWithNative(name, chunks));
      }
    });

    describe(`${engine}: Edit`, () => {
      test(`${engine}: a change runs, an error shows at its line and nothing runs`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
          await editCode(page, 'D1.DegerVer(9, 10);', 'D1.DegerVer(2, 3);');
          const {text, status: said} = await runChunks(page, ['k'], {timeout: COMPILE});
          assert.equal(text, 'Alan1: 6\nAlan2: 6\nAlan3: 6');
          assert.equal(said, 'The program ended with exit status 0.');

          await editCode(page, 'D1.DegerVer(2, 3);', 'D1.DegerVer(2, 3)');
          await page.click('#run');
          await waitForEnd(page, COMPILE);
          const line = (await page.evaluate(() => window.lesson.editor.text())).split('\n').findIndex((l) => l.includes('D1.DegerVer(2, 3)')) + 1;
          assert.match(await status(page), new RegExp(`error.*main\\.cpp line ${line}\\b.*nothing ran`));
          const marks = await page.evaluate(() => window.lesson.editor.diagnostics());
          assert.ok(marks.some((mark) => mark.severity === 'error'), 'an error marked in the editor');
          assert.match(await shown(page), /expected ';'/);
          assert.equal(await page.evaluate(() => window.lesson.firstOutput()), null, 'nothing ran');
        });
      });

      test(`${engine}: Stop ends an endless loop, and the page answers meanwhile`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
          await setCode(page, '#include <iostream>\n\nint main() {\n  std::cout << "looping" << std::endl;\n  for (volatile int i = 0;; ++i) {\n  }\n}\n');
          await page.click('#run');
          await page.waitForFunction(() => window.lesson.firstOutput() !== null, {timeout: COMPILE});
          await assertAnswers(page, 'the page answers while it runs');
          assert.equal(await state(page), 'running');
          await page.click('#stop');
          assert.equal(await state(page), 'ended');
          assert.equal(await status(page), 'Stopped.');
          assert.equal(await shown(page), 'looping');
        });
      });

      // The terminal is still writing the flood as Stop is pressed (just
      // after an output came, before the terminal has written it); Run at
      // once after it starts a terminal that holds the next program's line
      // and nothing of the flood.
      test(`${engine}: a run after a flood stopped shows nothing of the flood`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
          await setCode(page, '#include <iostream>\n\nint main() {\n  while (true) std::cout << "x\\n";\n}\n');
          await page.click('#run');
          await page.waitForFunction(() => window.lesson.text().split('\n').filter((line) => line === 'x').length > 200, {timeout: COMPILE, polling: 50});
          await page.evaluate(
            () =>
              new Promise((done) => {
                const listening = window.lesson.terminal.run.onOutput(() => {
                  listening.dispose();
                  queueMicrotask(() => {
                    document.getElementById('stop')?.click();
                    window.lesson.editor.set('#include <iostream>\n\nint main() {\n  std::cout << "one line" << std::endl;\n}\n');
                    document.getElementById('run')?.click();
                    done(undefined);
                  });
                });
              }),
          );
          await waitForEnd(page, COMPILE);
          assert.equal(await status(page), 'The program ended with exit status 0.');
          assert.equal(await shown(page), 'one line');
        });
      });

      // Check is a run with the task's input typed at each read: where the
      // engine has no JSPI, the program runs again from its start at each
      // read, and the check types into each run.
      test(`${engine}: Check fails the unedited lesson with its first difference, and passes a solution, typing a key and a line`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
          assert.match(await verdict(page, 'later-change'), /^✗ Not yet\. Line 1 differs: "Alan1: 90" where the task expects "Alan1: 6"\.$/);
          await editCode(page, '  Dortgen D3 = D1;', '  Dortgen D3 = D1;\n  D1.DegerVer(2, 3);');
          assert.match(await verdict(page, 'later-change'), /^✓ The copies took/);
          assert.equal(await shown(page), 'Alan1: 6\nAlan2: 90\nAlan3: 90');
        });
        await withPage(await session.openEdit(shared, 'lessons/box_volume.html'), async (page) => {
          const line = '  std::cout << "The volume of box is " << boxVolume(side, side, side) << std::endl;';
          assert.ok((await page.evaluate(() => window.lesson.editor.text())).includes(line), 'the line the task adds after');
          await editCode(page, line, `${line}\n  std::cout << boxVolume(side) << std::endl;\n  std::cout << boxVolume(side, 2) << std::endl;`);
          assert.match(await verdict(page, 'defaults-used'), /^✓ Each side left out/);
          assert.equal(await shown(page), 'The default volume of box is 1\nEnter a length : 3\nThe volume of box is 27\n3\n6\nThe default volume of box is 1');
        });
      });

      // A keyboard user's Check: pressed with Enter, its run types the
      // task's input itself, so the focus stays on the button (the terminal
      // is not theirs to type into), there when the verdict comes.
      test(`${engine}: Check pressed from the keyboard keeps the focus on it`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
          const at = '#editor li[data-task="later-change"]';
          await page.evaluate((selector) => /** @type {HTMLButtonElement} */ (document.querySelector(`${selector} button.check`)).focus(), at);
          await page.keyboard.press('Enter');
          await page.waitForFunction((selector) => /^(✓|✗)/.test(document.querySelector(`${selector} .verdict`).textContent), {timeout: COMPILE}, at);
          await waitForEnd(page, COMPILE);
          const focused = await page.evaluate((selector) => document.activeElement === document.querySelector(`${selector} button.check`), at);
          assert.ok(focused, `the focus is on ${await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80))}`);
          assert.equal(await inTerminal(page), false);
        });
      });

      // What the output cannot show, seen in this engine too: the objects
      // of a traced build, the draws of a die over 100 runs, a fact of the
      // syntax tree.
      test(`${engine}: Check sees an object made but not copied, a die that never shows 6, and a seed read from the clock`, async () => {
        const added = (made) => `  ${made}\n  D.degerVer(1, 1);\n  std::cout << P1->alanHesapla() << " " << D.alanHesapla() << std::endl;\n  return 0;`;
        await withPage(await session.openEdit(shared, 'lessons/rect_area_heap.html'), async (page) => {
          const original = await page.evaluate(() => window.lesson.editor.text());
          await editCode(page, '  return 0;', added('Dortgen D;'));
          assert.match(await verdict(page, 'copied-object'), /^✗ Not yet\. D is made by .*, not copied from \*P1\.$/);
          await page.evaluate((text) => window.lesson.editor.set(text), original);
          await editCode(page, '  return 0;', added('Dortgen D = *P1;'));
          assert.match(await verdict(page, 'copied-object'), /^✓ /);
        });
        await withPage(await session.openEdit(shared, 'lessons/number_draw.html'), async (page) => {
          await editCode(page, 'std::rand() % 14 + 10', 'std::rand() % 5 + 1');
          assert.match(await verdict(page, 'die'), /^✗ Not yet\. Over 1,000 numbers drawn in 100 runs \(each with the clock a second on\), 6 never came/);
          // A line quoted as it came, every space of its columns kept.
          await editCode(page, 'std::rand() % 5 + 1', 'std::rand() % 6 + 10');
          assert.match(await verdict(page, 'die'), /^✗ Not yet\. Line 5 differs: " {2}1 {5}1[0-5]" where the task expects the line of 1, a number from 1 to 6 after it\.$/);
          // A fact of the syntax tree: the clock's seed kept, the table written without rand.
          await editCode(page, 'std::rand() % 6 + 10', '10 + i');
          assert.match(await verdict(page, 'fixed-seed'), /^✗ Not yet\. srand is given static_cast<unsigned int>\(time\(nullptr\)\), which the program works out as it runs/);
        });
      });

      test(`${engine}: a reload keeps the edit`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/rect_clone.html'), async (page) => {
          await editCode(page, 'D1.DegerVer(9, 10);', 'D1.DegerVer(4, 5);');
          await page.reload();
          // Before Edit: the page says that the edit is kept, and that Run
          // runs the lesson's own program until then, which it does.
          const mark = () => page.$eval('#edited', (element) => ({hidden: element.hidden, text: element.textContent}));
          assert.deepEqual(await mark(), {hidden: false, text: 'edit kept: Run runs the lesson’s own code'}, 'the mark on load');
          assert.equal(await status(page), 'Your edit of main.cpp is kept in this browser: press Edit to see it and run it. Until then Run runs the lesson’s own program.');
          assert.equal((await runChunks(page, ['k'])).text, 'Alan1: 90\nAlan2: 90\nAlan3: 90', 'Run before Edit: the lesson’s own program');
          await page.click('#edit');
          await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
          assert.match(await page.evaluate(() => window.lesson.editor.text()), /D1\.DegerVer\(4, 5\);/);
          assert.deepEqual(await mark(), {hidden: false, text: 'edited'}, 'the edited mark');
          const {text} = await runChunks(page, ['k'], {timeout: COMPILE});
          assert.equal(text, 'Alan1: 20\nAlan2: 20\nAlan3: 20');
        });
      });
    });

    describe(`${engine}: from a static server`, () => {
      test(`${engine}: from a static server on 127.0.0.1, Run and Edit`, async () => {
        const server = await serve(SITE);
        try {
          const base = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
          await withPage(await session.open(shared, 'lessons/parity_mean.html', {base}), async (page) => {
            const run = await runChunks(page, ['3\r', '4\r', '0\r']);
            assert.match(run.text, /^The mean is 2\.33333$/m);
          });
          await withPage(await session.openEdit(shared, 'lessons/parity_mean.html', {base}), async (page) => {
            await editCode(page, 'The mean is ', 'Mean: ');
            const {text} = await runChunks(page, ['3\r', '4\r', '0\r'], {timeout: COMPILE});
            assert.match(text, /^Mean: 2\.33333$/m);
          });
        } finally {
          server.close();
        }
      });
    });

    describe(`${engine}: the terminal beside the text`, () => {
      // Where the terminal and the source are, at 1400 by 900 (a laptop's
      // window) scrolled down to the source after a run: the terminal keeps
      // to the rows of the text and scrolls away above the source, never
      // over it nor under it.
      for (const [lesson, trace] of [['swap_calls', false], ['rect_clone', true]]) {
        test(`${engine}: ${lesson}${trace ? ' with Trace on' : ''}, scrolled to the source after a run, the terminal and the source do not overlap`, async () => {
          await withPage(await session.open(shared, `lessons/${lesson}.html`, {width: 1400, height: 900}), async (page) => {
            if (trace) {
              await page.click('#trace');
              await page.waitForFunction(() => !document.getElementById('trace-view').hidden, {timeout: 30000});
            }
            await page.click('#run');
            await waitForInputOrEnd(page, COMPILE);
            const boxes = await page.evaluate(async () => {
              document.getElementById('sources').scrollIntoView({block: 'start', behavior: 'instant'});
              await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
              const box = (/** @type {string} */ selector) => {
                const {left, top, right, bottom} = document.querySelector(selector).getBoundingClientRect();
                return {left, top, right, bottom};
              };
              return {run: box('.run'), sources: box('.sources'), wide: innerWidth > 1100};
            });
            assert.ok(boxes.wide, 'the window is wide enough for the terminal beside the text');
            const {run, sources} = boxes;
            const overlap = run.left < sources.right && sources.left < run.right && run.top < sources.bottom && sources.top < run.bottom;
            assert.equal(overlap, false, `the terminal ${JSON.stringify(run)} and the source ${JSON.stringify(sources)}`);
          });
        });
      }
    });

    describe(`${engine}: the keyboard`, () => {
      test(`${engine}: Run puts the focus in the terminal; while a line is read, Escape then Tab leaves, and Shift+Tab too`, async () => {
        await withPage(await session.open(shared, 'lessons/swap_calls.html'), async (page) => {
          await page.focus('#run');
          await press(page, 'Enter');
          assert.equal(await waitForInputOrEnd(page), 'reading');
          assert.ok(await inTerminal(page), 'Run puts the focus in the terminal');
          await typeKeys(page, '4');
          await press(page, 'Escape');
          assert.match(await status(page), /^Tab now leaves the terminal/, 'the status after Escape');
          await press(page, 'Tab');
          assert.equal(await inTerminal(page), false, 'Escape, then Tab, leaves');
          assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Predict the output, then show it');
          assert.equal(await state(page), 'reading', 'the program still reads');
          await page.click('#terminal');
          assert.ok(await inTerminal(page), 'a click brings the focus back');
          await press(page, 'Escape');
          await press(page, 'Tab', ['Shift']);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'copy', 'Escape, then Shift+Tab, leaves backwards');
          await page.click('#terminal');
          await typeKeys(page, '\r');
          await page.waitForFunction(() => window.lesson.text().endsWith('y : '), {polling: 10});
          await typeKeys(page, '7\r');
          await waitForEnd(page);
          assert.match(await shown(page), /^Enter a value for x : 4\nEnter a value for y : 7\n/);
        });
      });
    });
  });
}
