// @ts-check
// Edit, in a real browser: a lesson's code changed in the page's editor,
// compiled there by the compiler that built its own program, and run in the
// same terminal.
import assert from 'node:assert/strict';
import {join} from 'node:path';
import {before, describe, test} from 'node:test';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {axeViolations} from './browser.mjs';
import * as session from './session.mjs';
import {assertAnswers, COMPILE, editCode, masked, ROOT, runChunks, setCode, shown, state, status, typeKeys, waitForEnd, waitForInputOrEnd, withoutJspi, withPage} from './session.mjs';

const shared = session.useBrowser();
const openEdit = (path, options) => session.openEdit(shared, path, options);

const sampleChunks = (subsystem, name) => sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body);

describe('Edit compiles the lesson as its own program was built', () => {
  for (const {subsystem, name} of LESSONS) {
    test(`${name}, unedited, runs from Edit as its Run does`, async () => {
      const chunks = sampleChunks(subsystem, name);
      const page = await session.open(shared, `lessons/${name}.html`);
      await withPage(page, async () => {
        const run = await runChunks(page, chunks);
        await page.click('#edit');
        await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
        const edit = await runChunks(page, chunks, {timeout: COMPILE});
        assert.equal(edit.status, 'The program ended with exit status 0.', name);
        assert.equal(masked(name, edit.text), masked(name, run.text), name);
      });
    });
  }

  test('an edit changes the output: a value, and a destructor’s line', async () => {
    await withPage(await openEdit('lessons/rect_clone.html'), async (page) => {
      await editCode(page, 'D1.DegerVer(9, 10);', 'D1.DegerVer(2, 3);');
      const {text} = await runChunks(page, ['k'], {timeout: COMPILE});
      assert.equal(text, 'Alan1: 6\nAlan2: 6\nAlan3: 6');
    });
    await withPage(await openEdit('lessons/rect_teardown.html'), async (page) => {
      await page.evaluate(() => window.lesson.editor.show('dortgen.h'));
      await editCode(page, '  std::cout << "yok edici calisti" << std::endl;\n', '');
      const {text} = await runChunks(page, ['k'], {timeout: COMPILE});
      assert.doesNotMatch(text, /yok edici/);
      assert.match(text, /Alan3: 36$/);
    });
  });
});

describe('what the compiler says', () => {
  // Each: the code, the line the error is on, and a word of its message.
  /** @type {Record<string, [string, number, RegExp]>} */
  const faults = {
    'a syntax error': ['#include <iostream>\n\nint main() {\n  std::cout << "x" << std::endl\n  return 0;\n}\n', 4, /expected ';'/],
    'an unknown name': ['#include <iostream>\n\nint main() {\n  int a = 2;\n  std::cout << b << std::endl;\n}\n', 5, /undeclared identifier 'b'/],
    'a missing #include': ['// no <iostream> here\n\nint main() {\n  std::cout << "x" << std::endl;\n}\n', 4, /undeclared identifier 'std'/],
  };
  // One Edit for the table, each program compiled in it in turn.
  let page = null;
  before(async () => {
    page = await openEdit('lessons/box_volume.html');
  });
  for (const [title, [code, line, message]] of Object.entries(faults)) {
    test(`${title}: shown at its line, in the editor and as text, and nothing runs`, async () => {
      await setCode(page, code);
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      assert.match(await status(page), new RegExp(`error.*main\\.cpp line ${line}\\b.*nothing ran`), title);
      const marks = await page.evaluate(() => window.lesson.editor.diagnostics());
      assert.deepEqual(
        [...new Set(marks.filter((mark) => mark.severity === 'error').map((mark) => mark.line))],
        [line],
        `${title}: the mark`,
      );
      assert.ok(await page.$('.cm-lint-marker-error'), `${title}: a mark in the gutter`);
      assert.match(await page.$eval('#messages', (element) => element.textContent), message, title);
      assert.match(await shown(page), message, `${title}: on the terminal`);
      assert.equal(await page.evaluate(() => window.lesson.firstOutput()), null, `${title}: nothing ran`);
    });
  }
  test('the table\'s page raised no error, and nothing left the disk', async () => {
    await withPage(page, () => {});
  });

  test('a warning is shown, and the program runs', async () => {
    await withPage(await openEdit('lessons/deref_copy.html'), async (page) => {
      await setCode(page, '#include <iostream>\n\nint main() {\n  int unused;\n  std::cout << "ran" << std::endl;\n}\n');
      const {text, status: said} = await runChunks(page, [], {timeout: COMPILE});
      assert.equal(text, 'ran');
      assert.equal(said, "The program ended with exit status 0. The compiler gave a warning (first: main.cpp line 4: unused variable 'unused').");
      assert.match(await page.$eval('#messages', (element) => element.textContent), /4:7: warning: unused variable/);
    });
  });
});

