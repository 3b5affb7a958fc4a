// @ts-check
// Step on a lesson page, opened from disk, in each of the three engines: the
// learner's path through swap_calls with its input typed, forward and back
// with the keyboard alone, where c points at x and e is another name for x;
// and axe finds nothing on the view, wide and at a phone's width.
import assert from 'node:assert/strict';
import {describe} from 'node:test';
import {join} from 'node:path';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {axeViolations, ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, ROOT, typeKeys, waitForEnd, waitForInputOrEnd, withoutJspi, withPage} from './session.mjs';
import {noPrograms, runWith, sampleStdin, steppingBuild} from './step-run.mjs';

// An edit wide to draw and to list (step.test's phone-width check).
const WIDE_EDIT = `#include <iostream>
#include <string>

struct Wide {
  int first_member_with_a_long_name;
  double second_member_with_a_long_name;
  int numbers[12];
};

int main() {
  std::string word = "averyveryverylongwordwithoutanyspacesatallthatgoesonandonandonandon";
  Wide w{};
  Wide* p = new Wide{};
  int a[40] = {};
  for (int i = 0; i < 3; ++i) a[i] = i * 1000;
  std::cout << word << p->numbers[0] << w.numbers[0] << a[2] << std::endl;
  delete p;
}
`;

// Presses Step, types `chunks` at the program's waits, and waits for the
// run's end and its steps (`timeout`: an edit's compile too).
async function stepThrough(page, chunks, timeout = 20000) {
  await page.click('#step');
  await page.waitForFunction(() => window.lessonStep?.stepper?.current !== null && window.lessonStep?.stepper?.current !== undefined, {timeout});
  for (const chunk of chunks) {
    assert.notEqual(await waitForInputOrEnd(page, timeout), 'ended', `ended before "${chunk}"`);
    await typeKeys(page, chunk);
  }
  await waitForEnd(page, timeout);
  await page.waitForFunction(() => window.lessonStep.stepper.end !== null);
}

// Every step's line and function, and the values of one step's calls.
const record = (page, at) =>
  page.evaluate((index) => {
    const log = window.lessonStep.stepper.log;
    const state = log.state(index);
    return {
      lines: log.outline().map((/** @type {{line: number, depth: number}} */ step) => `${step.line}/${step.depth}`),
      frames: state.frames.map((/** @type {any} */ frame) => `${frame.function}(${frame.vars.map((/** @type {any} */ v) => `${v.name}=${v.value.text ?? v.value.kind}`).join(', ')})`),
    };
  }, at);

// What the view says of the step shown: its line, and the list's text.
const shownStep = (page) =>
  page.evaluate(() => {
    const stepper = window.lessonStep.stepper;
    const state = stepper.log.state(stepper.index);
    return {index: stepper.index, count: state.count, line: state.line, function: state.function, list: document.querySelector('#step-view .step-list')?.textContent ?? ''};
  });

const key = (page, name, shift = false) => session.press(page, name, shift ? ['Shift'] : []);

// A key that moves to another step, and the step shown once the page has
// taken it in (WebDriver's keys may reach WebKit's page after the command
// returns): if the page does not move, the step it shows.
async function move(page, name, shift = false) {
  const from = await page.evaluate(() => window.lessonStep.stepper.index);
  await key(page, name, shift);
  await page.waitForFunction((before) => window.lessonStep.stepper.index !== before, {timeout: 5000}, from).catch(() => {});
  return shownStep(page);
}

// The step shown once the page has taken a key in (WebDriver's keys may
// reach WebKit's page after the command returns): `index`, or, if the page
// does not get there, the step it shows.
async function stepReached(page, index) {
  await page.waitForFunction((wanted) => window.lessonStep.stepper.index === wanted, {timeout: 5000}, index).catch(() => {});
  return (await shownStep(page)).index;
}

