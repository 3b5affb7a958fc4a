// @ts-check
// Trace's side of the program's Worker (program-worker.js), for a traced
// build: the stack of each of its first writes, taken at the write itself
// (wasi-host.js's onWrite), and its objects' events (trace-run.js),
// which go to the page before each output and at the end.
import {captureStack, compactStack} from './trace.js';
import {ObjectEvents, objectImports} from './trace-run.js';

/** @typedef {import('./messages.js').ProgramObjects} ProgramObjects */

/**
 * What a traced run adds to the Worker's io: `writes`, how many writes to
 * give their stacks; `post`, what sends a message to the page.
 * @param {number} writes
 * @param {(message: ProgramObjects) => void} post
 */
export function tracedIo(writes, post) {
  const objects = new ObjectEvents();
  let left = writes;
  let linesWritten = 0; // the output's lines so far, for the events' places beside it
  const send = (always = false) => {
    const events = objects.take();
    if (events.length > 0 || always) {
      post({type: 'objects', events, dropped: objects.dropped});
    }
  };
  return {
    consoleImports: objectImports(
      (event) => objects.record(event) && send(true),
      () => linesWritten,
      () => objects.count < objects.limit,
    ),
    // A write happened (every one, also those a run again does not show
    // twice): its stack, while writes are left to trace.
    /** @param {Uint8Array} bytes */
    onWrite(bytes) {
      for (const byte of bytes) {
        linesWritten += byte === 10 ? 1 : 0;
      }
      return left > 0 ? compactStack(captureStack()) : undefined;
    },
    // A traced write goes to the page: the objects' events before it.
    /** @param {string | undefined} frames */
    writing(frames) {
      send();
      if (frames !== undefined) {
        --left;
      }
    },
    // The run starts over (without JSPI): what it recorded is recorded again.
    startedAgain() {
      objects.restart();
      linesWritten = 0;
      post({type: 'objects', again: true, events: [], dropped: 0});
    },
    ended: () => send(true),
  };
}
