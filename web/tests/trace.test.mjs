// @ts-check
// Trace on a lesson page (headless Chromium, opened from disk): a traced run
// prints what Run prints, each piece of output is linked to the chain of
// lines that wrote it, with JSPI and without, for the lesson's own program
// and for an edit; the view is for the keyboard and axe finds nothing on
// it; and a flood of output with Trace on keeps the page answering.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {describe, test} from 'node:test';
import {LESSONS, readLesson, sampleKeys} from '../tools/lessons.mjs';
import {axeViolations, ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, editCode, masked, ROOT, runChunks, setCode, shown, state, status, typeKeys, waitForEnd, waitForInputOrEnd, withoutJspi, withPage} from './session.mjs';

const shared = session.useBrowser();
const onPage = (path, body, options) => session.onPage(shared, path, body, options);

// Turns Trace on (its script loads the first time) and waits for its view.
async function traceOn(page) {
  await page.click('#trace');
  await page.waitForFunction(() => window.lessonTrace?.view?.on === true && !document.getElementById('trace-view').hidden);
}

// The pieces of output the view holds once it has read every write:
// [{text, chain: ["file:line function", ...]}].
async function pieces(page) {
  await page.evaluate(() => window.lesson.settled());
  await page.waitForFunction(() => {
    const view = window.lessonTrace.view;
    return view.read === view.writes.length;
  });
  return page.evaluate(() =>
    window.lessonTrace.view.list.map((piece) => ({text: piece.text, chain: piece.chain.map((frame) => `${frame.file}:${frame.line} ${frame.function}`)})),
  );
}

// The number of the first line of `file` (in the lesson's folder) that
// `test` accepts.
function lineOf(folder, file, test) {
  const lines = readFileSync(join(ROOT, folder, file), 'utf8').split('\n');
  const at = lines.findIndex(test);
  assert.ok(at >= 0, `no such line in ${file}`);
  return at + 1;
}

// What the program writes from now on, as the terminal gets it (one
// character a byte): recorded() reads it.
const record = (page) =>
  page.evaluate(() => {
    const terminal = window.lesson.terminal;
    window.recordedOutput = '';
    const original = terminal.recordingFor ?? terminal.onOutput;
    terminal.recordingFor = original;
    terminal.onOutput = (data) => {
      for (const byte of data.bytes) {
        window.recordedOutput += String.fromCharCode(byte);
      }
      original(data);
    };
  });
const recorded = (page) => page.evaluate(() => window.recordedOutput);

// The last line of main: its closing brace.
const closingBrace = (folder) => readFileSync(join(ROOT, folder, 'main.cpp'), 'utf8').trimEnd().split('\n').length;

describe('a traced run prints what Run prints', () => {
  for (const {subsystem, name} of LESSONS) {
    test(`${name}, with its sample typed at each wait`, async () => {
      const keys = sampleKeys(name, readLesson(join(ROOT, subsystem, name)).body);
      await onPage(`lessons/${name}.html`, async (page) => {
        await record(page);
        const untraced = await runChunks(page, keys);
        const untracedBytes = await recorded(page);
        await traceOn(page);
        await record(page);
        const traced = await runChunks(page, keys);
        const tracedBytes = await recorded(page);
        assert.ok(untracedBytes.length > 0, name);
        assert.equal(masked(name, tracedBytes), masked(name, untracedBytes), `${name}: the bytes`);
        assert.equal(masked(name, traced.text), masked(name, untraced.text), `${name}: the terminal`);
        assert.equal(traced.status, untraced.status, name);
        // Every write of the traced run is in the view, in order, and each
        // came with its stack.
        assert.equal((await pieces(page)).map((piece) => piece.text).join(''), tracedBytes, `${name}: the pieces`);
        assert.equal(await page.evaluate(() => window.lessonTrace.view.writes.every((write) => write.frames !== '')), true, `${name}: stacks with offsets`);
      });
    });
  }
});