for (const engine of ENGINES) {
  describe(`${engine}`, () => {
    const missing = missingEngine(engine);
    const test = session.testIf(missing);
    const shared = session.useBrowser(engine, {missing});

    test(`${engine}: swap_calls stepped with its input typed: c points at x, e is another name for x, forward and back by the keyboard`, async () => {
      await withPage(await session.open(shared, 'lessons/swap_calls.html'), async (page) => {
        await stepThrough(page, ['3\r', '4\r']);
        await page.evaluate(() => window.lesson.settled());
        assert.match(await session.shown(page), /x : 4/);
        await page.focus('#step-view .step-view');
        let step = await move(page, 'Home');
        assert.equal(step.index, 0);
        assert.equal(step.function, 'main');
        // Over the calls, to the one that passes addresses, then into it.
        for (let i = 0; i < 40 && step.line !== 30; i++) {
          step = await move(page, 'ArrowDown');
        }
        assert.equal(step.line, 30, 'stepped over the calls to the line of replace_CallByPointer');
        await move(page, 'ArrowRight', true);
        step = await move(page, 'ArrowRight');
        assert.equal(step.function, 'replace_CallByPointer');
        assert.match(step.list, /points at x in main/);
        assert.match(step.list, /points at y in main/);
        // Out, and on into the reference's function.
        step = await move(page, 'ArrowLeft', true);
        assert.equal(step.function, 'main');
        for (let i = 0; i < 40 && step.line !== 35; i++) {
          step = await move(page, 'ArrowDown');
        }
        step = await move(page, 'ArrowRight', true);
        assert.equal(step.function, 'replace_CallByReference');
        assert.match(step.list, /another name for x in main/);
        // And back to the start.
        step = await move(page, 'ArrowUp', true);
        assert.equal(step.function, 'main');
        assert.equal(step.line, 35);
        assert.equal((await move(page, 'End')).index, step.count - 1);
      });
    });

    // Every lesson, its sample typed: the steps recorded in the page are
    // those its build records in Node.js (held to gdb's by step-record's
    // test), every step's state is made, and the keys go to the last step
    // and back to the first.
    const withPrograms = session.testIf(missing || noPrograms);
    for (const {subsystem, name} of LESSONS) {
      withPrograms(`${engine}: ${name} stepped from its first line to its last and back`, async () => {
        const stepping = await steppingBuild(name);
        const {log} = await runWith(stepping.module, name, sampleStdin(subsystem, name), stepping);
        const expected = /** @type {import('../site/step-state.js').StepLog} */ (log).outline().map((step) => `${step.file}:${step.line}/${step.depth}`);
        await withPage(await session.open(shared, `lessons/${name}.html`), async (page) => {
          await stepThrough(page, sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body));
          const seen = await page.evaluate(() => {
            const log = window.lessonStep.stepper.log;
            for (let i = 0; i < log.steps.length; i++) {
              log.state(i); // each step's state made, none throwing
            }
            return log.outline().map((/** @type {{file: string, line: number, depth: number}} */ step) => `${step.file}:${step.line}/${step.depth}`);
          });
          assert.deepEqual(seen, expected);
          await page.focus('#step-view .step-view');
          await key(page, 'End');
          assert.equal(await stepReached(page, expected.length - 1), expected.length - 1);
          await key(page, 'ArrowLeft');
          assert.equal(await stepReached(page, expected.length - 2), expected.length - 2);
          await key(page, 'Home');
          assert.equal(await stepReached(page, 0), 0);
          await key(page, 'ArrowRight');
          assert.equal((await shownStep(page)).index, 1);
        });
      });
    }

    test(`${engine}: an edit stepped: the page's compiler builds it for Step, and its line is marked in the editor`, async () => {
      await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
        await session.setCode(
          page,
          '#include <iostream>\n\nint twice(int n) {\n  int doubled = n * 2;\n  return doubled;\n}\n\nint main() {\n  int a[3] = {1, 2, 3};\n  int* p = &a[1];\n  int sum = twice(*p);\n  std::cout << sum << std::endl;\n}\n',
        );
        await stepThrough(page, [], COMPILE);
        const {lines} = await record(page, 0);
        // as gdb steps the native build: no stop at main's line 11 again on the return
        assert.deepEqual(lines, ['9/1', '10/1', '11/1', '4/2', '5/2', '12/1', '13/1']);
        await page.evaluate(() => window.lessonStep.stepper.show(4, false));
        const state = await record(page, 4);
        assert.deepEqual(state.frames, ['main(a=array, p=→ a[1] in main, sum=unset)', 'twice(n=2, doubled=4)']);
        assert.equal(await page.evaluate(() => document.querySelector('.cm-trace-statement')?.textContent), '  return doubled;');
        assert.match(await page.$eval('#step-view .step-list', (list) => list.textContent ?? ''), /points at a\[1\] in main/);
      });
    });

    // A run recorded, then the code edited so that it does not compile and
    // run by Step or by Run: what the panel shows is no run of this code.
    test(`${engine}: an edit the compiler refuses, run by Step or by Run, leaves no run of the code before in the panel`, async () => {
      await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
        const good = '#include <iostream>\n\nint main() {\n  int a = 2;\n  int b = a * 3;\n  std::cout << b << std::endl;\n}\n';
        for (const button of ['#step', '#run']) {
          await session.setCode(page, good);
          await stepThrough(page, [], COMPILE);
          assert.match(await page.$eval('#step-note', (note) => note.textContent ?? ''), /steps recorded/);
          await session.setCode(page, good.replace('int b = a * 3;', 'int b = a * 3'));
          await page.click(button);
          await page.waitForFunction(() => /nothing ran/.test(document.getElementById('status')?.textContent ?? ''), {timeout: COMPILE});
          const panel = await page.evaluate(() => ({
            note: document.getElementById('step-note')?.textContent ?? '',
            shown: [...document.querySelectorAll('#step-view .step-views, #step-view .step-output')].filter((each) => each instanceof HTMLElement && each.offsetParent !== null).length,
          }));
          assert.doesNotMatch(panel.note, /recorded/, `after ${button}`);
          assert.match(panel.note, /nothing ran/, `after ${button}`);
          assert.equal(panel.shown, 0, `the steps and their output after ${button}`);
        }
      });
    });

    // An endless recursion: the recording stops at its deepest call and the
    // program runs on to the engine's stack overflow, in every engine (in
    // WebKit, whose own stack is deep, a recording of every call went on
    // for minutes).
    test(`${engine}: an endless recursion stepped stops at the deepest call recorded, then at its stack overflow`, async () => {
      await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
        await session.setCode(page, 'int deep(int n) { return deep(n + 1) + 1; }\nint main() { return deep(0); }\n');
        await stepThrough(page, [], COMPILE);
        const note = await page.$eval('#step-note', (each) => each.textContent ?? '');
        assert.match(note, /^5,000 steps recorded\. The program was stopped at main\.cpp line 1: .*stack.* The recording stopped before the end: it follows calls at most 5,000 deep\.$/);
        // Its deepest step drawn and listed in part: main and the innermost calls.
        const shown = await page.evaluate(() => ({
          drawn: document.querySelectorAll('#step-view .step-frame').length,
          listed: document.querySelectorAll('#step-view .step-list .step-list-title').length,
          more: [...document.querySelectorAll('#step-view .step-more')].map((each) => each.textContent),
        }));
        assert.deepEqual(shown, {drawn: 64, listed: 200, more: ['… 4,936 more calls', '4,800 more calls, not listed.']});
      });
    });

    test(`${engine}: at a phone's width the page does not scroll sideways while a step is shown`, async (t) => {
      await withPage(await session.open(shared, 'lessons/rect_teardown.html', {width: 390, height: 844}), async (page) => {
        await stepThrough(page, ['k']);
        await page.evaluate(() => window.lessonStep.stepper.show(64, false));
        const {wide, window: width} = await page.evaluate(() => ({wide: document.documentElement.scrollWidth, window: document.documentElement.clientWidth}));
        assert.ok(wide <= width, `${wide} px wide in a window of ${width} px`);
        // WebKitGTK's window is never narrower than about 450 px: checked
        // at its width, but not at a phone's.
        if (width > 390) {
          t.skip(`${engine}'s window would not be 390 px wide: checked at ${width} px`);
        }
      });
    });

    // A learner's edit with what is wide to draw and to list: long names, a
    // string with no space to break it at, an array of 40, an object on the
    // heap. At a phone's width nothing of Step's view reaches past the
    // window, but inside a region that scrolls sideways, which the keyboard
    // reaches and which is named (the drawing's box, the output's).
    test(`${engine}: at a phone's width, an edit wide to draw and to list reaches past the window nowhere but in a named scroll region`, async (t) => {
      await withPage(await session.openEdit(shared, 'lessons/deref_copy.html', {width: 390, height: 844}), async (page) => {
        await session.setCode(page, WIDE_EDIT);
        await stepThrough(page, [], COMPILE);
        const found = await page.evaluate(async () => {
          const stepper = window.lessonStep.stepper;
          const window_ = document.documentElement.clientWidth;
          const scrolls = (/** @type {Element} */ e) => ['auto', 'scroll'].includes(getComputedStyle(e).overflowX);
          /** @type {string[]} */
          const past = [];
          let page = 0;
          for (let i = 0; i < stepper.log.steps.length; i++) {
            stepper.show(i, false);
            await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            page = Math.max(page, document.scrollingElement.scrollWidth);
            for (const each of document.querySelectorAll('#step-view *')) {
              const box = each.getBoundingClientRect();
              if (box.right <= window_ + 0.5 || (box.width === 0 && box.height === 0)) {
                continue;
              }
              let region = each.parentElement;
              while (region && region.id !== 'step-view' && !scrolls(region)) {
                region = region.parentElement;
              }
              const named = region && region.id !== 'step-view' && /** @type {HTMLElement} */ (region).tabIndex >= 0 && region.getAttribute('role') === 'region' && (region.getAttribute('aria-label') || region.getAttribute('aria-labelledby')) && region.getAttribute('aria-hidden') !== 'true';
              if (!named || region.getBoundingClientRect().right > window_ + 0.5) {
                past.push(`step ${i + 1}: ${each.tagName.toLowerCase()}.${(each.getAttribute("class") ?? "").split(' ')[0]} to ${Math.round(box.right)} px ("${(each.textContent ?? '').slice(0, 40)}")`);
              }
            }
          }
          return {page, window: window_, past: [...new Set(past)].slice(0, 6)};
        });
        assert.ok(found.page <= found.window, `${found.page} px wide in a window of ${found.window} px`);
        assert.deepEqual(found.past, [], `in a window of ${found.window} px`);
        if (found.window > 390) {
          t.skip(`${engine}'s window would not be 390 px wide: checked at ${found.window} px`);
        }
      });
    });

    // Stop, before and after the recording reached its limit: Step's status
    // and the last step say that the learner stopped the run, and what was
    // recorded up to then; the limit only where it was reached.
    const STOPPED = [
      {
        title: 'at a read',
        code: '#include <iostream>\n\nint main() {\n  int n = 0;\n  std::cin >> n;\n  std::cout << n << std::endl;\n}\n',
        ready: () => document.body.dataset.state === 'reading',
        note: /^Stopped: \d+ steps recorded up to then, the last where it was stopped\.$/,
        ending: 'Stopped.',
      },
      {
        title: 'in an endless loop, past the steps a run keeps',
        // (It writes a line first: in Firefox, Stop of a program that has
        // written nothing has the browser report "uncaught exception:
        // undefined", which the page's own error listeners never hear, with
        // Step or without: a fault of its own, not this test's.)
        code: '#include <iostream>\n\nint main() {\n  std::cout << "looping" << std::endl;\n  volatile unsigned n = 0;\n  while (true) {\n    n = n + 1;\n    n = n + 2;\n  }\n}\n',
        ready: () => window.lessonStep?.stepper?.log?.stopped === 'steps',
        note: /^Stopped\. The first 300,000 steps are recorded, the most a run keeps; the program ran on past them, not recorded, until it was stopped\.$/,
        ending: 'Stopped. The first 300,000 steps are recorded, the most a run keeps; the program ran on past them, not recorded, until it was stopped.',
      },
    ];
    for (const {title, code, ready, note, ending} of STOPPED) {
      test(`${engine}: an edit stepped and stopped ${title}: Step says it was stopped, with the steps so far`, async () => {
        await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
          await session.setCode(page, code);
          await page.click('#step');
          await page.waitForFunction(ready, {timeout: COMPILE, polling: 100});
          await page.click('#stop');
          await waitForEnd(page);
          await page.waitForFunction(() => window.lessonStep.stepper.end !== null);
          assert.equal(await session.status(page), 'Stopped.');
          assert.match(await page.$eval('#step-note', (each) => each.textContent ?? ''), note);
          await page.evaluate(() => window.lessonStep.stepper.show(window.lessonStep.stepper.log.steps.length - 1, true));
          assert.equal(await page.$eval('#step-view .step-ending', (each) => (each.hidden ? '' : each.textContent)), ending);
        });
      });
    }
  });
}

