// @ts-check
// Where the tests' clicks press: a function run in the page (puppeteer's
// evaluate, or WebDriver's script), so that it uses nothing from outside.

// Run in the page: the element of `wanted` scrolled into sight (to the
// middle, unless it shows whole), and once it has kept its place for two
// frames running and is the element at that place (nothing over it, no
// scroll or layout under way: the page may scroll or grow as a click comes,
// as Edit's opening does), the middle of its first box of a pixel or more
// within the viewport; or why it cannot be clicked. Tried again each frame
// for up to 2 s, where it moves or something else is there, then pressed
// where it is.
export async function settledPoint(wanted) {
  // (A frame, or 50 ms where the page draws none: a page out of sight.)
  const frame = () =>
    new Promise((resolve) => {
      requestAnimationFrame(() => resolve(undefined));
      setTimeout(resolve, 50);
    });
  const element = document.querySelector(wanted);
  if (!element) {
    return `No element found for selector: ${wanted}`;
  }
  const shown = () =>
    new Promise((resolve) => {
      const observer = new IntersectionObserver((entries) => {
        resolve(entries[0].intersectionRatio);
        observer.disconnect();
      });
      observer.observe(element);
    });
  const pointOf = () => {
    const {clientWidth, clientHeight} = document.documentElement;
    const box = [...element.getClientRects()]
      .map((rect) => {
        const x = Math.max(rect.x, 0);
        const y = Math.max(rect.y, 0);
        return {x, y, width: Math.max(Math.min(rect.x + rect.width, clientWidth) - x, 0), height: Math.max(Math.min(rect.y + rect.height, clientHeight) - y, 0)};
      })
      .find((each) => each.width >= 1 && each.height >= 1);
    return box ? {x: box.x + box.width / 2, y: box.y + box.height / 2} : null;
  };
  const started = performance.now();
  let last = null;
  let steady = 0;
  for (;;) {
    if ((await shown()) !== 1) {
      element.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
    }
    await frame();
    const point = pointOf();
    const hit = point && document.elementFromPoint(point.x, point.y);
    const here = point !== null && hit !== null && (hit === element || element.contains(hit));
    steady = here && last !== null && last.x === point.x && last.y === point.y ? steady + 1 : 0;
    last = point;
    if (steady >= 2) {
      return point;
    }
    if (performance.now() - started > 2000) {
      // (Still moving, or under another element: pressed where it is now,
      // as a learner's click would be.)
      return point ?? 'Node is either not clickable or not an Element';
    }
  }
}