// Chains expected for a few telling pieces: [lesson, piece's text, which
// of the pieces with that text, the chain]. Lines are found in the sources.
const RECT_TEARDOWN = 'rectangle_lifecycle/rect_teardown';
const SWAP_CALLS = 'argument_exercises/swap_calls';
const SHAPE_MIXIN = 'polygon_inheritance/shape_mixin';
const displayLine = lineOf(SHAPE_MIXIN, 'shapes.h', (line) => line.includes('Print::display'));
const destructorLine = lineOf(RECT_TEARDOWN, 'dortgen.h', (line) => line.includes('yok edici calisti'));
/** @type {[string, string, number, string[]][]} */
const CHAINS = [
  ['rect_teardown', 'yok edici calisti\n', 0, [`dortgen.h:${destructorLine} Dortgen::~Dortgen()`, `main.cpp:${lineOf(RECT_TEARDOWN, 'main.cpp', (line) => /^\s*delete D3;/.test(line))} __original_main`]],
  ['rect_teardown', 'yok edici calisti\n', 1, [`dortgen.h:${destructorLine} Dortgen::~Dortgen()`, `main.cpp:${closingBrace(RECT_TEARDOWN)} __original_main`]],
  ['rect_teardown', 'yok edici calisti\n', 2, [`dortgen.h:${destructorLine} Dortgen::~Dortgen()`, `main.cpp:${closingBrace(RECT_TEARDOWN)} __original_main`]],
  ['swap_calls', 'Enter a value for x : ', 0, [`main.cpp:${lineOf(SWAP_CALLS, 'main.cpp', (line) => line.includes('"Enter a value for x : "'))} __original_main`]],
  ['swap_calls', 'Enter a value for y : ', 0, [`main.cpp:${lineOf(SWAP_CALLS, 'main.cpp', (line) => line.includes('"Enter a value for y : "'))} __original_main`]],
  // A member function of a base class, called on each derived object.
  ['shape_mixin', 'Alan: 6\n', 0, [`shapes.h:${displayLine} Print::display(int)`, `main.cpp:${lineOf(SHAPE_MIXIN, 'main.cpp', (line) => line.includes('U1.display('))} __original_main`]],
  ['shape_mixin', 'Alan: 12\n', 0, [`shapes.h:${displayLine} Print::display(int)`, `main.cpp:${lineOf(SHAPE_MIXIN, 'main.cpp', (line) => line.includes('D1.display('))} __original_main`]],
];
const KEYS = {rect_teardown: ['k'], swap_calls: ['3\r', '7\r'], shape_mixin: []};

describe('each piece of output, and the lines that wrote it', () => {
  for (const [label, setup] of [
    ['with JSPI', null],
    ['without JSPI (run again from its start at each wait)', withoutJspi],
  ]) {
    test(`${label}: the statement, its function and each caller down to main`, async () => {
      for (const lesson of Object.keys(KEYS)) {
        await onPage(
          `lessons/${lesson}.html`,
          async (page) => {
            assert.equal(await page.evaluate(() => typeof WebAssembly.Suspending), setup ? 'undefined' : 'function');
            await traceOn(page);
            await runChunks(page, KEYS[lesson]);
            const list = await pieces(page);
            for (const [name, text, nth, chain] of CHAINS.filter(([name]) => name === lesson)) {
              const piece = list.filter((each) => each.text === text)[nth];
              assert.ok(piece, `${name}: no piece ${JSON.stringify(text)} #${nth}`);
              assert.deepEqual(piece.chain, chain, `${name}: ${JSON.stringify(text)} #${nth}`);
            }
          },
          {setup},
        );
      }
    });
  }
});

