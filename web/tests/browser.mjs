// @ts-check
// The browsers of the tests and the benchmark, each the system's own, with a
// fresh profile and nothing that phones home: headless Chromium (CHROMIUM,
// or chromium on PATH) and headless Firefox (FIREFOX, or firefox-esr or
// firefox on PATH), both driven by puppeteer, Firefox over WebDriver BiDi;
// and Safari's engine, WebKitGTK, through WebKitWebDriver (webdriver.mjs).
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';
import {findWebKit, launchWebKit} from './webdriver.mjs';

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

function findFirefox() {
  if (process.env.FIREFOX) {
    return process.env.FIREFOX;
  }
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['firefox-esr', 'firefox']) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) {
        return candidate;
      }
    }
  }
  return null;
}

// The three engines, in the order the tests take them.
export const ENGINES = ['chromium', 'firefox', 'webkit'];

// Why `engine` cannot run on this machine, or false when it can.
export function missingEngine(engine) {
  switch (engine) {
    case 'chromium':
      try {
        findChromium();
        return false;
      } catch (error) {
        return error.message;
      }
    case 'firefox':
      return findFirefox() ? false : 'no Firefox: install it (Debian: firefox-esr) or set FIREFOX';
    case 'webkit':
      return findWebKit().missing ?? false;
    default:
      return `no engine called ${engine}`;
  }
}

// A browser of `engine`; its `engine` says which. `scheme` ('dark' or
// 'light') is the colour scheme Firefox's pages are given from the start
// (over WebDriver BiDi a page cannot be asked for one, as Chromium's can).
export async function launch(engine = 'chromium', {scheme = null} = {}) {
  if (engine === 'webkit') {
    return launchWebKit();
  }
  if (engine === 'firefox') {
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: findFirefox(),
      headless: true,
      extraPrefsFirefox: {
        'app.update.enabled': false,
        'network.captive-portal-service.enabled': false,
        ...(scheme ? {'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1} : {}),
      },
    });
    return Object.assign(browser, {engine: 'firefox'});
  }
  return launchChromium();
}

async function launchChromium() {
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
  const browser = Object.assign(await puppeteer.launch({executablePath: findChromium(), headless: true, args}), {engine: 'chromium'});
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