describe('Stop, and programs that do not end', () => {
  test('Stop ends an endless loop, a flood of output and a read, and the page answers meanwhile', async () => {
    await withPage(await openEdit('lessons/swap_calls.html'), async (page) => {
      const programs = {
        'an endless loop': 'int main() {\n  for (volatile int i = 0;; ++i) {\n  }\n}\n',
        'an endless flood': '#include <iostream>\n\nint main() {\n  for (;;) {\n    std::cout << "flood\\n";\n  }\n}\n',
      };
      for (const [title, code] of Object.entries(programs)) {
        await setCode(page, code);
        await page.click('#run');
        await page.waitForFunction(() => document.body.dataset.state === 'running' && window.lesson.terminal.worker, {
          timeout: COMPILE,
        });
        await assertAnswers(page, `${title}: the page answers while it runs`);
        assert.equal(await state(page), 'running', title);
        await page.click('#stop');
        assert.equal(await state(page), 'ended', title);
        assert.equal(await status(page), 'Stopped.', title);
      }
      await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('#editor .reset')).click());
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      await page.click('#stop');
      assert.equal(await status(page), 'Stopped.');
    });
  });

  test('Stop while it compiles, then Run: the compiler loads again and the program runs', async () => {
    await withPage(await openEdit('lessons/deref_copy.html'), async (page) => {
      await setCode(page, '#include <iostream>\n\nint main() {\n  std::cout << "again" << std::endl;\n}\n');
      await page.click('#run');
      await page.waitForFunction(() => document.getElementById('status').textContent === 'Compiling…');
      await page.click('#stop');
      assert.equal(await status(page), 'Stopped while compiling.');
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      assert.equal(await shown(page), 'again');
      assert.equal(await status(page), 'The program ended with exit status 0.');
    });
  });

  test('Run again while a compile is under way runs the code as it is now, not as it was', async () => {
    await withPage(await openEdit('lessons/deref_copy.html'), async (page) => {
      const printing = (word) => `#include <iostream>\n\nint main() {\n  std::cout << "${word}" << std::endl;\n}\n`;
      await setCode(page, printing('before'));
      await page.click('#run');
      await page.waitForFunction(() => document.getElementById('status').textContent === 'Compiling…');
      await setCode(page, printing('after'));
      await page.click('#run');
      assert.equal(await status(page), 'Compiling…', 'the newer build’s status');
      await waitForEnd(page, COMPILE);
      assert.equal(await shown(page), 'after');
    });
  });

  test('a compiler that cannot load says so, nothing runs, and the page answers', async () => {
    // The compiler's core arrives damaged: its Worker fails as it loads it.
    const damaged = async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (request) =>
        request.url().endsWith('assets/compiler/llvm.core.wasm.js')
          ? request.respond({contentType: 'text/javascript', body: `(self.lessonAssets = self.lessonAssets || {})["llvm.core.wasm"] = "${btoa('not gzip')}";`})
          : request.continue(),
      );
    };
    const page = await session.open(shared, 'lessons/box_volume.html', {setup: damaged});
    await withPage(page, async () => {
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      for (const attempt of ['first', 'again']) {
        await page.click('#run');
        await waitForEnd(page, COMPILE);
        assert.match(await status(page), /^The compiler failed \(the compiler could not load: .+\); nothing ran\. Run again to try once more\.$/, attempt);
        assert.equal(await page.evaluate(() => window.lesson.firstOutput()), null, `${attempt}: nothing ran`);
        await assertAnswers(page, attempt);
      }
    });
  });

  test('a program that runs out of memory ends saying what it asked and what the page allows', async () => {
    await withPage(await openEdit('lessons/deref_copy.html'), async (page) => {
      await setCode(page, 'int main() {\n  for (;;) {\n    new char[1 << 20];\n  }\n}\n');
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      assert.equal(await status(page), 'The program was stopped at main.cpp line 3: out of memory: this program asked new for 1 MB, and the page allows a program 3072 MB in all (it had 3072 MB).');
    });
  });
});

