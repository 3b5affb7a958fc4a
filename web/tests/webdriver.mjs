// @ts-check
// Safari's engine for the tests: WebKitGTK's MiniBrowser, driven through
// WebKitWebDriver (W3C WebDriver) on a private Xvfb display that this starts
// and stops. A page here answers the part of puppeteer's Page that the
// learner's-path tests use (goto, evaluate, waitForFunction, click, $eval,
// focus, keyboard, reload, url), so one test runs in every engine.
import {spawn} from 'node:child_process';
import {existsSync, readdirSync} from 'node:fs';
import {createServer} from 'node:net';
import {delimiter, join} from 'node:path';
import {settledPoint} from './click-point.mjs';

function onPath(names) {
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of names) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) {
        return candidate;
      }
    }
  }
  return null;
}

// WebKitWebDriver, MiniBrowser and Xvfb, or why they cannot be had.
export function findWebKit() {
  const driver = process.env.WEBKIT_WEBDRIVER ?? onPath(['WebKitWebDriver']);
  let browser = process.env.WEBKIT_MINIBROWSER ?? null;
  for (const lib of ['/usr/lib', '/usr/lib64', '/usr/libexec']) {
    if (browser || !existsSync(lib)) {
      continue;
    }
    for (const folder of [lib, ...readdirSync(lib).map((name) => join(lib, name))]) {
      for (const version of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
        const candidate = join(folder, version, 'MiniBrowser');
        if (!browser && existsSync(candidate)) {
          browser = candidate;
        }
      }
    }
  }
  const xvfb = onPath(['Xvfb']);
  const missing = [!driver && 'WebKitWebDriver', !browser && 'MiniBrowser', !xvfb && 'Xvfb'].filter(Boolean);
  return missing.length > 0
    ? {missing: `no ${missing.join(', ')} (Debian: webkit2gtk-driver xvfb)`}
    : {driver, browser, xvfb};
}

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = /** @type {import('node:net').AddressInfo} */ (server.address());
      server.close(() => resolve(port));
    });
  });

