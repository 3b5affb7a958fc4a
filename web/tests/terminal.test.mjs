// @ts-check
// The terminal of a lesson page as every learner meets it, in a real browser
// (headless Chromium; keys typed before it is made, in every engine): after a run as before it, axe-core finds nothing and
// nothing scrolls sideways on a phone; the folded sample is what the terminal
// shows; the keyboard gets in and out; the status says what the program
// waits for and how it ended; copying does not stop the program; a screen
// reader gets the output; and a missing piece is said, not silent.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {LESSONS, readLesson} from '../tools/lessons.mjs';
import {sampleNumbers} from '../tools/sample.mjs';
import * as session from './session.mjs';
import {masked, ROOT, serve, shown, state, status, testIf, typeKeys, waitForEnd, waitForInputOrEnd} from './session.mjs';
import {axeViolations, ENGINES, missingEngine, pageUrl, SITE} from './browser.mjs';

const shared = session.useBrowser();
const WIDE = {width: 1400, height: 900};
const PHONE = {width: 390, height: 844};

async function withPage(path, options, body) {
  const page = await session.open(shared, path, {...WIDE, ...options});
  try {
    if (options?.scheme) {
      await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: options.scheme}]);
    }
    await body(page);
    await page.checkClean();
  } finally {
    await page.close();
  }
}

const press = async (page, key, modifiers = []) => {
  for (const modifier of modifiers) {
    await page.keyboard.down(modifier);
  }
  await page.keyboard.press(key);
  for (const modifier of modifiers.reverse()) {
    await page.keyboard.up(modifier);
  }
};

// The terminal's cursor column, once everything written is on it.
async function cursorColumn(page) {
  await page.evaluate(() => window.lesson.settled());
  return page.evaluate(() => window.lesson.terminal.terminal.buffer.active.cursorX);
}

const inTerminal = (page) => page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));

// Runs the lesson's sample as a learner types it: one number at each read,
// and a key for the key wait; nothing clicked in the terminal.
async function runSample(page, subsystem, name) {
  const numbers = sampleNumbers(readLesson(`${ROOT}/${subsystem}/${name}`).body);
  await page.click('#run');
  for (;;) {
    const now = await waitForInputOrEnd(page);
    if (now === 'ended') {
      break;
    }
    const waits = await page.evaluate(() => window.lesson.waits());
    await typeKeys(page, now === 'key' ? 'k' : `${numbers.shift() ?? ''}\r`);
    await page.waitForFunction(
      (before) => window.lesson.waits() > before || document.body.dataset.state === 'ended',
      {polling: 10},
      waits,
    );
  }
  return shown(page);
}

