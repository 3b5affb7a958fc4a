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
import {settledPoint} from './click-point.mjs';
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
// `pageLoadStrategy` 'none' lets WebKit's WebDriver answer while a page
// loads (puppeteer's engines always do), its goto() waiting the load out.
export async function launch(engine = 'chromium', {scheme = null, pageLoadStrategy = 'normal'} = {}) {
  if (engine === 'webkit') {
    return launchWebKit({pageLoadStrategy});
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
    return Object.assign(quickPages(browser, {asking: true}), {engine: 'firefox'});
  }
  return launchChromium();
}

// Puppeteer's click asks the page five times or more (where the element
// is, whether it shows, how big the viewport is), and over WebDriver BiDi
// some 150 ms more on a page's first (it loads its helpers into a world of
// its own first); its waitForFunction there takes some 50 ms however soon
// its function holds (it sets its poller up in that world and takes it
// down again). The tests click and wait many times on each page: here a
// click is puppeteer's, done in one question to the page (the element
// scrolled to the middle unless it shows whole, and the mouse pressed at
// the middle of its first box of a pixel or more within the viewport, once
// it has kept its place: settledPoint);
// and where `asking`, a wait asks the page from outside, every `polling`
// ms (10 at least), as webdriver.mjs asks WebKit's, a navigation under way
// waited out as puppeteer's own waits it out.
const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
const NAVIGATED = /Execution context was destroyed|Cannot find context with specified id|DiscardedBrowsingContextError/;
function quickPages(browser, {asking}) {
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...options) => {
    const page = /** @type {any} */ (await newPage(...options));
    page.click = (selector, clickOptions) => clickAt(page, selector, clickOptions);
    if (asking) {
      page.waitForFunction = (fn, waitOptions, ...args) => askUntil(page, fn, waitOptions, ...args);
    }
    return page;
  };
  return browser;
}

async function clickAt(page, selector, options = {}) {
  const point = await page.evaluate(settledPoint, selector);
  if (typeof point === 'string') {
    throw new Error(point);
  }
  await page.mouse.click(point.x, point.y, options);
}

async function askUntil(page, fn, {polling = 10, timeout = 30000} = {}, ...args) {
  const started = Date.now();
  for (;;) {
    try {
      if (await page.evaluate(fn, ...args)) {
        return;
      }
    } catch (error) {
      if (!NAVIGATED.test(error.message)) {
        throw error;
      }
    }
    if (timeout > 0 && Date.now() - started > timeout) {
      throw new Error(`waitForFunction timed out after ${timeout} ms: ${fn}`);
    }
    await sleep(typeof polling === 'number' ? Math.max(polling, 10) : 10);
  }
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
  const browser = Object.assign(quickPages(await puppeteer.launch({executablePath: findChromium(), headless: true, args}), {asking: false}), {engine: 'chromium'});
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