describe('what the status says of the compiler', () => {
  const READY = 'The compiler is ready: edit the code, then press Run (Ctrl+Enter) to compile and run it.';
  // Every text the status takes from pressing Edit on, in order.
  const recordStatus = (page) =>
    page.evaluate(() => {
      const element = document.getElementById('status');
      window.statusTexts = [];
      new MutationObserver(() => window.statusTexts.push(element.textContent)).observe(element, {childList: true, characterData: true, subtree: true});
    });
  const statusTexts = (page) => page.evaluate(() => window.statusTexts.filter((text, i, all) => text !== all[i - 1]));

  test('Edit says that the compiler loads, then that it is ready, in the status the screen reader announces', async () => {
    const page = await session.open(shared, 'lessons/box_volume.html');
    await withPage(page, async () => {
      await page.evaluate(() => localStorage.clear());
      assert.equal(await page.$eval('#status', (element) => element.getAttribute('role')), 'status');
      await recordStatus(page);
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await page.evaluate(() => window.lesson.editor.compilerReady());
      assert.deepEqual(await statusTexts(page), ['Loading the compiler…', READY]);
    });
  });

  test('Run pressed while the compiler loads: it says so, then that it compiles, and never that it is ready', async () => {
    const page = await session.open(shared, 'lessons/deref_copy.html');
    await withPage(page, async () => {
      await page.evaluate(() => localStorage.clear());
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      await recordStatus(page);
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      const said = await statusTexts(page);
      assert.deepEqual(said.slice(0, 2), ['Loading the compiler…', 'Compiling…'], said.join(' / '));
      assert.ok(!said.includes(READY), said.join(' / '));
      assert.equal(said[said.length - 1], 'The program ended with exit status 0.');
    });
  });
});

describe('the edit is kept', () => {
  test('a reload keeps it, marked as edited; Reset puts the lesson back', async () => {
    await withPage(await openEdit('lessons/rect_clone.html'), async (page) => {
      const original = await page.evaluate(() => window.lesson.editor.text());
      await editCode(page, 'D1.DegerVer(9, 10);', 'D1.DegerVer(4, 5);');
      await page.reload();
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      assert.match(await page.evaluate(() => window.lesson.editor.text()), /D1\.DegerVer\(4, 5\);/);
      assert.equal(await page.$eval('#edited', (mark) => mark.hidden), false, 'the edited mark');
      await page.click('#editor .reset');
      assert.equal(await page.evaluate(() => window.lesson.editor.text()), original);
      assert.equal(await page.$eval('#edited', (mark) => mark.hidden), true);
      await page.reload();
      await page.click('#edit');
      await page.waitForFunction(() => window.lesson.editor, {timeout: 30000});
      assert.equal(await page.evaluate(() => window.lesson.editor.text()), original);
    });
  });

  test('a page that is only read and run loads nothing of the compiler', async () => {
    const page = await session.open(shared, 'lessons/parity_mean.html');
    const loaded = [];
    page.on('request', (request) => loaded.push(request.url()));
    await withPage(page, async () => {
      await runChunks(page, ['3 4 0\r']);
      assert.deepEqual(loaded.filter((url) => /compiler|editor\.js/.test(url)), []);
    });
  });
});

describe('a prompt without a line end, then the key wait', () => {
  // The console's key wait writes out what the program has written so far
  // before it waits: nothing else would, as no read of standard input does.
  const PRESS = '#include <iostream>\n#include "console/getch.h"\n\nint main() {\n  std::cout << "Press a key";\n  console::_getch();\n  std::cout << "\\ngot it" << std::endl;\n}\n';
  for (const [title, setup] of [
    ['with JSPI', null],
    ['without JSPI, run again from its start', withoutJspi],
  ]) {
    test(`${title}: the prompt is on the terminal before the key is pressed`, async () => {
      await withPage(await openEdit('lessons/rect_teardown.html', {setup}), async (page) => {
        await setCode(page, PRESS);
        await page.click('#run');
        assert.equal(await waitForInputOrEnd(page, COMPILE), 'key');
        assert.equal(await shown(page), 'Press a key', 'before the key');
        await page.click('#terminal');
        await typeKeys(page, 'k');
        await waitForEnd(page);
        assert.equal(await shown(page), 'Press a key\ngot it');
        assert.equal(await status(page), 'The program ended with exit status 0.');
      });
    });
  }
});

