// @ts-check
// Step's side of the program's Worker (program-worker.js), for a stepping
// build: the recorder of its steps (step-record.js) answers the probes'
// import, counts what the program writes, and its log goes to the page
// before each output, at each wait and at the end.
import {StepRecorder} from './step-record.js';

/** @typedef {import('./messages.js').ProgramSteps} ProgramSteps */

/**
 * What a stepping run adds to the Worker's io. `plan`: the build's
 * (step-build.js); `post`: what sends a message to the page.
 * @param {import('./step-build.js').StepPlan} plan
 * @param {(message: ProgramSteps, transfer: Transferable[]) => void} post
 */
export function steppedIo(plan, post) {
  const recorder = new StepRecorder(plan);
  const send = (again = false) => {
    const {words, bytes} = recorder.take();
    if (words.length > 0 || again) {
      post({type: 'steps', words, bytes, again}, [words.buffer, bytes.buffer]);
    }
  };
  recorder.onFull = () => send();
  return {
    consoleImports: (/** @type {() => (WebAssembly.Memory | null)} */ memory) => recorder.imports(memory),
    /** @param {Uint8Array} bytes */
    onWrite(bytes) {
      recorder.wrote(bytes.length);
      return undefined;
    },
    // Before an output or a wait goes to the page, the steps that led to it.
    before: () => send(),
    // The run starts over (without JSPI): what it recorded is recorded again.
    startedAgain() {
      recorder.restart();
      send(true);
    },
    ended() {
      recorder.ended();
      send();
    },
  };
}
