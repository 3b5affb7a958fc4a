// @ts-check
// The page's terminal edits a line as a console in canonical mode does. One
// table of cases: each types (or pastes) keys into a lesson's program in the
// page, and holds what the terminal shows against the same program and keys
// on a pseudo-terminal of this machine (a Linux terminal in a UTF-8 locale),
// or, where a Linux terminal does otherwise, against the text the page must
// show, saying why. `reads` is what the program's output must say it read.
// Every case runs in each engine, its name starting with the engine.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {describe} from 'node:test';
import {ENGINES, missingEngine} from './browser.mjs';
import * as session from './session.mjs';
import {COMPILE, NATIVE, nativeText, noNativeBuild, paste, ROOT, setCode, shown, status, typeKeys, waitForEnd, waitForInputOrEnd} from './session.mjs';

const ENDED = 'The program ended with exit status 0.';

// A number written with leading zeros to `width` digits.
const padded = (value, width) => String(value).padStart(width, '0');

// The key wait of the console layer, and the key it took: the native side is
// the test build's getch_probe, built from the same source.
// Its source is the native probe's, which the tests' build makes.
const UTF8_PROBE = readFileSync(join(ROOT, 'tests/support/utf8_probe.cpp'), 'utf8');

const KEY_PROBE =
  '#include <iostream>\n\n#include "console/getch.h"\n\nint main() {\n  std::cout << "Press a key: ";\n' +
  '  const int key = console::_getch();\n  std::cout << "\\nkey " << key << \'\\n\';\n  return 0;\n}\n';

// Each case: the lesson `name`; `keys`, typed one chunk at each wait (or
// pasted, with `paste`); `ahead`, pasted as Run starts, before the program
// has loaded; `edit`, the program to compile in its place (`native`: its
// native build); `expected`, the text where the page and a Linux terminal
// differ.
const CASES = [
  // Enter, Backspace, Ctrl-U, Ctrl-D, Ctrl-C.
  {title: 'Enter hands the line to the program', name: 'swap_calls', keys: ['3\r', '7\r'], reads: 'x : 3\ny : 7'},
  {title: 'Backspace mid-line erases the last character', name: 'swap_calls', keys: ['123\x7f\x7f4\r', '7\r'], reads: 'x : 14\ny : 7'},
  {title: 'Backspace on an empty line echoes nothing', name: 'swap_calls', keys: ['\x7f\x7f3\r', '7\r'], reads: 'x : 3\ny : 7'},
  {title: 'Backspace after a two-byte letter erases it whole', name: 'swap_calls', keys: ['1ü\x7f5\r', '7\r'], reads: 'x : 15\ny : 7'},
  {title: 'Backspace after a two-byte and a three-byte letter', name: 'swap_calls', keys: ['2ş€\x7f\x7f6\r', '7\r'], reads: 'x : 26\ny : 7'},
  {title: 'Ctrl-U mid-line clears the line', name: 'swap_calls', keys: ['12\x159\r', '7\r'], reads: 'x : 9\ny : 7'},
  {title: 'Ctrl-U after multi-byte letters and a Tab', name: 'swap_calls', keys: ['üş\t4\x155\r', '7\r'], reads: 'x : 5\ny : 7'},
  {title: 'Ctrl-D on an empty line is the end of input', name: 'box_volume', keys: ['\x04']},
  {title: 'Ctrl-D mid-line hands over the line so far, without Enter', name: 'swap_calls', keys: ['12\x04', ' 7\r'], reads: 'x : 12\ny : 7'},
  {title: 'Ctrl-C on an empty line stops the program', name: 'swap_calls', keys: ['\x03'], end: 'signal 2', status: 'Stopped by Ctrl-C.'},
  {
    // A pseudo-terminal gets "3" and Ctrl-C in one write, and Linux drops the
    // echo of the "3" that the signal's flush of the line finds unwritten.
    title: 'Ctrl-C mid-line stops the program',
    name: 'swap_calls',
    keys: ['3\x03'],
    expected: 'Enter a value for x : 3^C',
    status: 'Stopped by Ctrl-C.',
  },
  {title: 'the key wait takes one key without echo', name: 'rect_clone', keys: ['k']},
  {title: 'the key wait takes a multi-byte key whole, without echo', name: 'rect_clone', keys: ['ü']},
  {title: 'the key wait takes Tab as its key', name: 'rect_clone', keys: ['\t']},
  {
    // Linux's key wait leaves signals on, so Ctrl-C ends the program there;
    // the page's key wait takes it as a key, as the Windows console does.
    title: 'the key wait takes Ctrl-C as its key',
    name: 'rect_clone',
    keys: ['\x03'],
    expected: 'Alan1: 90\nAlan2: 90\nAlan3: 90',
  },

  // Tab: echoed as a tab, to the next stop of eight columns; Backspace goes
  // back to where it began. "Enter a number : " ends at column 17.
  {title: 'Tab moves to the next tab stop, a whole stop from a stop', name: 'parity_mean', keys: ['\t4\t\t6\r', '0\r'], reads: 'The mean is 3.33333'},
  {title: 'Backspace after a Tab erases back to where it began', name: 'swap_calls', keys: ['1\t\x7f2\r', '7\r'], reads: 'x : 12\ny : 7'},
  {title: 'Backspace after a Tab of six and of seven columns', name: 'parity_mean', keys: ['5\t\x7f\x7f\t\x7f3\r', '0\r'], reads: 'The number is odd\nEnter a number : 0\nThe mean is 1.5'},
  {title: 'Backspace after a Tab after a multi-byte letter', name: 'parity_mean', keys: ['ü\t\x7f\x7f8\r', '0\r'], reads: 'The mean is 4'},
  {title: 'Backspace after a Tab that follows another Tab', name: 'parity_mean', keys: ['\t1\t\x7f2\r', '0\r'], reads: 'The mean is 6'},

  // Keys typed before the program reads them: echoed at once, and read by
  // the reads to come.
  {title: 'lines typed before the program starts', name: 'swap_calls', ahead: '3\r7\r', keys: [], reads: 'x : 3\ny : 7'},
  {title: 'a line begun before the program starts is edited at its read', name: 'swap_calls', ahead: '3\r7', keys: ['\x7f8\r'], reads: 'x : 3\ny : 8'},
  {title: 'lines typed at once at the first read, for the reads after it', name: 'shape_area_menu', keys: ['3\r565\r4\r'], paste: true, reads: 'The area of circle is 1.00237e+006'},
  {title: 'keys typed before the key wait are echoed at once', name: 'rect_clone', ahead: 'ab', keys: []},
  {
    title: 'Turkish letters in UTF-8 and a byte of code page 1254 as a terminal shows them, and a name typed back',
    name: 'rect_clone',
    edit: UTF8_PROBE,
    native: join(NATIVE, 'tests/utf8_probe'),
    keys: ['Gül\r'],
    reads: 'Dörtgen alanı: 12\nyok edici çalıştı ✓\nD1 nesnesinin yüksekligi: 3\nAdınız: Gül\nMerhaba Gül, 4 bayt',
  },
  {title: 'the key wait takes the first byte typed ahead', name: 'rect_clone', edit: KEY_PROBE, native: join(NATIVE, 'tests/getch_probe'), ahead: 'ba', keys: [], reads: 'key 98'},

  // A pasted line longer than the C library's read buffer (1,024 bytes),
  // and the line limit: as on Linux, a line holds 4,095 bytes and its
  // newline; keys past that are echoed and not kept.
  {
    title: 'a pasted line of 2,000 bytes reaches the program whole',
    name: 'parity_mean',
    keys: [[12, 35, 8, 7, 1001].map((value) => padded(value, 399)).join(' ') + '\r'],
    paste: true,
    reads: 'The number is even\nEnter a number : The number is odd\nEnter a number : The number is even\nEnter a number : The number is odd\nEnter a number : The mean is 212.6',
  },
  {title: 'a line of 4,095 bytes and Enter reaches the program whole', name: 'parity_mean', keys: [padded(7, 4095) + '\r', '0\r'], paste: true, reads: 'The number is odd\nEnter a number : 0\nThe mean is 3.5'},
  {title: 'past 4,095 bytes a line’s keys are echoed, not kept', name: 'parity_mean', keys: [padded(7, 4096) + '\r'], paste: true, reads: 'The mean is 0'},
];

