// The memory a browser takes: the proportional set size (PSS) of all its
// processes, read from /proc (Linux), so that memory shared between them is
// counted once.
import {existsSync, readdirSync, readFileSync} from 'node:fs';

// The process that all of a browser's processes descend from: puppeteer's
// launched browser, or WebKitWebDriver (its MiniBrowser is a child).
export function browserPid(browser) {
  if (!existsSync('/proc/self/smaps_rollup')) {
    return null;
  }
  return browser.pid ?? browser.process?.()?.pid ?? null;
}

function children() {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!parents.has(parent)) {
        parents.set(parent, []);
      }
      parents.get(parent).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return parents;
}

// MB of PSS summed over `root` and every process under it.
export function pssMb(root) {
  const parents = children();
  let kb = 0;
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop();
    pending.push(...(parents.get(pid) ?? []));
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      kb += match ? Number(match[1]) : 0;
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return kb / 1024;
}
