// @ts-check
// Step's view: one step of a recorded run drawn twice over. The drawing is
// for the eye: each call a box (callers above, the current call below), its
// variables as labelled cells, objects as boxes in boxes, arrays as rows of
// cells, the heap in a column of its own, pointers as arrows from their cell
// to what they point at, references as a thin link to the variable they are
// another name for. The list is the same state for a keyboard and a screen
// reader, in document order: each call a heading and a table of its
// variables, then the heap and the globals, every pointer said in words;
// a polite live region says what the step changed. The drawing's content
// is hidden from assistive technology, as the list says all it shows; its
// box, where the drawing is wider than it (a phone), scrolls sideways, and
// is then a named region that the keyboard reaches (← and → scroll it).
//
// Above them, the moves (step-moves.js) as buttons, a timeline slider, and
// keys while the panel has the focus. A move does not draw: it calls
// onMove(index), and whoever has the run (the recorder) shows that step.
// A show builds the DOM of that one step; the arrows are drawn after it,
// every box measured first, then the SVG written, and again on a resize.
//
// The state (StepState) is as the recorder makes it: step-state.js.
import {MOVES, toLine} from './step-moves.js';

/** @typedef {import('./step-moves.js').StepPlace} StepPlace */
/** @typedef {import('./step-state.js').StepState} StepState */
/** @typedef {import('./step-state.js').StepFrame} StepFrame */
/** @typedef {import('./step-state.js').StepVar} StepVar */
/** @typedef {import('./step-state.js').HeapBlock} HeapBlock */
/** @typedef {import('./step-state.js').StepValue} StepValue */

const SVG = 'http://www.w3.org/2000/svg';

// How many elements of an array, and blocks of the heap, are drawn, and
// listed: past them, how many more there are (a step is drawn whole in one
// frame, and a table of thousands of rows is no help read aloud).
export const DRAWN = 64;
export const LISTED = 200;

// The buttons, in the order of the toolbar: the move, its label, its key as
// written on it, and the key as aria-keyshortcuts names it.
const BUTTONS = [
  ['first', 'First', 'Home', 'Home'],
  ['backOut', 'Back out', 'Shift+↑', 'Shift+ArrowUp'],
  ['backOver', 'Back over', '↑', 'ArrowUp'],
  ['previous', 'Previous', '←', 'ArrowLeft'],
  ['next', 'Next', '→', 'ArrowRight'],
  ['over', 'Over', '↓', 'ArrowDown'],
  ['into', 'Into', 'Shift+→', 'Shift+ArrowRight'],
  ['out', 'Out', 'Shift+←', 'Shift+ArrowLeft'],
  ['last', 'Last', 'End', 'End'],
];

// The keys, while the panel has the focus: "Shift+Key" or "Key" to a move.
const KEYS = new Map(BUTTONS.map(([move, , , key]) => [key, move]));

export const KEYS_TEXT =
  'Keys, while the panel has the focus: → next, ← previous, ↓ over, ↑ back over, Shift+→ into, Shift+← out, Shift+↑ back out, Home first, End last.';

// The name of a function as the learner wrote it: WASI's start calls main
// as __original_main (or __main_argc_argv).
const functionName = (/** @type {string} */ name) => (/^__(original_main|main_argc_argv|main_void)$/.test(name) ? 'main' : name || 'a function');

const baseName = (/** @type {string} */ path) => String(path).split('/').pop();

/**
 * @param {string} tag
 * @param {string} [className]
 * @param {...(Node | string)} children
 */
function element(tag, className = '', ...children) {
  const made = document.createElement(tag);
  if (className) {
    made.className = className;
  }
  made.append(...children);
  return made;
}

// A small word beside a cell, so that a change or a state is never told by
// colour alone.
const badge = (/** @type {string} */ text, kind = '') => element('span', `step-badge${kind ? ` ${kind}` : ''}`, text);

// Every view on a page names its parts apart.
let views = 0;

/**
 * What each place of a state is called in words ("x in main", "D.x in
 * main", "the Dortgen on the heap, made at line 11"), and each place's
 * value, by its id.
 * @param {StepState} state
 */
