// @ts-check
// The memory a browser holds, as Linux counts it: the proportional set size
// (PSS) of a process and of every process below it, summed. PSS shares each
// shared page among the processes that map it, so a sum over a browser's
// processes (its browser process, renderers, GPU and utility processes)
// counts each page once. Read from /proc/PID/smaps_rollup; Linux only.
//
// It knows nothing of the browser: give it the pid of the process the
// browser was started as (for puppeteer, browser.process().pid).
import {readdirSync, readFileSync} from 'node:fs';

// The pid of each process and of its parent, as /proc says now.
function parents() {
  const found = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      found.set(Number(entry), ppid);
    } catch {
      // the process ended while being read
    }
  }
  return found;
}

// `root` and every process below it.
export function processTree(root) {
  const children = new Map();
  for (const [pid, ppid] of parents()) {
    if (!children.has(ppid)) {
      children.set(ppid, []);
    }
    children.get(ppid).push(pid);
  }
  const tree = [];
  const stack = [root];
  while (stack.length > 0) {
    const pid = stack.pop();
    tree.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// The PSS of one process in kB, or 0 once it has ended.
function pssKb(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// The PSS of `root` and everything below it, in MB (2^20 bytes).
export function treePssMb(root) {
  return processTree(root).reduce((sum, pid) => sum + pssKb(pid), 0) / 1024;
}

// The memory `root` and everything below it hold that no other process
// shares (Private_Clean and Private_Dirty), in MB: unlike PSS, it does not
// change as other processes map the same pages (another browser on the
// machine, the libraries its processes share with these).
export function treePrivateMb(root) {
  let kb = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      for (const match of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) {
        kb += Number(match[1]);
      }
    } catch {
      // the process ended while being read
    }
  }
  return kb / 1024;
}

// Samples treePssMb(root) every `everyMs` while `work()` runs, and once
// more when it is done: {result, peak, last, samples}.
export async function sampleWhile(root, work, everyMs = 50) {
  const samples = [treePssMb(root)];
  const timer = setInterval(() => samples.push(treePssMb(root)), everyMs);
  try {
    const result = await work();
    samples.push(treePssMb(root));
    return {result, peak: Math.max(...samples), last: samples[samples.length - 1], samples};
  } finally {
    clearInterval(timer);
  }
}

// The PSS once it has settled: sampled every `everyMs` until a window of
// `windowMs` moves less than `withinMb`, or `timeoutMs` has passed.
export async function settledPssMb(root, {everyMs = 100, windowMs = 2000, withinMb = 3, timeoutMs = 20000} = {}) {
  const window = Math.ceil(windowMs / everyMs);
  const samples = [];
  const until = Date.now() + timeoutMs;
  for (;;) {
    samples.push(treePssMb(root));
    const recent = samples.slice(-window);
    if (recent.length === window && Math.max(...recent) - Math.min(...recent) < withinMb) {
      return recent[recent.length - 1];
    }
    if (Date.now() > until) {
      return samples[samples.length - 1];
    }
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

// The process a browser's processes descend from: puppeteer's launched
// browser, or WebKitWebDriver (its MiniBrowser is a child); null where
// /proc cannot tell.
export function browserPid(browser) {
  try {
    readFileSync('/proc/self/smaps_rollup');
  } catch {
    return null;
  }
  return browser.pid ?? browser.process?.()?.pid ?? null;
}
