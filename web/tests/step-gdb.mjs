// @ts-check
// Step's record compared with gdb's steps (gdb-oracle.mjs): each of our steps
// put in the oracle's form, and where the two first disagree, in words.


/**
 * A step of ours as gdb's oracle writes one: its place, and each call's
 * variables with their values in the oracle's form, where ours can be had
 * in it (a value never set is left out: gdb shows what memory held).
 * @param {import('../site/step-state.js').StepState} state
 */
export function asGdbStep(state) {
  const frameNames = new Map(state.frames.map((frame) => [frame.id, frame.function]));
  // Our place ids ("f3.D1.x", "g.total", "h2[1]") as the oracle's targets.
  const target = (/** @type {string} */ id) => {
    // (a base's part and an inner block's variable's line are not in gdb's names)
    const plain = id.replace(/\.<[^>]*>/g, '').replace(/@\d+/g, '');
    const [head, ...rest] = plain.split('.');
    if (head === 'g') {
      return `global:${rest.join('.')}`;
    }
    const block = head.match(/^h(\d+)(.*)$/);
    if (block) {
      return {block: Number(block[1])};
    }
    return `${frameNames.get(head) ?? head}:${rest.join('.')}`;
  };
  /** @param {import('../site/step-state.js').StepValue} value @returns {any} */
  const convert = (value) => {
    switch (value.kind) {
      case 'scalar':
        return {text: value.text};
      case 'unset':
        return {unset: true};
      case 'string':
        return {string: JSON.parse(value.text)};
      case 'array':
        return value.elements.map(convert);
      case 'object':
        return {bases: value.bases.map(convert), members: Object.fromEntries(value.members.map((m) => [m.name, convert(m.value)]))};
      case 'reference':
        return {ref: target(value.target)};
      case 'pointer':
        if (value.state === 'null') {
          return {ptr: 'null'};
        }
        if (value.state === 'elsewhere' || value.target === null) {
          return {ptr: 'other'};
        }
        return {ptr: target(value.target), dangling: value.state === 'dangling', pastEnd: value.state === 'past-end'};
    }
    return null;
  };
  return {
    file: state.file,
    line: state.line,
    function: state.function,
    frames: state.frames.map((frame) => ({function: frame.function, line: frame.line, vars: frame.vars.map((v) => ({name: v.name, value: convert(v.value)}))})),
  };
}

/**
 * Where our value and gdb's differ, in words; null where they agree.
 * @param {any} ours @param {any} theirs @param {string} path @returns {string | null}
 */
export function differs(ours, theirs, path) {
  const say = (/** @type {string} */ what) => `${path}: ${what}: ours ${JSON.stringify(ours)}, gdb's ${JSON.stringify(theirs)}`;
  if (ours?.unset) {
    return null;
  }
  if (Array.isArray(theirs)) {
    if (ours?.string !== undefined) {
      const text = String.fromCharCode(...theirs.map((c) => c.char ?? 0));
      return text.split('\0')[0] === ours.string ? null : say('the text');
    }
    if (!Array.isArray(ours) || ours.length !== Math.min(theirs.length, ours.length) || ours.length === 0) {
      return say('not the same array');
    }
    for (let i = 0; i < ours.length; i++) {
      const d = differs(ours[i], theirs[i], `${path}[${i}]`);
      if (d) {
        return d;
      }
    }
    return null;
  }
  if (typeof theirs === 'number' || typeof theirs === 'boolean') {
    return ours?.text === String(theirs) ? null : say('the value');
  }
  if (theirs === null || typeof theirs !== 'object') {
    return say('a value gdb has no form for');
  }
  if ('char' in theirs) {
    return ours?.text?.endsWith(`(${theirs.char})`) || ours?.text?.endsWith(`(${theirs.char - 256})`) ? null : say('the char');
  }
  if ('float' in theirs || 'double' in theirs) {
    const a = Number(ours?.text);
    const b = Number(theirs.float ?? theirs.double);
    return a === b || Math.fround(a) === Math.fround(b) || (Number.isNaN(a) && Number.isNaN(b)) ? null : say('the number');
  }
  if ('string' in theirs) {
    return ours?.string === theirs.string ? null : say('the string');
  }
  if ('ptr' in theirs || 'ref' in theirs) {
    const kind = 'ptr' in theirs ? 'ptr' : 'ref';
    const mine = ours?.[kind];
    if (mine === undefined) {
      return say(`not a ${kind === 'ptr' ? 'pointer' : 'reference'}`);
    }
    // A first element is its array, to gdb: "a" for "a[0]".
    const whole = (/** @type {unknown} */ place) => (typeof place === 'string' ? place.replace(/\.<[^>]*>/g, '').replace(/(\[0\])+$/, '') : place);
    // Just past an array's end: gdb names the element that would be there.
    if (ours.pastEnd && typeof theirs[kind] === 'string' && theirs[kind].replace(/\[\d+\]$/, '') === mine) {
      return null;
    }
    if (theirs.pastEnd !== undefined && ours.pastEnd) {
      return String(theirs.pastEnd).replace(/\[\d+\]$/, '') === mine ? null : say('past the end of another array');
    }
    if (theirs[kind] === 'heap') {
      const sameBlock = typeof mine === 'object' && mine.block === theirs.block;
      return sameBlock && Boolean(ours.dangling) === Boolean(theirs.deleted) ? null : say('another block');
    }
    return whole(mine) === whole(theirs[kind]) ? null : say('points elsewhere');
  }
  if ('members' in theirs) {
    if (!ours?.members) {
      return say('not an object');
    }
    const bases = Object.values(theirs.bases ?? {});
    for (let i = 0; i < bases.length; i++) {
      const d = differs(ours.bases?.[i], bases[i], `${path}'s base ${i}`);
      if (d) {
        return d;
      }
    }
    for (const [name, value] of Object.entries(theirs.members)) {
      if (!(name in ours.members)) {
        return say(`no member ${name}`);
      }
      const d = differs(ours.members[name], value, `${path}.${name}`);
      if (d) {
        return d;
      }
    }
    return null;
  }
  if ('other' in theirs) {
    return null; // gdb has no form for it either
  }
  return say('a value of an unknown form');
}