export function placesOf(state) {
  /** @type {Map<string, string>} */
  const names = new Map();
  /** @type {Map<string, StepValue>} */
  const values = new Map();
  const walk = (/** @type {StepValue} */ value, /** @type {string} */ name, /** @type {string} */ where) => {
    if (!value) {
      return;
    }
    names.set(value.id, `${name}${where}`);
    values.set(value.id, value);
    if (value.kind === 'array') {
      value.elements.forEach((each, i) => walk(each, `${name}[${i}]`, where));
    } else if (value.kind === 'object') {
      for (const base of value.bases ?? []) {
        walk(base, `${name}'s ${'type' in base ? base.type : ''} part`, where);
      }
      for (const member of value.members ?? []) {
        walk(member.value, `${name}.${member.name}`, where);
      }
    }
  };
  for (const frame of state.frames) {
    for (const each of frame.vars) {
      names.set(each.id, `${each.name} in ${functionName(frame.function)}`);
      walk(each.value, each.name, ` in ${functionName(frame.function)}`);
    }
  }
  for (const each of state.globals) {
    names.set(each.id, `the global ${each.name}`);
    walk(each.value, each.name, ' (a global)');
  }
  for (const block of state.heap) {
    const about = `the ${blockType(block)} on the heap, made at ${blockPlace(block)}`;
    names.set(block.id, about);
    values.set(block.id, block.value);
    // Its elements, if it is an array, each the array's ("the int[3]'s [0]").
    const where = ` on the heap, made at ${blockPlace(block)}`;
    if (block.value?.kind === 'array') {
      block.value.elements.forEach((each, i) => walk(each, `the ${blockType(block)}'s [${i}]`, where));
    } else {
      walk(block.value, `the ${blockType(block)}`, where);
    }
    // The block itself is named as a whole, not as its value.
    names.set(block.id, about);
  }
  return {names, values};
}

/** The calls of a step to draw or list, at most `most` of them: the
 *  outermost (main) and the innermost, and how many are left out between
 *  (a deep recursion's thousands would take seconds to draw at each move).
 *  @param {StepFrame[]} frames @param {number} most @returns {(number | {left: number})[]} each call's index */
export function callsShown(frames, most) {
  const all = frames.map((_, i) => i);
  return frames.length <= most ? all : [0, {left: frames.length - most}, ...all.slice(frames.length - most + 1)];
}

/** A block's type as the page names it ("int", "int[3]"). @param {HeapBlock} block */
export const blockType = (block) => (block.count > 1 ? `${block.type}[${block.count}]` : block.type);

/** Where a block's new is. @param {HeapBlock} block */
export const blockPlace = (block) => `${block.file && baseName(block.file) !== 'main.cpp' ? `${baseName(block.file)} ` : ''}line ${block.line}`;

// "past the end of a[4]": the array a pointer has gone past, from its
// target's id ("f0.a[4]", the element one past the last).
function pastEnd(/** @type {string | null} */ target, /** @type {Map<string, string>} */ names) {
  const found = /^(.*)\[(\d+)\]$/.exec(target ?? '');
  if (!found) {
    return 'past the end of an array';
  }
  const name = names.get(found[1]) ?? found[1];
  if (/ on the heap/.test(name)) {
    return `past the end of ${name}`; // the int[4] on the heap, made at line 9
  }
  return `past the end of ${name.replace(/ in .*$| \(a global\)$/, '')}[${found[2]}]`;
}

/**
 * A value in words, for the list (and the title of a cell).
 * @param {StepValue} value
 * @param {{names: Map<string, string>, values: Map<string, StepValue>}} places
 * @returns {string}
 */
