// @ts-check
// An edited program in an engine without JSPI (WebKit, and Chromium with
// JSPI taken away), which runs again from its start at its first reads,
// until the page has made it able to wait: output alone does not make it
// run again, the work done again before a read is said at the next wait
// and at the end, and a time taken across a read is what the learner
// waited, not that work too. Once it is able to wait, it goes on at each
// read without doing its work again, and a fault is still named at its
// line. Where it cannot be made able to wait, it runs again at every read,
// and the status says why.
import assert from 'node:assert/strict';
import * as session from './session.mjs';
import {COMPILE, editCode, setCode, status, typeKeys, waitForEnd, waitForInputOrEnd, withoutJspi} from './session.mjs';


const ways = [
  {engine: 'chromium', title: 'chromium without JSPI', setup: withoutJspi},
  {engine: 'webkit', title: 'webkit', setup: null},
];

// A second and more of work before the first read, the time waited for it
// printed, then a second read.
const WORK = `#include <chrono>
#include <iostream>

int main() {
  using namespace std::chrono;
  const auto start = steady_clock::now();
  volatile unsigned sink = 0;
  while (steady_clock::now() - start < milliseconds(1200)) {
    for (unsigned i = 0; i < 1000000u; ++i) {
      sink = sink + i;
    }
  }
  std::cout << "ready" << std::endl;
  int a = 0;
  const auto before = steady_clock::now();
  std::cin >> a;
  std::cout << "a " << a << " waited " << duration_cast<milliseconds>(steady_clock::now() - before).count() << " ms" << std::endl;
  std::cin >> a;
}
`;

// 20,000 lines, far more than may be on their way to the terminal at once,
// then a read.
const LINES = `#include <iostream>

int main() {
  for (int i = 1; i <= 20000; ++i) {
    std::cout << "line " << i << "\\n";
  }
  int a = 0;
  std::cin >> a;
  std::cout << "a " << a << std::endl;
}
`;

// Endless output, and no read at all.
const FLOOD = `#include <iostream>

int main() {
  int k = 0;
  while (true) {
    std::cout << k++ << std::endl;
  }
}
`;

// Work before each of four reads, then an index past the end (a fault
// found from where the program was, not said by the library's check).
const ROUNDS = `#include <chrono>
#include <iostream>
#include <vector>

int main() {
  using namespace std::chrono;
  volatile unsigned sink = 0;
  for (int round = 1; round <= 4; ++round) {
    const auto start = steady_clock::now();
    while (steady_clock::now() - start < milliseconds(400)) {
      for (unsigned i = 0; i < 100000u; ++i) {
        sink = sink + i;
      }
    }
    std::cout << "round " << round << "?" << std::endl;
    int a = 0;
    std::cin >> a;
    std::cout << "a " << a << std::endl;
  }
  std::vector<int> v(2);
  std::cout << v[v.size() + 2] << std::endl;
}
`;

// Two reads, each after a second of work (done again in a run again from
// its start, long enough to be said even where the engine runs it faster
// the second time), then their sum.
const TWO_READS = `#include <chrono>
#include <iostream>

void work() {
  const auto start = std::chrono::steady_clock::now();
  volatile unsigned sink = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000)) {
    for (unsigned i = 0; i < 1000000u; ++i) {
      sink = sink + i;
    }
  }
}

int main() {
  int a = 0;
  int b = 0;
  work();
  std::cout << "a?" << std::endl;
  std::cin >> a;
  work();
  std::cout << "b?" << std::endl;
  std::cin >> b;
  std::cout << "sum " << a + b << std::endl;
}
`;

// What the asyncify pass's Worker is made from, in place of its own script
// (the editor reads it again at each pass): one that fails as it loads, and
// one that fails in the pass.
const BROKEN_PASSES = {
  'its script fails as it loads': 'throw new Error("no pass here");',
  'it fails in the pass': 'self.onmessage = ({data}) => { if (data.type === "asyncify") { throw new Error("the pass failed"); } };',
};

// A pass's Worker that never answers: the program able to wait is never at
// hand, and nothing fails.
const HELD_PASS = 'self.onmessage = () => {};';

const RAN_AGAIN = /This browser has no JSPI, so the program ran again from its start to go on after the last answer: (\d+\.\d) s\.$/;

