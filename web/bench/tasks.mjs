// Check against Run, for the benchmark (pages.mjs): on a lesson page with
// Edit open, the time from pressing a checked task's Check to its verdict,
// against a warm edit's Run to its first output: the same compile and run,
// and what Check adds to them (typing the task's input, the run to its end,
// the comparison).

// Presses the first checked task's Check after an edit (so that it compiles
// anew, as a warm edit does) and gives the time to its verdict (ms), or null
// for a lesson without checked tasks.
export async function checkToVerdict(tab, n) {
  return tab.evaluate(async (edit) => {
    const button = document.querySelector('#editor li[data-task] button.check');
    if (!button) {
      return null;
    }
    const editor = window.lesson.editor;
    editor.set(`${editor.text().trimEnd()}\n// check ${edit}\n`);
    const verdict = button.closest('li').querySelector('.verdict');
    verdict.textContent = '';
    const start = performance.now();
    button.click();
    await new Promise((resolve) => {
      const seen = () => (/^(✓|✗)/.test(verdict.textContent) ? resolve() : setTimeout(seen, 2));
      seen();
    });
    return performance.now() - start;
  }, n);
}
