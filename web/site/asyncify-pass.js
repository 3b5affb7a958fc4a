// @ts-check
// The asyncify pass for one edited program, where the page has no JSPI, in
// a Worker of its own (asyncify-worker.js) that is ended once it has
// answered, or once its program's run has ended: binaryen's memory goes
// with it. The Worker is made, and loads binaryen, before the program is
// given to it, so that the pass can begin as soon as it is asked for.

/**
 * @typedef {{wasm: Uint8Array, message?: undefined} | {wasm: null, message: string}} PassAnswer
 */

export class AsyncifyPass {
  /**
   * @param {string} source the Worker's script
   * @param {Uint8Array} binaryen binaryen's text (gzip), copied for the Worker
   */
  constructor(source, binaryen) {
    /** @type {(answer: PassAnswer) => void} */
    let settle = () => {};
    /** @type {Promise<PassAnswer>} */
    this.answer = new Promise((resolve) => (settle = resolve));
    this.settle = settle;
    /** @type {Worker | null} */
    this.worker = null;
    this.asked = false;
    try {
      const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
      const worker = new Worker(url);
      URL.revokeObjectURL(url);
      this.worker = worker;
      worker.onmessage = (/** @type {MessageEvent<import('./messages.js').PassToPage>} */ {data}) =>
        this.end(data.wasm ? {wasm: data.wasm} : {wasm: null, message: data.message ?? 'the pass made nothing'});
      worker.onerror = (event) => {
        event.preventDefault();
        this.end({wasm: null, message: event.message ? `its Worker failed: ${event.message}` : 'its Worker failed'});
      };
      worker.onmessageerror = () => this.end({wasm: null, message: 'its answer could not be read'});
      const bytes = binaryen.slice();
      /** @type {import('./messages.js').PassLoad} */
      const message = {type: 'load', binaryen: bytes};
      worker.postMessage(message, [bytes.buffer]);
    } catch (error) {
      this.end({wasm: null, message: String(error?.message ?? error)});
    }
  }

  /**
   * Resolves to the program (its bytes, and line table) able to wait in the
   * middle of a call, or to null and why not. Asked once.
   * @param {Uint8Array} wasm @param {import('./messages.js').LineTable} lines
   * @returns {Promise<PassAnswer>}
   */
  asyncify(wasm, lines) {
    if (this.worker !== null && !this.asked) {
      this.asked = true;
      /** @type {import('./messages.js').PassAsyncify} */
      const message = {type: 'asyncify', wasm, lines};
      this.worker.postMessage(message, [wasm.buffer]);
    }
    return this.answer;
  }

  /**
   * Ends the Worker (its program's run is over, or it has answered);
   * `answer`, what an asyncify still owed resolves to.
   * @param {PassAnswer} answer
   */
  end(answer = {wasm: null, message: 'its run has ended'}) {
    this.worker?.terminate();
    this.worker = null;
    this.settle(answer);
  }
}