describe('the Trace view', () => {
  test('by keyboard: a piece picked shows its chain and marks its lines; a line picked shows what it wrote; axe finds nothing, light and dark, wide and at 390 px', async () => {
    for (const scheme of ['light', 'dark']) {
      for (const width of [1400, 390]) {
        await onPage(
          'lessons/rect_teardown.html',
          async (page) => {
            await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
            await page.focus('#trace');
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => window.lessonTrace?.view?.on === true);
            assert.equal(await page.$eval('#trace', (button) => button.getAttribute('aria-pressed')), 'true');
            await page.focus('#run');
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => document.body.dataset.state === 'key');
            await typeKeys(page, 'k');
            await waitForEnd(page);
            const list = await pieces(page);
            // The keyboard's way in: Tab from the terminal (its program has
            // ended) reaches the list.
            await page.evaluate(() => window.lesson.terminal.terminal.focus());
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'trace-pieces');
            const last = list.length - 1;
            await page.keyboard.press('End');
            assert.equal(await page.$eval('#trace-pieces', (select) => select.value), String(last));
            const chain = await page.$$eval('#trace-chain li', (items) => items.map((item) => item.textContent));
            assert.equal(chain.length, 2);
            assert.match(chain[0], new RegExp(`^The statement at dortgen\\.h line ${destructorLine}, in Dortgen::~Dortgen\\(\\): std::cout`));
            assert.match(chain[1], new RegExp(`^Called at main\\.cpp line ${closingBrace(RECT_TEARDOWN)}, in main\\(\\): }$`));
            const marks = await page.$$eval('.source .trace-mark', (found) =>
              found.map((mark) => `${mark.closest('pre').getAttribute('aria-label').split('/').pop()}:${mark.dataset.line} ${mark.classList[1]}`),
            );
            assert.deepEqual(marks.sort(), [`dortgen.h:${destructorLine} statement`, `main.cpp:${closingBrace(RECT_TEARDOWN)} caller`].sort());
            // A mark sits on its line of the source.
            const mark = await page.$eval('.source .trace-mark.caller', (element) => {
              const box = element.getBoundingClientRect();
              const lines = element.closest('pre').querySelector('code').getClientRects();
              return {top: box.top, height: box.height, code: lines[0].top, lineHeight: parseFloat(getComputedStyle(element.closest('pre').querySelector('code')).lineHeight)};
            });
            assert.ok(Math.abs(mark.top - (mark.code + (closingBrace(RECT_TEARDOWN) - 1) * mark.lineHeight)) < 2, JSON.stringify(mark));

            // The lines that wrote: the destructor's wrote the three pieces.
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'trace-lines');
            const options = await page.$$eval('#trace-lines option', (all) => all.map((option) => option.textContent));
            const at = options.indexOf(`dortgen.h line ${destructorLine}: 3 pieces`);
            assert.ok(at >= 0, options.join(' | '));
            await page.keyboard.press('Home');
            for (let i = 0; i < at; ++i) {
              await page.keyboard.press('ArrowDown');
            }
            const wrote = await page.$$eval('#trace-line-output li', (items) => items.map((item) => item.textContent.replace(/^\d+\. /, '')));
            assert.deepEqual(wrote, ['yok edici calisti↵', 'yok edici calisti↵', 'yok edici calisti↵']);
            assert.deepEqual(
              await page.$$eval('.source .trace-mark', (found) => found.map((each) => `${each.closest('pre').getAttribute('aria-label').split('/').pop()}:${each.dataset.line}`)),
              [`dortgen.h:${destructorLine}`],
            );
            assert.deepEqual(await axeViolations(page), [], `${scheme}, ${width} px`);
            const sideways = await page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
            assert.equal(sideways, false, `${scheme}, ${width} px: nothing scrolls sideways`);
          },
          {width},
        );
      }
    }
  });

  test('the mouse on a line of the source shows what it wrote', async () => {
    await onPage('lessons/swap_calls.html', async (page) => {
      await traceOn(page);
      await runChunks(page, KEYS.swap_calls);
      await pieces(page);
      const line = CHAINS.find(([, text]) => text === 'Enter a value for y : ')[3][0].split(/[: ]/)[1];
      const point = await page.$eval(
        '.source pre',
        (pre, number) => {
          const code = pre.querySelector('code');
          const lineHeight = parseFloat(getComputedStyle(code).lineHeight);
          pre.scrollIntoView({block: 'start'});
          const top = code.getClientRects()[0].top;
          return {x: pre.getBoundingClientRect().left + 40, y: top + (number - 0.5) * lineHeight};
        },
        Number(line),
      );
      await page.mouse.click(point.x, point.y);
      assert.deepEqual(
        await page.$$eval('#trace-line-output li', (items) => items.map((item) => item.textContent)),
        ['2. Enter a value for y : '],
      );
    });
  });
});

// The point on the page of the terminal's cell at `column` of the `nth`
// line that holds `text`, scrolled into view.
async function terminalPoint(page, text, nth, column) {
  return page.evaluate(
    (wanted, which, at) => {
      const terminal = window.lesson.terminal.terminal;
      const buffer = terminal.buffer.active;
      const rows = [];
      for (let i = 0; i < buffer.length; ++i) {
        if (buffer.getLine(i).translateToString(true).includes(wanted)) {
          rows.push(i);
        }
      }
      terminal.scrollToLine(rows[which]);
      const screen = terminal.element.querySelector('.xterm-screen');
      screen.scrollIntoView({block: 'center'});
      const box = screen.getBoundingClientRect();
      const column = buffer.getLine(rows[which]).translateToString(true).indexOf(wanted) + at;
      return {x: box.left + ((column + 0.5) * box.width) / terminal.cols, y: box.top + ((rows[which] - buffer.viewportY + 0.5) * box.height) / terminal.rows};
    },
    text,
    nth,
    column,
  );
}

