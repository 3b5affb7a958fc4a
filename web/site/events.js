// @ts-check
// Events as xterm.js has them: `emitter.event(listener)` subscribes and
// returns what unsubscribes ({dispose()}); the listeners are called in the
// order they subscribed, each with what was fired.

/** @typedef {import('./messages.js').Disposable} Disposable */

/** @template T */
export class Emitter {
  constructor() {
    /** @type {Set<(value: T) => void>} */
    this.listeners = new Set();
    /**
     * Subscribes `listener`.
     * @param {(value: T) => void} listener
     * @returns {Disposable}
     */
    this.event = (listener) => {
      // Each subscription its own, even of the same function twice.
      const own = (/** @type {T} */ value) => listener(value);
      this.listeners.add(own);
      return {dispose: () => this.listeners.delete(own)};
    };
  }

  /** @param {T} value */
  fire(value) {
    for (const listener of [...this.listeners]) {
      listener(value);
    }
  }

  dispose() {
    this.listeners.clear();
  }
}

/**
 * One disposable for many.
 * @param {Disposable[]} disposables
 * @returns {Disposable}
 */
export function disposeAll(disposables) {
  return {
    dispose: () => {
      for (const each of disposables.splice(0)) {
        each.dispose();
      }
    },
  };
}