/**
 * The first place where our record and gdb's steps disagree, or null: the
 * sequence of lines (with their calls' depth), then at each step every
 * variable that both show, and none missing that was declared on an earlier
 * line of its call.
 * `values`: false where the values may differ (number_draw's draws:
 * each C library has its own rand).
 * @param {import('../site/step-state.js').StepLog} log
 * @param {import('./gdb-oracle.mjs').GdbStep[]} steps
 */
export function disagreement(log, steps, values = true) {
  steps = withCode(log, steps);
  const place = (/** @type {{file: string, line: number, frames: unknown[]}} */ step) => `${step.file}:${step.line} (${step.frames.length} deep)`;
  const ours = log.steps.map((_, i) => asGdbStep(log.state(i)));
  for (let i = 0; i < Math.max(ours.length, steps.length); i++) {
    if (!ours[i] || !steps[i] || place(ours[i]) !== place(steps[i])) {
      return `step ${i + 1}: ours ${ours[i] ? place(ours[i]) : 'none'}, gdb's ${steps[i] ? place(steps[i]) : 'none'}`;
    }
  }
  for (let i = 0; i < ours.length && values; i++) {
    for (let f = 0; f < steps[i].frames.length; f++) {
      const gdbFrame = steps[i].frames[f];
      const frame = ours[i].frames[f];
      for (const v of gdbFrame.vars) {
        const mine = frame.vars.find((each) => each.name === v.name);
        if (!mine) {
          if (v.parameter || (v.declLine > 0 && v.declLine < gdbFrame.line)) {
            return `step ${i + 1} (${place(ours[i])}), ${gdbFrame.function}: no ${v.name}`;
          }
          continue;
        }
        const d = differs(mine.value, v.value, `${gdbFrame.function}'s ${v.name}`);
        if (d) {
          return `step ${i + 1} (${place(ours[i])}): ${d}`;
        }
      }
    }
  }
  return null;
}

/**
 * gdb's steps but those at a line that has no code of its own in the
 * stepping build: there is no instruction of it to stop at (a loop body's
 * closing brace after an if and else, where x86 has a jump of that line and
 * WebAssembly's structured code has none).
 * @param {import('../site/step-state.js').StepLog} log
 * @param {import('./gdb-oracle.mjs').GdbStep[]} steps
 */
export function withCode(log, steps) {
  const lines = new Set(log.plan.probes.filter((probe) => probe.kind === 'line').map((probe) => `${probe.file}:${probe.line}`));
  return steps.filter((step) => lines.has(`${step.file.split('/').pop()}:${step.line}`));
}
