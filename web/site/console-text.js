// @ts-check
// A program's output as a console shows it: its bytes read as UTF-8, as a
// Linux or macOS terminal reads them, and a byte that is no part of UTF-8
// shown as the Turkish Windows console's code page (1254) shows it, so that
// shape_family_2's single byte 0xFC is a ü, as on the console it was
// written for. One decoder for everything that shows a program's output:
// the terminal, the folded samples, Trace's pieces, Check's comparison and
// Step's output; the tests read a native program's transcript with it too.

// Code page 1254's characters for the bytes 0x80 to 0xFF; the five it leaves
// undefined are U+FFFD, as a console shows a byte it cannot.
const CP1254_HIGH =
  '€\uFFFD‚ƒ„…†‡ˆ‰Š‹Œ\uFFFD\uFFFD\uFFFD' +
  '\uFFFD‘’“”•–—˜™š›œ\uFFFD\uFFFDŸ' +
  '\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯' +
  '°±²³´µ¶·¸¹º»¼½¾¿' +
  'ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ' +
  'ĞÑÒÓÔÕÖ×ØÙÚÛÜİŞß' +
  'àáâãäåæçèéêëìíîï' +
  'ğñòóôõö÷øùúûüışÿ';

/** A byte as code page 1254 shows it. @param {number} byte */
export function cp1254(byte) {
  return byte < 0x80 ? String.fromCharCode(byte) : CP1254_HIGH[byte - 0x80];
}

/**
 * How many bytes follow `lead` in a UTF-8 sequence, and the range the first
 * of them must be in (which rules out overlong forms and surrogates); null
 * for a byte that cannot begin one.
 * @param {number} lead @returns {[number, number, number] | null}
 */
function sequenceOf(lead) {
  if (lead >= 0xc2 && lead <= 0xdf) {
    return [1, 0x80, 0xbf];
  }
  if (lead >= 0xe0 && lead <= 0xef) {
    return [2, lead === 0xe0 ? 0xa0 : 0x80, lead === 0xed ? 0x9f : 0xbf];
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    return [3, lead === 0xf0 ? 0x90 : 0x80, lead === 0xf4 ? 0x8f : 0xbf];
  }
  return null;
}

// Decodes a program's output as it comes, write by write: a UTF-8 letter
// split between two writes is held back until the rest comes (or the
// output ends, or the program waits: `flush`).
export class ConsoleDecoder {
  constructor() {
    /** @type {number[]} the start of a letter not yet whole */
    this.held = [];
  }

  /**
   * The text of `bytes`, after what was held back; with `end`, nothing is
   * held back (what is left is shown byte by byte).
   * @param {Uint8Array} bytes @param {{end?: boolean}} [options]
   */
  decode(bytes, {end = false} = {}) {
    const all = this.held.length > 0 ? Uint8Array.from([...this.held, ...bytes]) : bytes;
    this.held = [];
    let text = '';
    let i = 0;
    while (i < all.length) {
      const lead = all[i];
      if (lead < 0x80) {
        text += String.fromCharCode(lead);
        i += 1;
        continue;
      }
      const sequence = sequenceOf(lead);
      if (sequence === null) {
        text += cp1254(lead);
        i += 1;
        continue;
      }
      const [more, low, high] = sequence;
      // How many of the bytes that follow belong to the letter.
      let fits = 0;
      while (fits < more && i + 1 + fits < all.length) {
        const next = all[i + 1 + fits];
        if (fits === 0 ? next < low || next > high : next < 0x80 || next > 0xbf) {
          break;
        }
        fits += 1;
      }
      if (fits === more) {
        let code = lead & (0x3f >> more);
        for (let k = 1; k <= more; k++) {
          code = code * 64 + (all[i + k] & 0x3f);
        }
        text += String.fromCodePoint(code);
        i += 1 + more;
      } else if (!end && i + 1 + fits === all.length) {
        this.held = [...all.subarray(i)]; // the rest may come in the next write
        break;
      } else {
        text += cp1254(lead); // not UTF-8: the byte as the console shows it
        i += 1;
      }
    }
    return text;
  }

  // What is held back, shown byte by byte: the output has ended, or the
  // program waits and nothing more of it comes first.
  flush() {
    return this.decode(new Uint8Array(0), {end: true});
  }
}

/** All of a program's output at once. @param {Uint8Array} bytes */
export function consoleText(bytes) {
  return new ConsoleDecoder().decode(bytes, {end: true});
}