describe('Edit without JSPI', () => {
  // Without JSPI an edited program cannot stop in a read: it runs again from
  // its start at each one, given the lines typed so far, the same clock and
  // the same random bytes, and only what it writes past what is shown
  // reaches the terminal.

  test('without Uint8Array.fromBase64, the compiler\'s payloads decoded through atob', async () => {
    const noFromBase64 = (page) =>
      page.evaluateOnNewDocument(() => {
        delete Uint8Array.fromBase64;
      });
    await withPage(await openEdit('lessons/parity_mean.html', {setup: noFromBase64}), async (page) => {
      assert.equal(await page.evaluate(() => typeof Uint8Array.fromBase64), 'undefined');
      await editCode(page, 'The mean is ', 'Mean: ');
      const {text} = await runChunks(page, ['3\r', '4\r', '0\r'], {timeout: COMPILE});
      assert.match(text, /^Mean: 2\.33333$/m);
    });
  });

  test('without JSPI: reads, the key wait, the clock and random bytes, as with it', async () => {
    await withPage(await openEdit('lessons/swap_calls.html', {setup: withoutJspi}), async (page) => {
      assert.equal(await page.evaluate(() => typeof WebAssembly.Suspending), 'undefined');
      await editCode(page, 'Enter a value for x : ', 'x? ');
      const {text, status: said} = await runChunks(page, ['3\r', '7\r'], {timeout: COMPILE});
      assert.match(text, /^x\? 3\nEnter a value for y : 7$/m);
      assert.match(text, /after the function 'callByPointer'\.\nx : 7\ny : 3\n\n.*'callByReference'\.\nx : 3\ny : 7$/);
      assert.equal(said, 'The program ended with exit status 0.');
      // Binaryen is loaded with the compiler where there is no JSPI: the
      // program that waits is made able to wait in the page.
      assert.equal(await page.evaluate(() => document.querySelector('script[src*="binaryen"]') !== null), true, 'binaryen, for the asyncify pass');

      // A clock that moves between runs, and random bytes: each run again
      // must see what the first one saw, or what it wrote would differ.
      await setCode(
        page,
        [
          '#include <chrono>',
          '#include <iostream>',
          '#include <random>',
          '#include "console/getch.h"',
          '#include "console/streams.h"',
          '',
          'int main() {',
          '  const auto start = std::chrono::steady_clock::now().time_since_epoch().count();',
          '  std::random_device device;',
          '  const unsigned drawn = device();',
          '  std::cout << "clock " << start << " drawn " << drawn << std::endl;',
          '  int a = 0;',
          '  int b = 0;',
          '  console::in >> a;',
          '  std::cout << "a " << a << std::endl;',
          '  console::in >> b;',
          '  std::cout << "b " << b << " same " << (start == start) << std::endl;',
          '  std::cout << "key" << std::endl;',
          '  console::_getch();',
          '  std::cout << "after the key" << std::endl;',
          '}',
          '',
        ].join('\n'),
      );
      const run = await runChunks(page, ['5\r', '6\r', 'k'], {timeout: COMPILE});
      // (start == start: a comparison the compiler warns of, and says so after the end.)
      assert.equal(run.status, 'The program ended with exit status 0. The compiler gave a warning (first: main.cpp line 17: self-comparison always evaluates to true).', run.text);
      assert.match(run.text, /^clock \d+ drawn \d+\n5\na 5\n6\nb 6 same 1\nkey\nafter the key$/);
    });
  });

  // A program that writes something else when run again from its start:
  // given, by its page, a count of its runs (a function outside WASI, which
  // no run again can give as before; a program of WASI alone, its clock and
  // its random bytes held, writes the same each run).
  const countingRuns = async (page) => {
    await withoutJspi(page);
    await page.evaluateOnNewDocument(() => {
      const prelude = `(() => {
        const Instance = WebAssembly.Instance;
        let runs = 0;
        WebAssembly.Instance = function (module, imports) {
          if (WebAssembly.Module.imports(module).some((entry) => entry.name === 'runs_so_far')) {
            const run = ++runs;
            imports.console.runs_so_far = () => run;
          }
          return new Instance(module, imports);
        };
      })();\n`;
      const NativeBlob = Blob;
      window.Blob = class extends NativeBlob {
        constructor(parts, options) {
          super(options?.type === 'text/javascript' ? [prelude, ...parts] : parts, options);
        }
      };
    });
  };
  test('without JSPI: a program that writes something else when run again is stopped, and the page says why', async () => {
    await withPage(await openEdit('lessons/deref_copy.html', {setup: countingRuns}), async (page) => {
      await setCode(
        page,
        [
          '#include <iostream>',
          '',
          'extern "C" __attribute__((import_module("console"), import_name("runs_so_far"))) int runs_so_far();',
          '',
          'int main() {',
          '  std::cout << "run " << runs_so_far() << std::endl;',
          '  int a = 0;',
          '  std::cin >> a;',
          '  std::cout << "a " << a << std::endl;',
          '}',
          '',
        ].join('\n'),
      );
      const {text, status: said} = await runChunks(page, ['5\r'], {timeout: COMPILE});
      assert.equal(said, 'The program was stopped: run again from its start for its next input, it wrote something else than the first time, so this browser cannot go on with it. Chromium and Firefox can.');
      assert.equal(text, 'run 1\n5');
    });
  });

  test('without JSPI: Stop ends a flood of output, and the page answers', async () => {
    await withPage(await openEdit('lessons/deref_copy.html', {setup: withoutJspi}), async (page) => {
      await setCode(page, '#include <iostream>\n\nint main() {\n  for (long i = 0;; ++i) {\n    std::cout << "flood " << i << "\\n";\n  }\n}\n');
      await page.click('#run');
      await page.waitForFunction(() => window.lesson.firstOutput() !== null, {timeout: COMPILE});
      // Well into the flood, the page answers.
      await page.waitForFunction(() => window.lesson.text().split('\n').filter((line) => line.startsWith('flood ')).length > 500, {polling: 100, timeout: 60000});
      await assertAnswers(page);
      assert.equal(await state(page), 'running');
      await page.click('#stop');
      assert.equal(await status(page), 'Stopped.');
      // What the terminal shows is the flood in order, from its start.
      const lines = (await shown(page)).split('\n').filter((line) => line.startsWith('flood '));
      assert.ok(lines.length > 500, `${lines.length} lines`);
      lines.slice(-500).forEach((line, i, last) => i === 0 || assert.equal(Number(line.slice(6)), Number(last[i - 1].slice(6)) + 1));
    });
  });
});