describe('Chromium', () => {
  const missing = missingEngine('chromium');
  const test = session.testIf(missing);
  const shared = session.useBrowser('chromium', {missing});
  test('axe finds nothing on a step with a heap, a dangling pointer and changes, in light and dark, wide and on a phone', async () => {
    /** @type {[string, number, number][]} */
    const cases = [
      ['light', 1400, 900],
      ['dark', 1400, 900],
      ['light', 390, 844],
      ['dark', 390, 844],
    ];
    for (const [scheme, width, height] of cases) {
      await withPage(await session.open(shared, 'lessons/rect_teardown.html', {width, height}), async (page) => {
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        await stepThrough(page, ['k']);
        await page.evaluate(() => window.lessonStep.stepper.show(64, false));
        assert.deepEqual(await axeViolations(page), [], `${scheme}, ${width} px`);
      });
    }
  });

  test('without JSPI (the run again from its start at each read): the same steps and values as with it', async () => {
    const stepped = async (/** @type {any} */ setup) => {
      /** @type {any[]} */
      let found = [];
      await withPage(await session.open(shared, 'lessons/swap_calls.html', {setup}), async (page) => {
        await stepThrough(page, ['3\r', '4\r']);
        found = [await record(page, 19), await record(page, 27)];
      });
      return found;
    };
    const [withIt, without] = [await stepped(null), await stepped(withoutJspi)];
    assert.deepEqual(without, withIt);
    assert.deepEqual(withIt[0].frames, ['main(x=3, y=4)', 'replace_CallByPointer(c=→ x in main, d=→ y in main, temp=3)']);
    assert.match(withIt[1].frames[1], /^replace_CallByReference\(e=another name for x in main: 4, f=another name for y in main: 3, temp=4\)$/);
  });
});