for (const {engine, title, setup} of ways) {
  session.describeEdit(`${title}: a program run again from its start at each read`, engine, 'lessons/deref_copy.html', (test, edit) => {
    const runsAgain = () => edit().evaluate(() => window.lesson.terminal.runsAgain);

    test(`${title}: the work done again is said at the next wait and at the end, and left out of the time waited`, async () => {
      const page = edit();
      assert.equal(await page.evaluate(() => typeof WebAssembly.Suspending), 'undefined', 'no JSPI');
      // The program able to wait, made from the run's start, could come
      // before the second read: held back here, so that each read runs it
      // again.
      const own = await page.evaluate((held) => {
        const was = self.lessonAssets['asyncify-worker'];
        self.lessonAssets['asyncify-worker'] = held;
        return was;
      }, HELD_PASS);
      try {
        await ranAgainAtEachRead(page);
      } finally {
        await page.evaluate((was) => {
          self.lessonAssets['asyncify-worker'] = was;
        }, own);
      }
    });

    const ranAgainAtEachRead = async (/** @type {ReturnType<typeof edit>} */ page) => {
      await setCode(page, WORK);
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      assert.equal(await status(page), 'Waiting for a line: type it and press Enter.');
      await page.click('#terminal');
      await typeKeys(page, '5\r');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      const said = await status(page);
      const ran = RAN_AGAIN.exec(said);
      assert.ok(said.startsWith('Waiting for a line: type it and press Enter. ') && ran, said);
      const waited = /a 5 waited (\d+) ms/.exec(await session.shown(page));
      assert.ok(waited, await session.shown(page));
      assert.ok(Number(waited[1]) < Number(ran[1]) * 1000, `waited ${waited[1]} ms, less than the ${ran[1]} s run again`);
      await typeKeys(page, '6\r');
      await waitForEnd(page, COMPILE);
      assert.match(await status(page), /^The program ended with exit status 0\. This browser has no JSPI, so the program ran again from its start to go on after the last answer: \d+\.\d s\.$/);
      assert.equal(await runsAgain(), 2, 'once a read');
    };

    test(`${title}: 20,000 lines before a read do not make it run again`, async () => {
      const page = edit();
      await setCode(page, LINES);
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      assert.equal(await runsAgain(), 0, 'not run again before the read');
      await typeKeys(page, '7\r');
      await waitForEnd(page, COMPILE);
      const text = await session.shown(page);
      // (The terminal keeps the last lines of the 20,000.)
      assert.ok(text.endsWith('line 19999\nline 20000\n7\na 7'), text.slice(-40));
      assert.equal(await runsAgain(), 1);
    });

    test(`${title}: endless output with no read: Stop says how often it ran again for its output, never an answer`, async () => {
      const page = edit();
      await setCode(page, FLOOD);
      await page.click('#run');
      await page.waitForFunction(() => document.body.dataset.state === 'running', {timeout: COMPILE});
      await page.evaluate(() => {
        window.lesson.floodOutputs = 0;
        window.lesson.terminal.run.onOutput(() => (window.lesson.floodOutputs += 1));
      });
      // Run again for its output, or more writes than a run that cannot wait
      // may make before it waits for the terminal (program-worker.js's
      // REPLAY_MESSAGES_AHEAD, 65,536), twice over.
      await page.waitForFunction(() => window.lesson.terminal.runsAgain > 0 || window.lesson.floodOutputs > 2 * 65536, {timeout: COMPILE, polling: 200});
      await page.click('#stop');
      await waitForEnd(page, COMPILE);
      const times = await runsAgain();
      const said = await status(page);
      if (times === 0) {
        assert.equal(said, 'Stopped.');
      } else {
        const ran = /^Stopped\. This browser has no JSPI, so the program ran again from its start(?: (\d+) times)? to go on after its output had got far ahead of the terminal: \d+\.\d s(?: in all)?\.$/.exec(said);
        assert.ok(ran, said);
        assert.equal(Number(ran[1] ?? 1), times, said);
      }
    });

    test(`${title}: once able to wait, it goes on at each read without its work done again, and a fault keeps its line`, async () => {
      const page = edit();
      await setCode(page, ROUNDS);
      await page.click('#run');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      await page.waitForFunction(() => window.lesson.terminal.run?.resumed === true, {timeout: COMPILE});
      await page.click('#terminal');
      // The first answer may come while it still catches up (said, as
      // above); after that, nothing is done again.
      await typeKeys(page, '1\r');
      assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
      for (const answer of ['2', '3']) {
        await typeKeys(page, `${answer}\r`);
        assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
        assert.equal(await status(page), 'Waiting for a line: type it and press Enter.');
      }
      await typeKeys(page, '4\r');
      await waitForEnd(page, COMPILE);
      assert.equal(await session.shown(page), 'round 1?\n1\na 1\nround 2?\n2\na 2\nround 3?\n3\na 3\nround 4?\n4\na 4');
      assert.match(await status(page), /^The program was stopped at main\.cpp line 21: an index past the end of a std::vector/);
      assert.ok((await runsAgain()) <= 1, `${await runsAgain()} runs again: the work was done again`);
    });

    for (const [fault, script] of Object.entries(BROKEN_PASSES)) {
      test(`${title}: where the program cannot be made able to wait (${fault}), it runs again at each read, and the status says why`, async () => {
        const page = edit();
        const own = await page.evaluate((broken) => {
          const was = self.lessonAssets['asyncify-worker'];
          self.lessonAssets['asyncify-worker'] = broken;
          return was;
        }, script);
        try {
          await setCode(page, TWO_READS);
          await page.click('#run');
          assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
          await page.waitForFunction(() => window.lesson.terminal.run?.unresumable != null, {timeout: COMPILE});
          await page.click('#terminal');
          const said = / It could not be made able to go on from a read instead \(its Worker failed\b.*\), so it runs again at each\.$/;
          await typeKeys(page, '1\r');
          assert.equal(await waitForInputOrEnd(page, COMPILE), 'reading');
          const waiting = await status(page);
          assert.ok(waiting.startsWith('Waiting for a line: type it and press Enter. ') && RAN_AGAIN.test(waiting.replace(said, '')) && said.test(waiting), waiting);
          await typeKeys(page, '2\r');
          await waitForEnd(page, COMPILE);
          assert.equal(await session.shown(page), 'a?\n1\nb?\n2\nsum 3');
          const ended = await status(page);
          assert.ok(ended.startsWith('The program ended with exit status 0. ') && said.test(ended), ended);
          assert.equal(await runsAgain(), 2, 'once a read');
          assert.equal(await page.evaluate(() => window.lesson.terminal.run.resumed), false);
        } finally {
          await page.evaluate((was) => {
            self.lessonAssets['asyncify-worker'] = was;
          }, own);
        }
      });
    }
  }, {setup, prefix: title});
}

