// @ts-check
// The floor page of a lesson: a copy of its page beside the site's assets,
// its program's script taken out and, in its place, one line written on the
// same terminal as soon as the page has started it. Its first output is
// what the page and the terminal cost without any program.
import {mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {SITE} from '../tests/browser.mjs';

// The floor page of `name` in `folder` (which has the site's assets): its
// address.
export function floorPage(folder, name) {
  const html = readFileSync(join(SITE, 'lessons', `${name}.html`), 'utf8')
    .replace(`<script src="../programs/${name}.js"></script>`, '')
    .replace(
      '</body>',
      `<script>
window.addEventListener('DOMContentLoaded', function () {
  window.lesson.terminal.begin();
  window.lesson.terminal.show(new TextEncoder().encode('floor\\n'));
});
</script>
</body>`,
    );
  mkdirSync(join(folder, 'lessons'), {recursive: true});
  writeFileSync(join(folder, 'lessons', `${name}.html`), html);
  return pathToFileURL(join(folder, 'lessons', `${name}.html`)).href;
}

// A folder of floor pages, made as they are asked for; remove() when done.
export function floorPages() {
  const folder = mkdtempSync(join(tmpdir(), 'lessons-floor-'));
  symlinkSync(join(SITE, 'assets'), join(folder, 'assets'), 'junction');
  return {
    folder,
    url: (name) => floorPage(folder, name),
    remove: () => rmSync(folder, {recursive: true, force: true}),
  };
}
