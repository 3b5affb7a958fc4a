// @ts-check
// Faulty programs in Edit, in each engine: each stops, and the page says
// what happened and where, as the table of tests/faults says; the native
// build under the sanitizers holds the same programs to the console's own
// report (tests/CMakeLists.txt).
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {ENGINES} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, editCode, ROOT, setCode, shown, status, waitForEnd} from './session.mjs';

const FAULTS = join(ROOT, 'tests/faults');
const TABLE = JSON.parse(readFileSync(join(FAULTS, 'faults.json'), 'utf8'));

for (const engine of ENGINES) {
  // One Edit for the table, each program compiled and run in it in turn.
  session.describeEdit(`${engine}: a faulty program stops, and the page says what happened and where`, engine, 'lessons/deref_copy.html', (test, edit) => {
    for (const [name, {page: expected}] of Object.entries(TABLE)) {
      test(`${engine}: ${name}`, async () => {
        const page = edit();
        await setCode(page, readFileSync(join(FAULTS, `${name}.cpp`), 'utf8'));
        await page.click('#run');
        await waitForEnd(page, COMPILE);
        const said = await status(page);
        if (expected.compileError) {
          assert.match(said, new RegExp(`error.*main\\.cpp line ${expected.compileError}\\b.*nothing ran`));
          const messages = await page.$eval('#messages', (element) => element.textContent);
          assert.ok(messages.includes(`main.cpp:${expected.compileError}:`), 'at its line');
          assert.ok(messages.includes(expected.message), messages);
          assert.doesNotMatch(messages, /exceptions disabled/, "the compiler's words");
          assert.equal(await page.evaluate(() => window.lesson.firstOutput()), null, 'nothing ran');
          return;
        }
        // {depth} is how many calls deep, counted, or reckoned from the
        // stack's size ("about 12,000"). WebKit's call stacks give no
        // offsets: there the line is the one that ran last, which the
        // edit's build keeps, and the depth is reckoned.
        // The run's end, then what the compiler warned of, where it did
        // (new and delete mismatched, a recursion without an end).
        const [end, warned = ''] = said.split(/ (?=The compiler gave )/);
        const wanted = expected.status;
        if (wanted.includes('{depth}')) {
          const [before, after] = wanted.split('{depth}');
          const depth = end.startsWith(before) && end.endsWith(after) ? end.slice(before.length, end.length - after.length) : null;
          assert.match(depth ?? '', /^(about )?\d{1,3}(,\d{3})+$/, `${end}\nagainst ${wanted}`);
          const calls = Number(depth.replace(/about |,/g, ''));
          assert.ok(calls > 1000, `${calls} calls deep`);
          if (expected.depthBelow) {
            assert.ok(calls < expected.depthBelow, `${calls} calls deep: the recursion ends at ${expected.depthBelow}`);
          }
        } else {
          assert.equal(end, wanted);
        }
        const messages = await page.$eval('#messages', (element) => element.textContent);
        assert.equal(warned !== '', messages.includes(': warning: '), `the warnings told as the compiler gave them: ${said}\n${messages}`);
        assert.equal(await shown(page), expected.output, 'the terminal');
      });
    }
  });
}

// A fault found in a header's function that main.cpp called: said at the
// header's line, and at main.cpp's line that called it, by Run and by Step
// (rect_teardown: D3 deleted twice, its destructor's first delete of a
// member read from the object already deleted); one found as the program
// ended, with no place, by both.
const TWICE = 'The program was stopped at dortgen.h line 48, in Dortgen::~Dortgen called at main.cpp line 22: delete of a pointer read from memory already deleted (was the object that held it deleted twice?).';
/** @type {[string, (text: string) => string, string][]} */
const PLACED = [
  ['D3 deleted twice', (text) => text.replace('  delete D3;', '  delete D3;\n  delete D3;'), TWICE],
  ['a write after its delete', () => readFileSync(join(FAULTS, 'write_after_delete.cpp'), 'utf8'), TABLE.write_after_delete.page.status],
];
for (const engine of ENGINES) {
  session.describeEdit(`${engine}: a fault in a header's function, and main.cpp's line that called it`, engine, 'lessons/rect_teardown.html', (test, edit) => {
    /** @type {[string, string, () => Promise<string>][]} */
    const WAYS = [
      ['Run', '#run', () => status(edit())],
      ['Step', '#step', () => edit().$eval('#step-note', (note) => note.textContent ?? '')],
    ];
    let own = '';
    for (const [what, code, wanted] of PLACED) {
      for (const [way, button, said] of WAYS) {
        test(`${engine}: ${way}: ${what}`, async () => {
          const page = edit();
          // (Step shows the file of the line it stopped at, and may do so
          // a moment after its end: main.cpp is shown and set at once.)
          own ||= await page.evaluate(() => {
            window.lesson.editor.show('main.cpp');
            return window.lesson.editor.text();
          });
          await page.evaluate((text) => {
            window.lesson.editor.show('main.cpp');
            window.lesson.editor.set(text);
          }, code(own));
          // The end of this run, not of the one before (the page's state
          // is 'ended' until this one starts).
          await page.evaluate(() => {
            window.lesson.runBefore = window.lesson.terminal.run;
          });
          await page.click(button);
          await page.waitForFunction(() => window.lesson.terminal.run !== window.lesson.runBefore && document.body.dataset.state === 'ended', {timeout: COMPILE, polling: 10});
          if (way === 'Step') {
            await page.waitForFunction(() => window.lessonStep?.stepper?.current === window.lesson.terminal.run && window.lessonStep.stepper.end != null, {timeout: COMPILE});
          }
          const text = await said();
          assert.ok(way === 'Run' ? text.split(/ (?=The compiler gave )/)[0] === wanted : text.endsWith(` ${wanted}`), `${text}\nagainst ${wanted}`);
        });
      }
    }
  });
}

// A function declared and called but never defined (swap_calls, its
// declaration changed to take references, its definition not): the
// linker's error said as the learner reads it, at the line of the call,
// which the editor marks as it marks a compile error.
for (const engine of ENGINES) {
  session.describeEdit(`${engine}: a function called but never defined`, engine, 'lessons/swap_calls.html', (test, edit) => {
    test(`${engine}: the linker's error is said at the call's line, and marked there`, async () => {
      const page = edit();
      await editCode(page, 'void replace_CallByValue(int a, int b);', 'void replace_CallByValue(int& a, int& b);');
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      assert.equal(
        await status(page),
        'The program could not be linked: main.cpp line 25 calls replace_CallByValue(int&, int&), which is declared (main.cpp line 8) but never defined; nothing ran.',
      );
      const messages = await page.$eval('#messages', (element) => element.textContent);
      assert.ok(
        messages.includes(
          'main.cpp:25:3: error: replace_CallByValue(int&, int&) is called here, but never defined: main.cpp line 8 declares it, and no body of it was written; the one defined at main.cpp line 44 has other parameters, so it is another function',
        ),
        messages,
      );
      const marks = await page.evaluate(() => window.lesson.editor.diagnostics());
      assert.deepEqual([...new Set(marks.filter((mark) => mark.severity === 'error').map((mark) => mark.line))], [25]);
      assert.equal(await page.evaluate(() => window.lesson.firstOutput()), null, 'nothing ran');
    });
  });
}
