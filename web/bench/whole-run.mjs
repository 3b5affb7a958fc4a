// @ts-check
// A program run whole on a lesson page: the time from its start (its module
// compiled) to its end (ms), its sample's keys typed into the terminal at
// once, after pressing `control` (Run, or Step); and how many writes
// Trace's view got.
/**
 * @param {any} tab @param {string[]} keys @param {'run' | 'step'} [control]
 * @returns {Promise<{time: number, writes: number}>}
 */
export function wholeRun(tab, keys, control = 'run') {
  return tab.evaluate(
    (/** @type {string} */ typed, /** @type {string} */ id) =>
      new Promise((resolve) => {
        /** @type {number | null} */
        let start = null;
        const observer = new MutationObserver(() => {
          const state = document.body.dataset.state;
          if (state === 'running' && start === null) {
            start = performance.now();
          } else if (state === 'ended') {
            observer.disconnect();
            resolve({time: performance.now() - (start ?? NaN), writes: window.lessonTrace?.view?.writes.length ?? 0});
          }
        });
        observer.observe(document.body, {attributes: true, attributeFilter: ['data-state']});
        document.getElementById(id)?.click();
        window.lesson.terminal.discipline.input(typed);
      }),
    keys.join(''),
    control,
  );
}
