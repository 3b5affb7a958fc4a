// Headless Chromium for the tests and the benchmark: the system's browser
// (CHROMIUM, or chromium on PATH), a fresh profile, nothing that phones home.
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

export const SITE = resolve(process.env.LESSONS_SITE ?? join(import.meta.dirname, '../../build/web/site'));

export function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('no Chromium: install it (Debian: chromium) or set CHROMIUM');
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'lessons-chromium-'));
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox'); // Chromium will not start as root otherwise
  }
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// The file: address of a page of the site, opened from disk.
export function pageUrl(path) {
  return pathToFileURL(join(SITE, path)).href;
}

// What axe-core finds wrong on a page as it is now: one "rule: elements"
// line for each rule it breaks.
const AXE = join(import.meta.dirname, '../node_modules/axe-core/axe.min.js');
export async function axeViolations(page) {
  await page.addScriptTag({path: AXE});
  return page.evaluate(async () => {
    const results = await window.axe.run(document, {resultTypes: ['violations']});
    return results.violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
  });
}