// Xvfb on a display of its own choosing (-displayfd): resolves to it.
function startXvfb(xvfb) {
  const child = spawn(xvfb, ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) {
        resolve({child, display: `:${said.trim()}`});
      }
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it had a display`)));
  });
}

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// The keys the tests press, as WebDriver writes them.
const KEYS = {
  Enter: '\uE007',
  Backspace: '\uE003',
  Tab: '\uE004',
  Escape: '\uE00C',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  Meta: '\uE03D',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Home: '\uE011',
  End: '\uE010',
  Delete: '\uE017',
};
const keyValue = (key) => KEYS[key] ?? (/^Key[A-Z]$/.test(key) ? key.slice(3).toLowerCase() : key);

class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    // The browser's name and version, once the session is made.
    this.version = '';
    // What navigating waits for: 'normal' (the load) or 'none'.
    this.pageLoadStrategy = 'normal';
  }

  async call(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      // `webdriver`: WebDriver's name for the error, which newPage() reads.
      throw Object.assign(new Error(`WebDriver ${path}: ${answer.value?.error}: ${answer.value?.message}`), {
        webdriver: answer.value?.error,
      });
    }
    return answer.value;
  }
}

// The element of a selector, as WebDriver names it.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

class Keyboard {
  constructor(page) {
    this.page = page;
    this.held = []; // modifiers pressed and not yet let go
  }

  // Each call is one WebDriver action sequence: the held modifiers go down
  // first and come up last, so that a key pressed between down() and up()
  // has them.
  async send(keys) {
    const actions = [];
    for (const key of this.held) {
      actions.push({type: 'keyDown', value: key});
    }
    for (const key of keys) {
      actions.push({type: 'keyDown', value: key}, {type: 'keyUp', value: key});
    }
    for (const key of [...this.held].reverse()) {
      actions.push({type: 'keyUp', value: key});
    }
    await this.page.session.call('POST', '/actions', {actions: [{type: 'key', id: 'keyboard', actions}]});
  }

  press(key) {
    return this.send([keyValue(key)]);
  }

  type(text) {
    return this.send([...text]);
  }

  down(key) {
    this.held.push(keyValue(key));
    return Promise.resolve();
  }

  up(key) {
    this.held = this.held.filter((held) => held !== keyValue(key));
    return Promise.resolve();
  }
}

// A page: the browser's one window. WebDriver cannot watch requests or
// errors from outside, so the page records its own errors from the moment
// it has loaded, and its requests are read from the Resource Timing entries.
class Page {
  constructor(session) {
    this.session = session;
    this.keyboard = new Keyboard(this);
  }

  on() {} // requests and errors: see leaks()

  async setViewport({width, height}) {
    // The window's outer size; the page inside it is a little smaller.
    await this.session.call('POST', '/window/rect', {width, height: height + 60});
  }

  // Under the page load strategy "none" WebDriver answers at once, and
  // answers other questions while the page loads (under "normal" it answers
  // none until the load is done): the load is then waited out here.
  async goto(url) {
    await this.session.call('POST', '/url', {url});
    if (this.session.pageLoadStrategy === 'none') {
      await this.waitForFunction((wanted) => location.href === wanted && document.readyState === 'complete', {timeout: 60000}, url);
    }
    await this.recordErrors();
  }

  // False for a question the page left unanswered as it went away (a
  // navigation under way, under the strategy "none"); any other error is
  // thrown again.
  unloaded(error) {
    if (this.session.pageLoadStrategy === 'none' && error.webdriver === 'no such frame') {
      return false;
    }
    throw error;
  }

  async reload() {
    await this.session.call('POST', '/refresh', {});
    await this.recordErrors();
  }

  recordErrors() {
    return this.evaluate(() => {
      if (!window.__pageErrors) {
        window.__pageErrors = [];
        addEventListener('error', (event) => window.__pageErrors.push(String(event.message)));
        addEventListener('unhandledrejection', (event) => window.__pageErrors.push(String(event.reason)));
      }
    });
  }

  async url() {
    return this.session.call('GET', '/url');
  }

  // What left the disk, and the errors the page saw.
  leaks(local) {
    return this.evaluate(
      (pattern) => ({
        outside: performance
          .getEntriesByType('resource')
          .map((entry) => entry.name)
          .filter((name) => !new RegExp(pattern).test(name)),
        errors: window.__pageErrors ?? [],
      }),
      local.source,
    );
  }

  // As puppeteer's: the value of `fn` called with `args` in the page, once
  // settled; a value that is no JSON (an editor, a window) comes back as {}.
  async evaluate(fn, ...args) {
    const value = typeof fn === 'function' ? `(${fn}).apply(null, arguments)` : `(${fn})`;
    const script = `return Promise.resolve(${value}).then((value) => {
      try {
        JSON.stringify(value);
        return value;
      } catch {
        return {};
      }
    });`;
    return this.session.call('POST', '/execute/sync', {script, args});
  }

  async $eval(selector, fn, ...args) {
    const script = `const element = document.querySelector(arguments[0]);
      if (!element) throw new Error('no element ' + arguments[0]);
      return (${fn}).apply(null, [element, ...Array.prototype.slice.call(arguments, 1)]);`;
    return this.session.call('POST', '/execute/sync', {script, args: [selector, ...args]});
  }

  async $(selector) {
    return this.evaluate((s) => document.querySelector(s) !== null, selector).then((found) => (found ? {} : null));
  }

  async waitForFunction(fn, options = {}, ...args) {
    const timeout = options.timeout ?? 30000;
    const started = Date.now();
    for (;;) {
      if (await this.evaluate(fn, ...args).catch((error) => this.unloaded(error))) {
        return;
      }
      if (Date.now() - started > timeout) {
        throw new Error(`waitForFunction timed out after ${timeout} ms: ${fn}`);
      }
      await sleep(Math.max(options.polling ?? 20, 20));
    }
  }

  async element(selector) {
    const found = await this.session.call('POST', '/element', {using: 'css selector', value: selector});
    return found[ELEMENT];
  }

  // WebDriver's click scrolls the element into sight itself, but presses
  // at once, where the page may still scroll or grow (as Edit's opening
  // does): it waits for the element to keep its place first.
  async click(selector) {
    const point = await this.evaluate(settledPoint, selector);
    if (typeof point === 'string') {
      throw new Error(point);
    }
    await this.session.call('POST', `/element/${await this.element(selector)}/click`, {});
  }

  async focus(selector) {
    await this.$eval(selector, (element) => element.focus());
  }

  async close() {
    await this.session.call('POST', '/url', {url: 'about:blank'});
  }
}

// Starts Xvfb, WebKitWebDriver and a MiniBrowser session. The browser has
// one window, so one page at a time: newPage() hands out that window.
export async function launchWebKit({pageLoadStrategy = 'normal'} = {}) {
  const found = findWebKit();
  if (found.missing) {
    throw new Error(found.missing);
  }
  const xvfb = await startXvfb(found.xvfb);
  const port = await freePort();
  const driver = spawn(found.driver, [`--port=${port}`, '--host=127.0.0.1'], {
    env: {...process.env, DISPLAY: xvfb.display},
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  const stop = () => {
    driver.kill();
    xvfb.child.kill();
  };
  try {
    for (let tries = 0; ; ++tries) {
      try {
        const status = await (await fetch(`${base}/status`)).json();
        if (status.value?.ready !== false) {
          break;
        }
      } catch (error) {
        if (tries > 100) {
          throw new Error(`WebKitWebDriver did not answer: ${error.message}`, {cause: error});
        }
      }
      await sleep(50);
    }
    const newSession = async () => {
      const created = await (
        await fetch(`${base}/session`, {
          method: 'POST',
          headers: {'Content-Type': 'application/json'},
          body: JSON.stringify({
            capabilities: {
              alwaysMatch: {pageLoadStrategy, 'webkitgtk:browserOptions': {binary: found.browser, args: ['--automation']}},
            },
          }),
        })
      ).json();
      if (!created.value?.sessionId) {
        throw new Error(`no WebKit session: ${JSON.stringify(created.value)}`);
      }
      const session = new Session(base, created.value.sessionId);
      await session.call('POST', '/timeouts', {script: 300000, pageLoad: 60000, implicit: 0});
      session.pageLoadStrategy = pageLoadStrategy;
      session.version = `${created.value.capabilities.browserName} ${created.value.capabilities.browserVersion}`;
      return session;
    };
    let session = await newSession();
    return {
      engine: 'webkit',
      pid: driver.pid, // MiniBrowser and its processes are under it
      version: () => Promise.resolve(session.version),
      // A page whose web process crashed or hung ends its session with it:
      // the test on it has failed, and the next page gets a new browser.
      newPage: async () => {
        try {
          await session.call('GET', '/url');
        } catch (error) {
          if (error.webdriver !== 'invalid session id') {
            throw error;
          }
          session = await newSession();
        }
        return new Page(session);
      },
      close: async () => {
        try {
          await fetch(`${base}/session/${session.id}`, {method: 'DELETE'});
        } finally {
          stop();
        }
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}