describe('the editor for every learner', () => {
  test('on a phone, the compiler\'s messages are a region the keyboard reaches, and axe finds nothing', async () => {
    await withPage(await openEdit('lessons/rect_teardown.html', {width: 390, height: 844}), async (page) => {
      await editCode(page, 'delete D3;', 'delete D3');
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      assert.ok(await page.$eval('#messages', (pre) => pre.scrollWidth > pre.clientWidth), 'messages wider than a phone');
      assert.deepEqual(await axeViolations(page), []);
    });
  });

  test('Edit on a small screen brings the editor, where the focus is, into view', async () => {
    await withPage(await openEdit('lessons/rect_teardown.html', {width: 800, height: 600}), async (page) => {
      const where = await page.evaluate(() => {
        const box = document.querySelector('#editor .cm-content').getBoundingClientRect();
        return {top: box.top, height: window.innerHeight, focused: document.activeElement.classList.contains('cm-content')};
      });
      assert.equal(where.focused, true);
      assert.ok(where.top >= 0 && where.top < where.height, `the editor's top at ${where.top} of ${where.height}`);
    });
  });

  test('in the editor, Ctrl+Enter runs what it holds, and changes nothing in it', async () => {
    await withPage(await openEdit('lessons/deref_copy.html'), async (page) => {
      await setCode(page, '#include <iostream>\n\nint main() {\n  std::cout << "from the editor" << std::endl;\n}\n');
      await page.focus('.cm-content');
      await page.keyboard.down('Control');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Control');
      await waitForEnd(page, COMPILE);
      assert.equal(await shown(page), 'from the editor');
      assert.equal(await page.evaluate(() => window.lesson.editor.text().split('\n').length), 6, 'no line added');
    });
  });

  test('axe finds nothing with Edit open, in light and dark, wide and on a phone; Escape then Tab leaves the editor', async () => {
    for (const [scheme, width, height] of [
      ['light', 1400, 900],
      ['dark', 390, 844],
    ]) {
      await withPage(await openEdit('lessons/rect_teardown.html', {width, height}), async (page) => {
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        await editCode(page, 'D1.', 'D1 .');
        await runChunks(page, ['k'], {timeout: COMPILE});
        assert.deepEqual(await axeViolations(page), [], `${scheme}, ${width} px`);
        const wide = await page.evaluate(() => document.scrollingElement.scrollWidth);
        assert.ok(wide <= width, `${scheme}: ${wide} px wide`);
        await page.focus('.cm-content');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true, 'Tab indents');
        await page.keyboard.press('Escape');
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.className), 'reset', 'Escape, then Tab, leaves');
      });
    }
  });
});