// Trace's objects of a run again from its start: the run before's stay on
// the page until the run again has made them once more (it is the same
// program, given the same), so that Stop while it catches up still shows
// them.
for (const {engine, title, setup} of ways) {
  session.describeEdit(`${title}: Trace of a program run again from its start`, engine, 'lessons/rect_teardown.html', (test, edit) => {
    test(`${title}: rect_teardown with endless output before its delete, stopped as a run again catches up: its three objects, still alive when it was stopped`, async () => {
      const page = edit();
      await editCode(page, '  delete D3;', '  int k = 0;\n  while (true) {\n    std::cout << k++ << std::endl;\n  }\n  delete D3;');
      await page.click('#trace');
      await page.waitForFunction(() => window.lessonTrace?.view?.on === true, {timeout: 20000});
      await page.click('#run');
      await page.waitForFunction(() => document.body.dataset.state === 'running', {timeout: COMPILE});
      // Stopped as soon as a run again has caught up, before it writes.
      await page.evaluate(() => window.lesson.terminal.run.onCaughtUp(() => document.getElementById('stop').click()));
      await waitForEnd(page, COMPILE);
      assert.ok((await edit().evaluate(() => window.lesson.terminal.runsAgain)) >= 1, 'run again from its start');
      await page.waitForFunction(() => /objects of/.test(document.querySelector('#objects .objects-summary')?.textContent ?? ''), {timeout: COMPILE});
      assert.equal(await page.$eval('#objects .objects-summary', (element) => element.textContent), '3 objects of the lesson’s classes; still alive when the run was stopped: D1, D2, *D3.');
    });
  }, {setup, prefix: `${title}, Trace`});
}