for (const engine of ENGINES) {
  describe(`${engine}: the terminal edits a line as a console does`, () => {
    const missing = missingEngine(engine) || noNativeBuild;
    const test = session.testIf(missing);
    const shared = session.useBrowser(engine, {missing});

    for (const item of CASES) {
      test(`${engine}: ${item.title} (${item.name}${item.edit ? ', edited' : ''})`, async () => {
        const path = `lessons/${item.name}.html`;
        const page = item.edit ? await session.openEdit(shared, path) : await session.open(shared, path);
        const timeout = item.edit ? COMPILE : 10000;
        try {
          if (item.edit) {
            await setCode(page, item.edit);
          }
          if (item.ahead !== undefined) {
            // In the same task as Run: before the program can write anything.
            await page.evaluate((keys) => {
              document.getElementById('run').click();
              window.lesson.terminal.terminal.paste(keys);
            }, item.ahead);
          } else {
            await page.click('#run');
            await page.click('#terminal');
          }
          for (const chunk of item.keys) {
            assert.notEqual(await waitForInputOrEnd(page, timeout), 'ended', `ended before "${chunk}"`);
            await (item.paste ? paste(page, chunk) : typeKeys(page, chunk));
          }
          await waitForEnd(page, timeout);
          const text = await shown(page);
          // Without JSPI (WebKit) an edit runs again from its start at a
          // read, and a run again of a tenth of a second or more is said.
          const said = await status(page);
          assert.equal(engine === 'webkit' && item.edit ? said.replace(/ This browser has no JSPI, so the program ran again from its start to go on after the last answer: \d+\.\d s\.$/, '') : said, item.status ?? ENDED);
          if (item.expected !== undefined) {
            assert.equal(text, item.expected);
          } else {
            const native = nativeText(item.native ?? item.name, item.keys, {ahead: item.ahead ?? null, end: item.end});
            assert.equal(text, native);
          }
          if (item.reads) {
            assert.ok(text.includes(item.reads), `the program read: ${item.reads}\n${text}`);
          }
          await page.checkClean();
        } finally {
          await page.close();
        }
      });
    }
  });
}