describe('the terminal itself', () => {
  test('the mouse on a piece of output in the terminal picks it, and on the learner’s typing picks nothing', async () => {
    await onPage('lessons/rect_teardown.html', async (page) => {
      await traceOn(page);
      await runChunks(page, KEYS.rect_teardown);
      const list = await pieces(page);
      const last = list.map((piece) => piece.text).lastIndexOf('yok edici calisti\n');
      const point = await terminalPoint(page, 'yok edici calisti', 2, 3);
      await page.mouse.click(point.x, point.y);
      assert.equal(await page.$eval('#trace-pieces', (select) => select.value), String(last));
      assert.match(await page.$eval('#trace-chain', (chain) => chain.textContent), new RegExp(`dortgen\\.h line ${destructorLine}.*main\\.cpp line ${closingBrace(RECT_TEARDOWN)}`));
    });
    await onPage('lessons/swap_calls.html', async (page) => {
      await traceOn(page);
      await runChunks(page, KEYS.swap_calls);
      const list = await pieces(page);
      // The second prompt, then the 7 typed after it.
      const prompt = list.findIndex((piece) => piece.text === 'Enter a value for y : ');
      const onPrompt = await terminalPoint(page, 'Enter a value for y : ', 0, 2);
      await page.mouse.click(onPrompt.x, onPrompt.y);
      assert.equal(await page.$eval('#trace-pieces', (select) => select.value), String(prompt));
      await page.$eval('#trace-pieces', (select) => (select.value = ''));
      const onTyping = await terminalPoint(page, 'Enter a value for y : ', 0, 'Enter a value for y : '.length);
      await page.mouse.click(onTyping.x, onTyping.y);
      assert.equal(await page.$eval('#trace-pieces', (select) => select.value), '', 'the typed 7 is no piece of output');
    });
  });
});

// An edit with a call by value: the copy constructor at the call, and the
// parameter destroyed at the end of the call's statement, in the caller;
// and a first piece without a line end, written by its own statement.
const BY_VALUE = `#include <iostream>

struct Box {
  Box() { std::cout << "made\\n"; }
  Box(const Box&) { std::cout << "copied\\n"; }
  ~Box() { std::cout << "gone\\n"; }
};

void take(Box) {
  std::cout << "in take\\n";
}

int main() {
  std::cout << "start: ";
  Box a;
  take(a);
  return 0;
}
`;
const BY_VALUE_CHAINS = [
  {text: 'start: ', chain: ['main.cpp:14 __original_main']},
  {text: 'made\n', chain: ['main.cpp:4 Box::Box()', 'main.cpp:15 __original_main']},
  {text: 'copied\n', chain: ['main.cpp:5 Box::Box(Box const&)', 'main.cpp:16 __original_main']},
  {text: 'in take\n', chain: ['main.cpp:10 take(Box)', 'main.cpp:16 __original_main']},
  {text: 'gone\n', chain: ['main.cpp:6 Box::~Box()', 'main.cpp:16 __original_main']},
  {text: 'gone\n', chain: ['main.cpp:6 Box::~Box()', 'main.cpp:18 __original_main']},
];

describe('Trace for an edit, and a flood', () => {
  test('an edited program is traced at its own lines, a call by value\'s copy and its end among them; a flood keeps the page answering, the cap is said, Stop ends it', async () => {
    await withPage(await session.openEdit(shared, 'lessons/deref_copy.html'), async (page) => {
      await traceOn(page);
      await setCode(page, BY_VALUE);
      await runChunks(page, [], {timeout: COMPILE});
      assert.deepEqual(await pieces(page), BY_VALUE_CHAINS);

      await setCode(page, '#include <iostream>\n\nvoid say(long i) {\n  std::cout << "flood " << i << "\\n";\n}\n\nint main() {\n  for (long i = 0;; ++i) {\n    say(i);\n  }\n}\n');
      await page.click('#run');
      await page.waitForFunction(() => window.lesson.firstOutput() !== null, {timeout: COMPILE});
      await page.waitForFunction(() => /first \d+ writes/.test(document.getElementById('trace-note').textContent), {timeout: 30000});
      await session.assertAnswers(page);
      assert.equal(await state(page), 'running');
      await page.click('#stop');
      assert.equal(await status(page), 'Stopped.');
      const list = await pieces(page);
      assert.deepEqual(list[0], {text: 'flood 0\n', chain: ['main.cpp:4 say(long)', 'main.cpp:9 __original_main']});
      // The chain's lines marked in the editor.
      await page.focus('#trace-pieces');
      await page.keyboard.press('Home');
      assert.deepEqual(await page.evaluate(() => window.lesson.editor.marks()), [
        {line: 4, kind: 'statement'},
        {line: 9, kind: 'caller'},
      ]);
      // A line clicked in the editor: what it wrote.
      const point = await page.evaluate(() => {
        const view = window.lesson.editor.view;
        view.dom.scrollIntoView({block: 'center'});
        const box = view.coordsAtPos(view.state.doc.line(9).from + 4);
        return {x: box.left + 2, y: (box.top + box.bottom) / 2};
      });
      await page.mouse.click(point.x, point.y);
      const wrote = await page.$$eval('#trace-line-output li', (items) => items.map((item) => item.textContent));
      assert.deepEqual(wrote.slice(0, 2), ['1. flood 0↵', '2. flood 1↵']);
      assert.match(wrote.at(-1), /^and \d+ more$/);
      assert.ok((await shown(page)).split('\n').length > 100);
    });
  });
});

