// @ts-check
// The page's status line (#status), which a screen reader announces: every
// part of the page says what is happening through this one owner, so that
// what it shows is always the last thing said. A passing note (Escape's
// "Tab now leaves…") is a layer over it: while it shows, what is said still
// counts, and when the note goes the line shows the last thing said again.

/** @typedef {import('./messages.js').Disposable} Disposable */

export class StatusLine {
  /** @param {HTMLElement} element */
  constructor(element) {
    this.element = element;
    /** What the line says, any note aside. */
    this.said = element.textContent ?? '';
    /** @type {{text: string} | null} the note showing over it, if one does */
    this.note = null;
  }

  /** What the status says, a passing note aside. */
  get text() {
    return this.said;
  }

  /**
   * Says `text`: it shows at once, over a note too (the newer word wins).
   * @param {string} text
   */
  say(text) {
    this.said = text;
    this.note = null;
    this.show(text);
  }

  /**
   * Shows `text` over what the status says, until it is disposed of, or
   * until something new is said.
   * @param {string} text
   * @returns {Disposable}
   */
  layer(text) {
    const note = {text};
    this.note = note;
    this.show(text);
    return {
      dispose: () => {
        if (this.note === note) {
          this.note = null;
          this.show(this.said);
        }
      },
    };
  }

  /** @param {string} text */
  show(text) {
    // Written only when it changes: a screen reader reads each change.
    if (this.element.textContent !== text) {
      this.element.textContent = text;
    }
  }
}
