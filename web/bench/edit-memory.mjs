// @ts-check
// What engines.mjs and replay.mjs share: a press of Run timed in the page,
// and the memory that opening Edit adds to a page (PSS of all the browser's
// processes, memory.mjs), at its peak through the first compile and run and
// settled after.
import {treePssMb} from './memory.mjs';

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Presses Run and resolves to the ms until the program's first output, or
// until the status names an error; the page itself takes the time. The
// program is stopped after.
export async function runUntil(tab, what) {
  const took = await tab.evaluate(
    (waitFor) =>
      new Promise((resolve, reject) => {
        const start = performance.now();
        const status = document.getElementById('status');
        const done = () => {
          if (waitFor === 'output' ? window.lesson.firstOutput() !== null && window.lesson.firstOutput() > start : /error/.test(status.textContent) && document.body.dataset.state === 'ended') {
            clearInterval(timer);
            observer.disconnect();
            resolve((waitFor === 'output' ? window.lesson.firstOutput() : performance.now()) - start);
          }
        };
        const observer = new MutationObserver(done);
        observer.observe(status, {childList: true, characterData: true, subtree: true});
        const timer = setInterval(done, 2);
        setTimeout(() => reject(new Error(`no ${waitFor} in 120 s: ${status.textContent}`)), 120000);
        document.getElementById('run').click();
      }),
    what,
  );
  await tab.evaluate(() => document.getElementById('stop').click());
  await tab.waitForFunction(() => !['loading', 'running', 'reading', 'key'].includes(document.body.dataset.state), {timeout: 10000});
  return took;
}

// Opens Edit on `tab` (a lesson page, loaded) and runs the lesson's code to
// its first output: {firstCompile: ms from Run to it, peakMb, settledMb},
// the memory added against before Edit (null where `pid` is: no /proc, or
// not measured).
export async function editMemory(tab, pid) {
  if (pid !== null) {
    await sleep(300);
  }
  const before = pid ? treePssMb(pid) : null;
  let peak = before;
  let sampling = pid !== null;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, treePssMb(pid));
      await sleep(50);
    }
  })();
  await tab.click('#edit');
  await tab.waitForFunction(() => window.lesson.editor, {timeout: 30000});
  await tab.evaluate(() => window.lesson.editor.compilerReady());
  const firstCompile = await runUntil(tab, 'output');
  sampling = false;
  await sampler;
  if (pid !== null) {
    await sleep(1000);
  }
  const settled = pid ? treePssMb(pid) : null;
  return {firstCompile, peakMb: before === null ? null : peak - before, settledMb: before === null ? null : settled - before};
}