function valueText(value, places) {
  switch (value?.kind) {
    case 'scalar':
    case 'string':
      return value.text;
    case 'unset':
      return 'not yet set';
    case 'pointer':
      switch (value.state) {
        case 'null':
          return 'null';
        case 'points':
          return `points at ${places.names.get(value.target) ?? value.text}`;
        case 'dangling':
          return `dangling: its block was deleted at line ${value.deletedAt}`;
        case 'past-end':
          return `points ${pastEnd(value.target, places.names)}`;
        default:
          return value.text || 'points at nothing shown here';
      }
    case 'reference': {
      const target = places.values.get(value.target);
      const name = places.names.get(value.target) ?? value.text;
      return `another name for ${name.replace(/^another name for /, '')}${target && target.kind !== 'reference' ? `: ${valueText(target, places)}` : ''}`;
    }
    case 'array':
      return `${value.elements.length} elements`;
    case 'object':
      return `a ${value.type}`;
    default:
      return '';
  }
}

/**
 * Creates Step's view in `container`. `onMove(index)` is called with the
 * step a button, a key or the timeline asks for; the caller shows it.
 * @param {HTMLElement} container
 * @param {{onMove: (index: number) => void, headingLevel?: number}} options
 */
export function createStepView(container, {onMove, headingLevel = 3}) {
  const prefix = `step${++views}`;
  const heading = `h${Math.min(6, Math.max(2, headingLevel))}`;
  /** @type {StepState | null} */
  let shown = null;
  /** @type {StepPlace[]} */
  let steps = [];

  const root = element('div', 'step-view');
  root.tabIndex = 0;
  root.setAttribute('role', 'group');
  root.setAttribute('aria-label', 'Step through the run');
  root.setAttribute('aria-describedby', `${prefix}-keys`);

  // The moves.
  const toolbar = element('div', 'step-moves');
  toolbar.setAttribute('role', 'group');
  toolbar.setAttribute('aria-label', 'Moves');
  for (const [move, label, key, shortcut] of BUTTONS) {
    const button = element('button', 'step-move', label, ' ');
    button.setAttribute('type', 'button');
    button.dataset.move = move;
    button.setAttribute('aria-keyshortcuts', shortcut);
    const kbd = element('kbd', '', key);
    kbd.setAttribute('aria-hidden', 'true');
    button.append(kbd);
    button.addEventListener('click', () => go(move));
    toolbar.append(button);
  }
  const keys = element('p', 'step-keys', KEYS_TEXT);
  keys.id = `${prefix}-keys`;

  const slider = /** @type {HTMLInputElement} */ (element('input', 'step-slider'));
  slider.type = 'range';
  slider.id = `${prefix}-timeline`;
  slider.min = '0';
  slider.step = '1';
  const sliderLabel = element('label', 'step-slider-label', 'Timeline');
  sliderLabel.setAttribute('for', slider.id);
  slider.addEventListener('input', () => shown && Number(slider.value) !== shown.index && onMove(Number(slider.value)));
  const timeline = element('div', 'step-timeline', sliderLabel, slider);

  const where = element('p', 'step-where');
  const ending = element('p', 'step-ending');
  const said = element('p', 'step-sr step-said');
  said.setAttribute('aria-live', 'polite');

  const drawing = element('div', 'step-drawing');
  drawing.id = `${prefix}-drawing`;
  where.id = `${prefix}-where`;
  // A region, named with the step it draws (every view's apart), only
  // while it scrolls.
  let scrolling = false;
  const setScrolling = (/** @type {boolean} */ scrolls) => {
    if (scrolls === scrolling) {
      return;
    }
    scrolling = scrolls;
    if (scrolls) {
      drawing.setAttribute('role', 'region');
      drawing.setAttribute('aria-label', 'The drawing of this step, wider than its box: ← and → scroll it.');
      drawing.setAttribute('aria-labelledby', `${drawing.id} ${where.id}`);
      drawing.tabIndex = 0;
    } else {
      for (const name of ['role', 'aria-label', 'aria-labelledby', 'tabindex']) {
        drawing.removeAttribute(name);
      }
    }
  };
  const canvas = element('div', 'step-canvas');
  canvas.setAttribute('aria-hidden', 'true');
  const arrows = document.createElementNS(SVG, 'svg');
  arrows.setAttribute('class', 'step-arrows');
  drawing.append(canvas);

  const list = element('div', 'step-list');
  root.append(toolbar, keys, timeline, where, ending, said, drawing, list);
  container.append(root);

  root.addEventListener('keydown', (event) => {
    if (event.target === slider || event.ctrlKey || event.altKey || event.metaKey) {
      return; // the slider's own keys move it, and it says so
    }
    if (event.target === drawing && !event.shiftKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
      return; // they scroll the drawing's box, as its name says
    }
    const move = KEYS.get(`${event.shiftKey ? 'Shift+' : ''}${event.key}`);
    if (move) {
      event.preventDefault();
      go(move);
    }
  });

  // A move asked for: the step it goes to, to whoever shows it.
  function go(/** @type {string} */ move) {
    if (!shown) {
      return;
    }
    const places = steps.length > 0 ? steps : Array.from({length: shown.count}, () => ({file: '', line: 0, depth: 1}));
    const to = MOVES[move](places, shown.index);
    if (to !== shown.index) {
      onMove(to);
    }
  }

  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => drawArrows()) : null;
  observer?.observe(canvas);

  // ---- the drawing -------------------------------------------------------

  /**
   * A value's cell (or box) in the drawing; a place with an id carries it
   * as data-place, for the arrows.
   * @param {StepValue} value
   * @param {Set<string>} changed
   * @param {ReturnType<typeof placesOf>} places
   * @param {boolean} [own] whether the cell's change is marked by its variable's
   * @returns {HTMLElement}
   */
  function drawValue(value, changed, places, own = false) {
    /** @type {HTMLElement} */
    let made;
    switch (value?.kind) {
      case 'array': {
        made = element('div', 'step-array');
        value.elements.slice(0, DRAWN).forEach((each, i) => {
          made.append(element('div', 'step-element', element('span', 'step-index', String(i)), drawValue(each, changed, places)));
        });
        if (value.elements.length > DRAWN) {
          made.append(element('div', 'step-more', `… ${value.elements.length - DRAWN} more`));
        }
        break;
      }
      case 'object': {
        made = element('div', 'step-object', element('div', 'step-object-type', value.type));
        for (const base of value.bases ?? []) {
          made.append(drawValue(base, changed, places));
        }
        for (const member of value.members ?? []) {
          made.append(element('div', 'step-member', element('span', 'step-name', member.name), drawValue(member.value, changed, places)));
        }
        break;
      }
      case 'pointer': {
        made = element('div', `step-value step-pointer ${value.state}`);
        if (value.state === 'points') {
          made.append(element('span', 'step-dot', '●'), ' ', value.text || '→');
        } else if (value.state === 'null') {
          made.append('null');
        } else if (value.state === 'dangling') {
          made.append(element('span', 'step-dot', '●'), ` dangling (deleted at line ${value.deletedAt})`);
        } else if (value.state === 'past-end') {
          made.append(element('span', 'step-dot', '●'), ` ${pastEnd(value.target, places.names)}`);
        } else {
          made.append(value.text || 'points elsewhere');
        }
        made.dataset.target = value.target ?? '';
        break;
      }
      case 'reference': {
        const target = places.values.get(value.target);
        made = element(
          'div',
          'step-value step-reference',
          element('span', 'step-shown', target ? valueText(target, places) : ''),
          element('span', 'step-alias', value.text || `another name for ${places.names.get(value.target) ?? ''}`),
        );
        made.dataset.target = value.target;
        break;
      }
      case 'unset':
        made = element('div', 'step-value step-unset', 'not yet set');
        break;
      default:
        made = element('div', `step-value${value?.kind === 'string' ? ' step-string' : ''}`, value?.text ?? '');
    }
    if (value?.id) {
      made.dataset.place = value.id;
      if (!own && changed.has(value.id)) {
        made.classList.add('step-changed');
        made.append(badge('changed', 'changed'));
      }
    }
    return made;
  }

  /** A variable's labelled cell. */
  function drawVar(/** @type {StepVar} */ each, /** @type {Set<string>} */ changed, /** @type {ReturnType<typeof placesOf>} */ places) {
    const isChanged = changed.has(each.id) || changed.has(each.value?.id);
    const cell = element(
      'div',
      `step-var${each.parameter ? ' step-parameter' : ''}${isChanged ? ' step-changed' : ''}`,
      element('span', 'step-name', each.name),
      element('span', 'step-type', each.type),
    );
    if (each.parameter) {
      cell.append(badge('parameter', 'parameter'));
    }
    if (isChanged) {
      cell.append(badge('changed', 'changed'));
    }
    cell.dataset.var = each.id;
    cell.append(drawValue(each.value, changed, places, true));
    return cell;
  }

  // Parameters first, then the locals, each in the order given.
  const ordered = (/** @type {StepVar[]} */ vars) => [...vars.filter((each) => each.parameter), ...vars.filter((each) => !each.parameter)];

  function drawState(/** @type {StepState} */ state, /** @type {ReturnType<typeof placesOf>} */ places) {
    const changed = new Set(state.changed);
    const stack = element('div', 'step-stack');
    if (state.globals.length > 0) {
      const box = element('div', 'step-box step-globals', element('div', 'step-box-title', 'Globals'));
      for (const each of ordered(state.globals)) {
        box.append(drawVar(each, changed, places));
      }
      stack.append(box);
    }
    for (const i of callsShown(state.frames, DRAWN)) {
      if (typeof i !== 'number') {
        stack.append(element('div', 'step-more', `… ${i.left.toLocaleString('en')} more calls`));
        continue;
      }
      const frame = state.frames[i];
      const current = i === state.frames.length - 1;
      const title = element('div', 'step-box-title', element('span', 'step-function', functionName(frame.function)), ` line ${frame.line}`);
      if (current) {
        title.append(badge('now here', 'current'));
      }
      const box = element('div', `step-box step-frame${current ? ' step-current' : ''}`, title);
      box.dataset.frame = frame.id;
      if (frame.vars.length === 0) {
        box.append(element('div', 'step-none', 'no variables'));
      }
      for (const each of ordered(frame.vars)) {
        box.append(drawVar(each, changed, places));
      }
      stack.append(box);
    }
    const columns = [stack];
    if (state.heap.length > 0) {
      const heap = element('div', 'step-heap', element('div', 'step-column-title', 'Heap'));
      if (state.heap.length > DRAWN) {
        heap.append(element('div', 'step-more', `the first ${DRAWN} of ${state.heap.length} blocks`));
      }
      for (const block of state.heap.slice(0, DRAWN)) {
        const title = element('div', 'step-box-title', blockType(block), ` new at ${blockPlace(block)}`);
        const box = element('div', `step-box step-block${block.deleted !== null ? ' step-deleted' : ''}${block.leaked ? ' step-leaked' : ''}`, title);
        if (block.deleted !== null) {
          box.append(badge(`deleted at line ${block.deleted}`, 'deleted'));
        }
        if (block.leaked) {
          box.append(badge('leaked: nothing points at it', 'leaked'));
        }
        if (changed.has(block.id)) {
          box.classList.add('step-changed');
          box.append(badge('changed', 'changed'));
        }
        box.dataset.place = block.id;
        const value = drawValue(block.value, changed, places, block.value?.id === block.id && changed.has(block.id));
        if (block.value?.kind === 'object' && block.value.type === block.type) {
          value.querySelector(':scope > .step-object-type')?.remove(); // the block's title says it
        }
        box.append(value);
        heap.append(box);
      }
      columns.push(heap);
    }
    canvas.replaceChildren(...columns, arrows);
  }

  // The arrows and links: every box measured, then the SVG written.
  function drawArrows() {
    if (!shown || !canvas.isConnected) {
      return;
    }
    const from = [...canvas.querySelectorAll('[data-target]')].filter((cell) => /** @type {HTMLElement} */ (cell).dataset.target);
    // The arrows' own box left out of the drawing's size, which it is made
    // to cover: else each draw would take the last one's bends for the
    // drawing's width, and widen it again.
    arrows.setAttribute('width', '0');
    arrows.setAttribute('height', '0');
    const origin = canvas.getBoundingClientRect();
    const place = (/** @type {string} */ id) => canvas.querySelector(`[data-place="${CSS.escape(id)}"]`) ?? canvas.querySelector(`[data-var="${CSS.escape(id)}"]`);
    // Measured, all of them, before anything is written.
    const lines = from.map((cell) => {
      const source = /** @type {HTMLElement} */ (cell);
      const kind = source.classList.contains('step-reference') ? 'reference' : [...source.classList].find((name) => ['points', 'dangling', 'past-end'].includes(name));
      let target = place(source.dataset.target);
      let edge = false;
      if (!target && kind === 'past-end') {
        // One past the last element: to the end of the array itself.
        target = place(source.dataset.target.replace(/\[\d+\]$/, ''));
        edge = true;
      }
      if (!kind || !target) {
        return null;
      }
      // A bend round the right goes past the whole column, clear of its boxes.
      const column = source.closest('.step-stack, .step-heap') ?? source;
      return {kind, from: source.getBoundingClientRect(), to: target.getBoundingClientRect(), right: column.getBoundingClientRect().right, edge, source: source.dataset.place, target: source.dataset.target};
    });
    const width = canvas.scrollWidth;
    const height = canvas.scrollHeight;
    // The keyboard reaches the drawing's box only where it has to scroll.
    const scrolls = drawing.scrollWidth > drawing.clientWidth + 1;
    const made = [];
    // The arrows' heads: a dangling pointer's in its own colour.
    const defs = document.createElementNS(SVG, 'defs');
    for (const kind of ['head', 'dangling']) {
      const marker = document.createElementNS(SVG, 'marker');
      marker.setAttribute('id', `${prefix}-${kind}`);
      marker.setAttribute('viewBox', '0 0 10 10');
      marker.setAttribute('refX', '10');
      marker.setAttribute('refY', '5');
      marker.setAttribute('markerWidth', '7');
      marker.setAttribute('markerHeight', '7');
      marker.setAttribute('orient', 'auto-start-reverse');
      const head = document.createElementNS(SVG, 'path');
      head.setAttribute('d', 'M 0 0 L 10 5 L 0 10 z');
      head.setAttribute('class', `step-head ${kind}`);
      marker.append(head);
      defs.append(marker);
    }
    made.push(defs);
    for (const line of lines) {
      if (!line) {
        continue;
      }
      const x = (/** @type {number} */ at) => at - origin.left;
      const y = (/** @type {number} */ at) => at - origin.top;
      const sx = x(line.from.right) - 4;
      const sy = y(line.from.top + line.from.height / 2);
      const ty = y(line.to.top + line.to.height / 2);
      let d;
      const clear = x(line.right) + 8;
      if (line.edge) {
        const tx = x(line.to.right);
        const bend = Math.max(sx + 28, tx + 28, clear);
        d = `M ${sx} ${sy} C ${bend} ${sy}, ${bend} ${ty}, ${tx} ${ty}`;
      } else if (line.to.left >= line.from.right - 4) {
        // To a place on the right (the heap): into its left side.
        const tx = x(line.to.left);
        const dx = Math.max(20, (tx - sx) / 2);
        d = `M ${sx} ${sy} C ${sx + dx} ${sy}, ${tx - dx} ${ty}, ${tx} ${ty}`;
      } else {
        // To a place above or below in the same column: round by the right,
        // into its right side.
        const tx = x(line.to.right);
        const bend = Math.max(sx, tx, clear) + 16 + Math.min(36, Math.abs(ty - sy) / 8);
        d = `M ${sx} ${sy} C ${bend} ${sy}, ${bend} ${ty}, ${tx} ${ty}`;
      }
      const path = document.createElementNS(SVG, 'path');
      path.setAttribute('d', d);
      path.setAttribute('class', `step-arrow ${line.kind}`);
      path.dataset.from = line.source ?? '';
      path.dataset.to = line.target ?? '';
      if (line.kind !== 'reference') {
        path.setAttribute('marker-end', `url(#${prefix}-${line.kind === 'dangling' ? 'dangling' : 'head'})`);
      }
      made.push(path);
    }
    arrows.setAttribute('width', String(width));
    arrows.setAttribute('height', String(height));
    arrows.setAttribute('viewBox', `0 0 ${width} ${height}`);
    arrows.replaceChildren(...made);
    setScrolling(scrolls);
  }

  // ---- the list ------------------------------------------------------------

  /** Rows for a variable: itself, then its members and elements, each named in full. */
  function rows(/** @type {string} */ name, /** @type {string} */ type, /** @type {StepValue} */ value, /** @type {Set<string>} */ changed, /** @type {ReturnType<typeof placesOf>} */ places, isChanged = false) {
    const row = element('tr');
    const valueCell = element('td', '', valueText(value, places));
    if (value?.kind === 'unset') {
      valueCell.classList.add('step-unset');
    }
    if (isChanged || changed.has(value?.id)) {
      row.classList.add('step-changed');
      valueCell.append(' ', badge('changed', 'changed'));
    }
    const header = element('th', '', name);
    header.setAttribute('scope', 'row');
    row.append(header, element('td', '', type), valueCell);
    const more = [row];
    if (value?.kind === 'array') {
      value.elements.slice(0, LISTED).forEach((each, i) => more.push(...rows(`${name}[${i}]`, '', each, changed, places)));
      if (value.elements.length > LISTED) {
        more.push(moreRow(`${name}[${LISTED}] to ${name}[${value.elements.length - 1}]`, `${value.elements.length - LISTED} more elements, not listed`, 3));
      }
    } else if (value?.kind === 'object') {
      for (const base of value.bases ?? []) {
        more.push(...rows(`${name}'s ${'type' in base ? base.type : ''} part`, 'type' in base ? base.type : '', base, changed, places));
      }
      for (const member of value.members ?? []) {
        more.push(...rows(`${name}.${member.name}`, '', member.value, changed, places));
      }
    }
    return more;
  }

  // A row that says what is left out.
  function moreRow(/** @type {string} */ name, /** @type {string} */ text, /** @type {number} */ columns) {
    const header = element('th', '', name);
    header.setAttribute('scope', 'row');
    const cell = element('td', '', text);
    cell.setAttribute('colspan', String(columns - 1));
    return element('tr', 'step-more', header, cell);
  }

  function table(/** @type {string} */ caption, /** @type {string[]} */ headings, /** @type {HTMLElement[]} */ body) {
    const made = element('table', 'step-table', element('caption', 'step-sr', caption));
    const head = element('tr');
    for (const text of headings) {
      const cell = element('th', '', text);
      cell.setAttribute('scope', 'col');
      head.append(cell);
    }
    made.append(element('thead', '', head), element('tbody', '', ...body));
    return made;
  }

  function listState(/** @type {StepState} */ state, /** @type {ReturnType<typeof placesOf>} */ places) {
    const changed = new Set(state.changed);
    const parts = [];
    for (const i of callsShown(state.frames, LISTED)) {
      if (typeof i !== 'number') {
        parts.push(element('p', 'step-more', `${i.left.toLocaleString('en')} more calls, not listed.`));
        continue;
      }
      const frame = state.frames[i];
      const current = i === state.frames.length - 1;
      const name = functionName(frame.function);
      const callee = state.frames[i + 1];
      // (The last step of a run that has ended: nothing is about to run.)
      const title = current
        ? `${name}, line ${frame.line}: ${state.end !== null ? 'the line that ran last; then the program ended' : 'the line about to run'}`
        : `${name}, line ${frame.line}: calls ${functionName(callee.function)}`;
      parts.push(element(heading, 'step-list-title', title));
      if (frame.vars.length === 0) {
        parts.push(element('p', '', 'No variables.'));
      } else {
        const body = ordered(frame.vars).flatMap((each) =>
          rows(each.name, `${each.type}${each.parameter ? ' (parameter)' : ''}`, each.value, changed, places, changed.has(each.id)),
        );
        parts.push(table(`The variables of ${name}`, ['Name', 'Type', 'Value'], body));
      }
    }
    if (state.heap.length > 0) {
      parts.push(element(heading, 'step-list-title', 'Heap'));
      const body = state.heap.slice(0, LISTED).map((block) => {
        const row = element('tr');
        const header = element('th', '', blockType(block));
        header.setAttribute('scope', 'row');
        const states = [block.deleted !== null ? `deleted at line ${block.deleted}` : 'live', ...(block.leaked ? ['leaked: nothing points at it'] : [])];
        const valueCell = element('td', '', block.value?.kind === 'object' || block.value?.kind === 'array' ? flatText(block.value, places) : valueText(block.value, places));
        if (changed.has(block.id)) {
          row.classList.add('step-changed');
          valueCell.append(' ', badge('changed', 'changed'));
        }
        row.append(header, element('td', '', blockPlace(block)), element('td', '', states.join('; ')), valueCell);
        return row;
      });
      if (state.heap.length > LISTED) {
        body.push(moreRow(`${state.heap.length - LISTED} more blocks`, 'not listed', 4));
      }
      parts.push(table('The blocks on the heap', ['Block', 'New at', 'State', 'Value'], body));
    }
    if (state.globals.length > 0) {
      parts.push(element(heading, 'step-list-title', 'Globals'));
      const body = ordered(state.globals).flatMap((each) => rows(each.name, each.type, each.value, changed, places, changed.has(each.id)));
      parts.push(table('The global variables', ['Name', 'Type', 'Value'], body));
    }
    list.replaceChildren(...parts);
  }

  // An object's or an array's members in one line, for a heap block's row.
  function flatText(/** @type {StepValue} */ value, /** @type {ReturnType<typeof placesOf>} */ places) {
    if (value.kind === 'array') {
      return value.elements.map((each, i) => `[${i}] ${flatText(each, places)}`).join(', ');
    }
    if (value.kind === 'object') {
      const inner = [...(value.bases ?? []).map((base) => flatText(base, places)), ...(value.members ?? []).map((member) => `${member.name} ${flatText(member.value, places)}`)];
      return `${value.type}${inner.length > 0 ? ` (${inner.join(', ')})` : ''}`;
    }
    return valueText(value, places);
  }

  // ---- show ----------------------------------------------------------------

  return {
    /**
     * Draws one step; `stepPlaces`, the run's steps ({file, line, depth}
     * each), once they are known (kept for the moves after).
     * @param {StepState} state
     * @param {StepPlace[]} [stepPlaces]
     */
    show(state, stepPlaces) {
      if (stepPlaces) {
        steps = stepPlaces;
      }
      shown = state;
      const places = placesOf(state);
      const count = Math.max(1, state.count);
      slider.max = String(count - 1);
      slider.value = String(state.index);
      slider.setAttribute('aria-valuetext', `step ${state.index + 1} of ${state.count}, line ${state.line}`);
      where.textContent = `Step ${state.index + 1} of ${state.count}: line ${state.line} of ${baseName(state.file)}, in ${functionName(state.function)}.`;
      // Each a sentence of its own, as the page says how a run ended.
      ending.textContent = [state.end ?? '', state.stopped ?? ''].filter(Boolean).join(' ');
      ending.hidden = ending.textContent === '';
      said.textContent = state.end !== null ? `${state.said}. ${state.end}` : state.said;
      drawState(state, places);
      listState(state, places);
      drawArrows();
    },
    /** The run's steps, for the moves. @param {StepPlace[]} stepPlaces */
    setSteps(stepPlaces) {
      steps = stepPlaces;
    },
    /**
     * The step where `line` of `file` next runs (wrapping to the start), for
     * a line picked in the source; null if it never runs.
     * @param {string} file
     * @param {number} line
     */
    toLine(file, line) {
      return shown ? toLine(steps, shown.index, file, line) : null;
    },
    dispose() {
      observer?.disconnect();
      root.remove();
      shown = null;
    },
  };
}