describe('after a run of every lesson', () => {
  /** @type {[string, {width: number, height: number}][]} */
  const cases = [
    ['light', PHONE],
    ['dark', WIDE],
  ];
  for (const [scheme, viewport] of cases) {
    test(`${scheme}, ${viewport.width} px: axe finds nothing, nothing scrolls sideways, the folded sample is the terminal's text`, async () => {
      const found = [];
      // The lessons a few at once, each on its own page.
      await session.inTabs(LESSONS, ({subsystem, name}) =>
        withPage(`lessons/${name}.html`, {...viewport, scheme}, async (page) => {
          const text = await runSample(page, subsystem, name);
          const sample = await page.$eval('.sample pre', (pre) => pre.textContent);
          assert.equal(masked(name, text), masked(name, sample), `${name}: the folded sample`);
          assert.equal(await page.$eval('.sample', (details) => details.open), false, `${name}: folded`);
          assert.deepEqual(
            await page.$$eval('.text pre', (blocks) => blocks.map((pre) => pre.textContent).filter((text) => text.includes('build/default/bin/'))),
            [],
            `${name}: the sample given away in the text`,
          );
          found.push(...(await axeViolations(page)).map((violation) => `${name}: ${violation}`));
          const width = await page.evaluate(() => document.scrollingElement.scrollWidth);
          assert.ok(width <= viewport.width, `${name}: ${width} px wide`);
        }),
      );
      assert.deepEqual(found.sort(), []);
    });
  }

  test('on a phone the terminal is narrower than a console, at 12 px or more, and the controls keep to one line', async () => {
    await withPage('lessons/number_draw.html', PHONE, async (page) => {
      await runSample(page, 'number_loops', 'number_draw');
      const layout = await page.evaluate(() => {
        const buttons = [.../** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('.controls button'))].filter((b) => !b.hidden);
        return {
          cols: window.lesson.terminal.terminal.cols,
          fontSize: window.lesson.terminal.terminal.options.fontSize,
          tops: new Set(buttons.map((b) => b.getBoundingClientRect().top)).size,
          height: document.getElementById('terminal').getBoundingClientRect().height,
        };
      });
      assert.ok(layout.cols < 80 && layout.cols >= 20, `${layout.cols} columns`);
      assert.ok(layout.fontSize >= 12, `${layout.fontSize} px`);
      assert.equal(layout.tops, 1, 'the controls on one line');
      assert.ok(layout.height < PHONE.height / 2, `the terminal is ${layout.height} px high`);
    });
  });
});

describe('the keyboard', () => {
  test('while a line is read, Tab is typed; Escape then Tab leaves, and Shift+Tab too; the status says so', async () => {
    await withPage('lessons/swap_calls.html', {}, async (page) => {
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'reading');
      await press(page, 'Tab');
      assert.ok(await inTerminal(page), 'Tab stays in the terminal while it reads');
      // A tab, to the next tab stop: "Enter a value for x : " ends at column 22.
      assert.equal(await shown(page), 'Enter a value for x : ', 'no ^I: the tab’s cells stay blank');
      assert.equal(await cursorColumn(page), 24);
      await press(page, 'Backspace');
      assert.equal(await cursorColumn(page), 22, 'Backspace goes back to where the tab began');
      const reading = 'Waiting for a line: type it and press Enter.';
      const leaving = 'Tab now leaves the terminal (Shift+Tab: backwards); any other key stays in it.';
      await press(page, 'Escape');
      assert.equal(await status(page), leaving, 'after Escape');
      await press(page, 'KeyA');
      assert.equal(await status(page), reading, 'a key after Escape stays in the terminal');
      assert.ok(await inTerminal(page));
      await press(page, 'Backspace');
      await press(page, 'Escape');
      await press(page, 'Tab');
      assert.equal(await inTerminal(page), false, 'Escape, then Tab, leaves');
      assert.equal(await status(page), reading, 'once it has left');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Predict the output, then show it');
      assert.equal(await state(page), 'reading', 'the program still reads');
      await page.click('#terminal');
      await press(page, 'Escape');
      assert.equal(await status(page), leaving, 'after Escape');
      await press(page, 'Tab', ['Shift']);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'copy', 'Escape, then Shift+Tab, leaves backwards');
      assert.equal((await shown(page)).trimEnd(), 'Enter a value for x :', 'neither Escape nor Tab reached the line');
    });
  });

  test('focus is in the terminal whenever a program starts, and keys typed at once are kept: #run, Run, Run again, Ctrl+Enter', async () => {
    const starts = {
      '#run': async (page) => {
        const url = page.url();
        await page.goto('about:blank');
        await page.goto(`${url}#run`);
      },
      Run: (page) => page.click('#run'),
      'Run again': async (page) => {
        await page.click('#run');
        await waitForInputOrEnd(page);
        await page.click('#run');
      },
      'Ctrl+Enter': async (page) => {
        await page.focus('#copy');
        await press(page, 'Enter', ['Control']);
      },
    };
    for (const [how, start] of Object.entries(starts)) {
      await withPage('lessons/shape_area_menu.html', {}, async (page) => {
        await start(page);
        await typeKeys(page, '3\r565\r4\r'); // at once, before the program asks
        await waitForEnd(page);
        assert.match(await shown(page), /The area of circle is 1\.00237e\+006/, how);
        assert.equal(await status(page), 'The program ended with exit status 0.', how);
      });
    }
  });
});

// Keys typed before a page opened with #run has made its terminal are kept
// for it, in each engine. The page comes from a server that holds the rest
// of it back after its terminal's place until they are typed: its scripts
// have run (its program's Worker started, its keys kept), and it makes its
// terminal only once it is parsed whole.
for (const engine of ENGINES) {
  describe(`${engine}: keys typed before the terminal is made`, () => {
    const missing = missingEngine(engine);
    // Under the strategy 'none' WebKit's WebDriver answers while the page is
    // held (puppeteer's engines always do).
    const early = session.useBrowser(engine, {missing, options: {pageLoadStrategy: 'none'}});
    testIf(missing)(`${engine}: #run, and keys typed while the page is still being parsed`, async () => {
      const server = await serve(SITE);
      const base = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
      try {
        const page = await session.open(early, 'index.html', {...WIDE, base});
        await session.withPage(page, async () => {
          const release = server.holdNext('lessons/shape_area_menu.html', '<p id="end"');
          const loading = page.goto(`${base}/lessons/shape_area_menu.html#run`).then(() => null, (error) => error);
          try {
            await page.waitForFunction(() => document.getElementById('terminal') !== null && document.readyState === 'loading', {polling: 10, timeout: 10000});
            await typeKeys(page, '3\r565\r4\r');
            assert.deepEqual(
              await page.evaluate(() => [document.readyState, typeof window.lesson]),
              ['loading', 'undefined'],
              'the keys typed before the page made its terminal',
            );
          } finally {
            release();
          }
          const failed = await loading;
          if (failed) {
            throw failed;
          }
          await waitForEnd(page);
          assert.match(await shown(page), /The area of circle is 1\.00237e\+006/);
          assert.equal(await status(page), 'The program ended with exit status 0.');
        });
      } finally {
        server.close();
      }
    });
  });
}

describe('the status and the end', () => {
  test('says what the program waits for and how it ended, and the end shows at the terminal', async () => {
    await withPage('lessons/swap_calls.html', {}, async (page) => {
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'reading');
      assert.equal(await status(page), 'Waiting for a line: type it and press Enter.');
      assert.equal(await page.$eval('#end', (mark) => mark.hidden), true);
      await typeKeys(page, '3\x03');
      assert.equal(await state(page), 'ended');
      assert.equal(await status(page), 'Stopped by Ctrl-C.');
      assert.equal(await page.$eval('#end', (mark) => !mark.hidden && mark.textContent), '■ Stopped by Ctrl-C.');
      await typeKeys(page, '5');
      assert.match(await status(page), /Stopped by Ctrl-C\. Press Run again \(or Ctrl\+Enter\) to start it afresh\./);
    });
    await withPage('lessons/rect_self_ref.html', {}, async (page) => {
      await typeKeys(page, 'x'); // nothing runs yet
      assert.equal(await status(page), 'Press Run to start the program.', 'not focused: the page has the key');
      await page.click('#terminal');
      await typeKeys(page, 'x');
      assert.equal(await status(page), 'The program is not running: press Run (or Ctrl+Enter) to start it.');
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'key');
      assert.equal(await status(page), 'Waiting for one key: press any key.');
      await page.waitForFunction(() => document.querySelector('#terminal .xterm-rows .xterm-cursor') !== null);
      await typeKeys(page, 'k');
      await waitForEnd(page);
      assert.equal(await status(page), 'The program ended with exit status 0.');
      // The cursor goes once the program has ended (drawn at the next frame).
      await page.waitForFunction(() => document.querySelector('#terminal .xterm-rows .xterm-cursor') === null, {timeout: 2000});
    });
  });

  test('a screen reader gets the program’s output and the status', async () => {
    await withPage('lessons/rect_clone.html', {}, async (page) => {
      await page.click('#run');
      await waitForInputOrEnd(page);
      await typeKeys(page, 'k');
      await waitForEnd(page);
      // The terminal brings its rows for screen readers up to date at most
      // once a second.
      await page.waitForFunction(() => document.querySelector('.xterm-accessibility-tree')?.textContent.includes('Alan3: 90'), {timeout: 5000});
      const tree = await page.accessibility.snapshot({interestingOnly: false});
      const names = [];
      (function walk(node) {
        if (node.name) {
          names.push(node.name);
        }
        (node.children ?? []).forEach(walk);
      })(tree);
      for (const line of ['Alan1: 90', 'Alan2: 90', 'Alan3: 90']) {
        assert.ok(names.some((name) => name.includes(line)), `"${line}" in the accessibility tree`);
      }
      assert.equal(await page.$eval('#status', (element) => element.getAttribute('role')), 'status');
    });
  });
});

describe('copying', () => {
  // What the page put on the clipboard, kept by the page itself.
  const recordClipboard = (page) =>
    page.evaluateOnNewDocument(() => {
      window.copied = [];
      Object.defineProperty(navigator, 'clipboard', {
        value: {writeText: async (text) => void window.copied.push(text)},
      });
    });
  const select = (page) => page.evaluate(() => window.lesson.terminal.terminal.selectAll());

  test('Ctrl+C with a selection copies it, and the program goes on; without one it is the console’s Ctrl-C', async () => {
    await withPage('lessons/rect_teardown.html', {setup: recordClipboard}, async (page) => {
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page), 'key');
      await select(page);
      await press(page, 'KeyC', ['Control']);
      assert.equal(await state(page), 'key', 'still waiting for its key');
      await press(page, 'KeyC', ['Control', 'Shift']);
      assert.equal(await state(page), 'key');
      const copied = await page.evaluate(() => window.copied);
      assert.equal(copied.length, 2);
      assert.equal(copied[0].trim(), await shown(page));
      assert.match(copied[0], /Alan3: 36/);
      // Without a selection, as on the console: the key wait takes it as its
      // key, and a line being read is stopped by it.
      await page.evaluate(() => window.lesson.terminal.terminal.clearSelection());
      await press(page, 'KeyC', ['Control']);
      await waitForEnd(page);
      assert.equal(await status(page), 'The program ended with exit status 0.');
    });
  });

  test('the Copy button copies the whole terminal', async () => {
    await withPage('lessons/rect_clone.html', {setup: recordClipboard}, async (page) => {
      await page.click('#run');
      await waitForInputOrEnd(page);
      await typeKeys(page, 'k');
      await waitForEnd(page);
      await page.click('#copy');
      await page.waitForFunction(() => window.copied.length === 1);
      assert.equal(await page.evaluate(() => window.copied[0]), 'Alan1: 90\nAlan2: 90\nAlan3: 90');
    });
  });
});

describe('a missing piece is said', () => {
  const without = (file) => async (page) => {
    await page.setRequestInterception(true);
    page.on('request', (request) => (request.url().endsWith(file) ? request.abort() : request.continue()));
  };
  const missing = (page) => page.$eval('#missing', (element) => !element.hidden && element.textContent);

  test('the terminal’s script, the page’s script, the program', async () => {
    const page = await session.open(shared, 'lessons/box_volume.html', {setup: without('assets/xterm.js')});
    assert.match(await missing(page), /assets\/xterm\.js\) is missing/);
    assert.equal(await page.$eval('#run', (button) => button.disabled), true);
    await page.close();

    const noPage = await session.open(shared, 'lessons/box_volume.html', {setup: without('assets/lesson.js')});
    await noPage.waitForFunction(() => !document.getElementById('missing').hidden);
    assert.match(await missing(noPage), /assets\/lesson\.js\) is missing/);
    await noPage.close();

    const noProgram = await session.open(shared, 'lessons/box_volume.html', {setup: without('programs/box_volume.js')});
    await noProgram.click('#run');
    await waitForEnd(noProgram);
    assert.equal(await status(noProgram), 'The program could not start: the program’s script is missing.');
    await noProgram.close();
  });

  test('a program whose script is damaged', async () => {
    const damaged = async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (request) =>
        request.url().endsWith('programs/box_volume.js')
          ? request.respond({contentType: 'text/javascript', body: `self.lessonAssets = {program: '${btoa('not gzip')}'};`})
          : request.continue(),
      );
    };
    // Its Worker made by Run, and the one a page opened with #run makes at once.
    const page = await session.open(shared, 'lessons/box_volume.html', {setup: damaged});
    await page.click('#run');
    await waitForEnd(page);
    assert.match(await status(page), /^The program could not start: .+\.$/);
    await page.goto('about:blank');
    await page.goto(`${pageUrl('lessons/box_volume.html')}#run`);
    await waitForEnd(page);
    assert.match(await status(page), /^The program could not start: .+\.$/);
    await page.close();
  });

  test('JavaScript off', async () => {
    const page = await shared.browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(pageUrl('lessons/box_volume.html'));
    const said = await page.$eval('.run noscript', (element) => element.textContent);
    assert.match(said, /needs JavaScript, which is off/);
    await page.close();
  });
});
