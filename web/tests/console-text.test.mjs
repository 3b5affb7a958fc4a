// @ts-check
// A program's output as the page shows it (console-text.js): UTF-8 as a
// Linux or macOS terminal reads it, and a byte that is no part of UTF-8 as
// the Turkish Windows console's code page 1254 shows it.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {ConsoleDecoder, consoleText} from '../site/console-text.js';

const bytes = (/** @type {number[]} */ ...values) => Uint8Array.from(values);
const utf8 = (/** @type {string} */ text) => new TextEncoder().encode(text);

describe('the bytes of one write', () => {
  /** @type {[string, Uint8Array, string][]} */
  const cases = [
    ['ASCII as it is, controls too', utf8('a b\tc\r\n'), 'a b\tc\r\n'],
    ['Turkish letters in UTF-8', utf8('Dörtgen alanı: '), 'Dörtgen alanı: '],
    ['a three-byte letter', utf8('yok edici çalıştı ✓'), 'yok edici çalıştı ✓'],
    ['a four-byte letter', utf8('😀'), '😀'],
    ["shape_family_2's single byte 0xFC is a ü", Uint8Array.from([...utf8('y'), 0xfc, ...utf8('ksekligi')]), 'yüksekligi'],
    ["code page 1254's own letters", bytes(0xd0, 0xdd, 0xde, 0xf0, 0xfd, 0xfe), 'ĞİŞğış'],
    ['its letters of the range 0x80-0x9F, not controls', bytes(0x80, 0x8a, 0x9c, 0x9f), '€ŠœŸ'],
    ['a byte it leaves undefined', bytes(0x81), '\uFFFD'],
    ['a lead byte before a byte that does not follow one', bytes(0xc3, 0x41), 'ÃA'],
    ['an overlong form is no letter', bytes(0xc0, 0xaf), 'À¯'],
    ['a surrogate is no letter', bytes(0xed, 0xa0, 0x80), 'í\u00A0€'],
    ['past U+10FFFF is no letter', bytes(0xf4, 0x90, 0x80, 0x80), 'ô\uFFFD€€'],
  ];
  for (const [title, input, text] of cases) {
    test(title, () => {
      assert.equal(consoleText(input), text);
    });
  }
});

describe('write after write', () => {
  test('a letter split between two writes is shown whole', () => {
    const decoder = new ConsoleDecoder();
    const [a, b] = [utf8('Gü').subarray(0, 2), utf8('Gül').subarray(2)];
    assert.equal(decoder.decode(a), 'G');
    assert.equal(decoder.decode(b), 'ül');
  });
  test('a lead byte at the end of the output is shown as the console shows it', () => {
    const decoder = new ConsoleDecoder();
    assert.equal(decoder.decode(bytes(0x41, 0xc3)), 'A');
    assert.equal(decoder.flush(), 'Ã');
    assert.equal(decoder.flush(), '');
  });
});
