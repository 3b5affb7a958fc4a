// Trace's timeline of objects: what trace-objects.js read from a traced run,
// as a table in the order it happened. Each row is one step of one object's
// life: made (by which constructor, on the stack, in the program's data or on
// the heap, a copy of which object, a base or a member of which) or
// destroyed (by which destructor, and why: the end of its block, its
// delete, the end of the call it was a parameter of, the end of the
// statement of a temporary, with the object it is part of, the end of the
// program), with the line of the lesson's code where it happened. A table
// in document order, so that a keyboard and a screen reader read it as the
// eye does.
import {objectsOf} from './trace-objects.js';

// How often, at most, the table is drawn again while the program runs.
const REDRAW_MS = 250;

const PLACES = {stack: 'on the stack', static: 'in the program’s data', heap: 'on the heap'};

function placeText(at, why = null, frames = true) {
  if (!frames) {
    return 'not known: this browser’s call stacks do not say';
  }
  if (!at) {
    return why === 'exit' ? 'after main returned' : why === 'constant' ? 'before main' : 'in the C++ library';
  }
  return `${at.file} line ${at.line}${at.function ? ` (${at.function})` : ''}`;
}

function madeText(object, objects) {
  if (object.constant) {
    return `made before the program started: its constructor is constexpr, and the compiler ran it; ${PLACES[object.place] ?? ''}`;
  }
  const parts = [`made by ${object.constructor ?? 'a constructor'}`];
  if (object.copyOf) {
    parts.push(`${object.copyKind === 'move' ? 'moved from' : 'a copy of'} ${objects[object.copyOf - 1].label}`);
  } else if (object.copyKind) {
    parts.push(object.copyKind === 'move' ? 'moved' : 'a copy');
  }
  if (object.partOf) {
    parts.push(`${object.partOf.as === 'base' ? 'a base' : 'a member'} of ${objects[object.partOf.id - 1].label}`);
  } else if (object.argumentOf) {
    parts.push(`a parameter of ${object.argumentOf}`);
  }
  parts.push(object.withNew ? `with new, ${PLACES.heap}` : PLACES[object.place] ?? '');
  return parts.filter(Boolean).join(', ');
}

const WHY = {
  block: 'the end of its block',
  delete: 'its delete',
  parameter: 'the end of the call it was a parameter of',
  temporary: 'a temporary, at the end of its statement',
  part: 'with the object it is part of',
  library: 'in the C++ library’s code (an element of a container?)',
  exit: 'the end of the program',
};

function destroyedText(object, objects) {
  const why = object.destroyed.why === 'part' && object.partOf ? `with ${objects[object.partOf.id - 1].label}` : WHY[object.destroyed.why];
  return `destroyed by ${object.destroyed.destructor ?? 'its destructor'}: ${why}`;
}

function cell(tag, text, attributes = {}) {
  const element = document.createElement(tag);
  element.textContent = text;
  for (const [name, value] of Object.entries(attributes)) {
    element.setAttribute(name, value);
  }
  return element;
}

// The timeline, made in `container` (trace-view.js's room for it), hidden
// until a traced run: begin(model, tables) as a traced program starts
// (model: trace-build.js's of the lesson's classes; tables: a function
// giving trace.js's traceTables of the program, read once when first
// drawn), events(message) for each batch the program's Worker sends, end()
// when it ends, off() when a run is not traced.
export function objectsTimeline(container) {
  let current = null;
  let timer = null;
  const section = document.createElement('section');
  section.id = 'objects';
  section.className = 'objects';
  section.hidden = true;
  section.setAttribute('aria-labelledby', 'objects-title');
  const heading = cell('h3', 'Objects');
  heading.id = 'objects-title';
  const about = cell('p', 'Each object of the lesson’s classes as it is made, copied and destroyed, with the line that did it.');
  const summary = cell('p', '');
  summary.className = 'objects-summary';
  const table = document.createElement('table');
  const head = document.createElement('thead');
  const headings = document.createElement('tr');
  headings.append(...['Step', 'Object', 'What happened', 'Where', 'Output'].map((text) => cell('th', text, {scope: 'col'})));
  head.append(headings);
  const body = document.createElement('tbody');
  table.append(head, body);
  section.append(heading, about, summary, table);
  container.append(section);
  const draw = () => {
    timer = null;
    if (current === null) {
      return;
    }
    if (current.model === null) {
      summary.textContent = current.lost ? 'The lesson’s classes could not be read for this run.' : 'Reading the lesson’s classes…';
      return;
    }
    current.tables = current.tables ?? current.readTables();
    const {objects, steps, dropped} = objectsOf(current.run, current.model, current.tables);
    const rows = steps.map((step, i) => {
      const object = objects[step.object - 1];
      const row = document.createElement('tr');
      const made = step.kind === 'made';
      row.append(
        cell('td', String(i + 1)),
        cell('th', `${object.label} (${object.className})`, {scope: 'row'}),
        cell('td', made ? madeText(object, objects) : destroyedText(object, objects)),
        cell('td', made ? placeText(object.madeAt, object.constant ? 'constant' : null, step.frames) : placeText(object.destroyed.at, object.destroyed.why, step.frames)),
        cell('td', step.outputLines > 0 ? `after line ${step.outputLines}` : 'before it'),
      );
      row.className = made ? 'made' : 'destroyed';
      return row;
    });
    body.replaceChildren(...rows);
    const alive = objects.filter((object) => !object.destroyed);
    const counts = [`${objects.length} ${objects.length === 1 ? 'object' : 'objects'} of the lesson’s classes`];
    if (alive.length > 0) {
      counts.push(`${current.ended ? 'never destroyed' : 'not destroyed yet'}: ${alive.map((object) => object.label).join(', ')}`);
    }
    if (dropped > 0) {
      counts.push(`the first ${current.run.events.length} events are shown: ${dropped} more were not kept`);
    }
    summary.textContent = `${counts.join('; ')}.`;
  };
  const later = () => {
    timer ??= setTimeout(draw, REDRAW_MS);
  };
  return {
    // `model` may still be on its way (a Promise): an edit's is read from
    // the compiler's syntax tree while the program runs.
    begin(model, tables) {
      clearTimeout(timer);
      timer = null;
      const run = {model: null, lost: false, readTables: tables, tables: null, run: {events: [], dropped: 0}, ended: false};
      current = run;
      body.replaceChildren();
      summary.textContent = 'The program runs…';
      section.hidden = false;
      run.ready = Promise.resolve(model).then((found) => {
        if (current === run) {
          run.model = found;
          run.lost = found === null;
          if (run.ended || run.lost) {
            draw();
          } else if (run.run.events.length > 0) {
            later();
          }
        }
      });
    },
    // Resolves once the run's model is in (the benchmark waits for it).
    ready: () => current?.ready ?? Promise.resolve(),
    events({events, dropped, again}) {
      if (current === null) {
        return;
      }
      if (again) {
        current.run.events = [];
      }
      current.run.events.push(...events);
      current.run.dropped = dropped;
      later();
    },
    end() {
      if (current !== null) {
        current.ended = true;
        clearTimeout(timer);
        draw();
      }
    },
    off() {
      clearTimeout(timer);
      timer = null;
      current = null;
      section.hidden = true;
    },
  };
}
