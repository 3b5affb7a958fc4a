// @ts-check
// Check against Run, for the benchmark (pages.mjs): on a lesson page with
// Edit open, the time from pressing a checked task's Check to its verdict,
// against a warm edit's Run to its first output: the same compile and run,
// and what Check adds to them (typing the task's input, the run to its end,
// the comparison).

// Presses the first checked task's Check after an edit (so that it compiles
// anew, as a warm edit does) and gives the time to its verdict and to its
// own run's first output ({verdict, firstOutput}, ms), or null for a lesson
// without checked tasks. The verdict after the first output is what Check
// adds to the same compile and run: the rest of the run, the input typed,
// the comparison.
export async function checkToVerdict(tab, n) {
  return tab.evaluate(async (edit) => {
    const button = /** @type {HTMLButtonElement | null} */ (document.querySelector('#editor li[data-task] button.check'));
    if (!button) {
      return null;
    }
    const editor = window.lesson.editor;
    editor.set(`${editor.text().trimEnd()}\n// check ${edit}\n`);
    const verdict = button.closest('li').querySelector('.verdict');
    verdict.textContent = '';
    // The time the verdict is written, as a run's first output is timed
    // when it comes, not when a poll sees it.
    let end = null;
    /** @type {Promise<void>} */
    const written = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (end === null && /^(✓|✗)/.test(verdict.textContent)) {
          end = performance.now();
          observer.disconnect();
          resolve();
        }
      });
      observer.observe(verdict, {childList: true, characterData: true, subtree: true});
    });
    const start = performance.now();
    button.click();
    await written;
    return {verdict: end - start, firstOutput: window.lesson.firstOutput() - start};
  }, n);
}