// The other engines, for the lesson's own traced build: Firefox gives its
// stacks' offsets as Chromium does; WebKit gives none, and the program
// keeps the places of its calls itself.
for (const [engine, expected] of [
  ['firefox', 'the chain'],
  ['webkit', 'the chain, from the places the program keeps'],
]) {
  session.describeIf(missingEngine(engine))(`${engine}: Trace`, () => {
    const other = session.useBrowser(engine);
    test(`rect_teardown traced: ${expected}`, async () => {
      await session.onPage(other, 'lessons/rect_teardown.html', async (page) => {
        await page.click('#trace');
        await page.waitForFunction(() => window.lessonTrace?.view?.on === true, {timeout: 20000});
        const run = await runChunks(page, ['k'], {timeout: 30000});
        assert.equal(run.status, 'The program ended with exit status 0.');
        await page.waitForFunction(() => window.lessonTrace.view.list.length > 0 && window.lessonTrace.view.read === window.lessonTrace.view.writes.length);
        const seen = await page.evaluate(() => ({
          note: document.getElementById('trace-note').textContent,
          texts: window.lessonTrace.view.list.map((piece) => piece.text),
          last: window.lessonTrace.view.list.at(-1).chain.map((frame) => `${frame.file}:${frame.line} ${frame.function}`),
        }));
        assert.equal(seen.texts.join(''), `${run.text}\n`, 'every write listed');
        // The timeline of the same run: where its stacks have offsets, the
        // object made with new is destroyed at its delete.
        await page.waitForFunction(() => document.querySelectorAll('#objects tbody tr').length === 6 && /objects of/.test(document.querySelector('#objects .objects-summary').textContent));
        const rows = await page.evaluate(() => [.../** @type {NodeListOf<HTMLTableRowElement>} */ (document.querySelectorAll('#objects tbody tr'))].map((row) => [...row.cells].slice(1).map((cell) => cell.textContent)));
        assert.doesNotMatch(seen.note, /cannot show/);
        assert.deepEqual(seen.last, CHAINS[2][3]);
        assert.deepEqual(rows[3], ['*D3 (Dortgen)', 'destroyed by Dortgen::~Dortgen(): its delete', 'main.cpp line 21 (main)', 'after line 7']);
      });
    });
  });
}

// In each engine, what Trace says of a run that did not end by itself: one
// stopped while it waits (its objects alive then, not leaked), and an edit
// that did not compile (nothing ran, so nothing was traced).
for (const engine of ENGINES) {
  session.describeEdit(`${engine}: Trace of a run stopped, and of an edit that did not compile`, engine, 'lessons/rect_teardown.html', (test, edit) => {
    test(`${engine}: stopped while it waits, its objects are said to be alive when it was stopped`, async () => {
      const page = edit();
      await editCode(page, '  delete D3;', '  int k = 0;\n  std::cin >> k;\n  delete D3;');
      await traceOn(page);
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      await page.click('#stop');
      await waitForEnd(page);
      await page.waitForFunction(() => /objects of/.test(document.querySelector('#objects .objects-summary')?.textContent ?? ''), {timeout: COMPILE});
      assert.equal(await page.$eval('#objects .objects-summary', (element) => element.textContent), '3 objects of the lesson’s classes; still alive when the run was stopped: D1, D2, *D3.');
    });

    test(`${engine}: an edit that does not compile: Trace says that nothing ran`, async () => {
      const page = edit();
      await editCode(page, '  delete D3;', '  delete D3\n');
      await page.click('#run');
      await waitForEnd(page, COMPILE);
      assert.match(await status(page), /nothing ran\.$/);
      assert.equal(await page.$eval('#trace-note', (element) => element.textContent), 'Nothing ran, so nothing was traced: the code did not compile. Mend what the compiler names, then press Run again.');
    });
  });
}
