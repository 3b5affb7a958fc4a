// @ts-check
// Trace's timeline of objects: what trace-objects.js read from a traced run,
// as a table in the order it happened (its rows' texts: trace-objects.js's
// objectRows). Each row is one step of one object's life: made (by which constructor, on the stack, in the program's data or on
// the heap, a copy of which object, a base or a member of which) or
// destroyed (by which destructor, and why: the end of its block, as its
// function returns or before, its delete, the end of the call it was a parameter of, the end of the
// statement of a temporary, with the object it is part of, the end of the
// program), with the line of the lesson's code where it happened. A table
// in document order, so that a keyboard and a screen reader read it as the
// eye does.
import {objectRows, objectsOf, objectsSummary} from './trace-objects.js';

// How often, at most, the table is drawn again while the program runs.
const REDRAW_MS = 250;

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
    const found = objectsOf(current.run, current.model, current.tables);
    const rows = objectRows(found).map((texts) => {
      const row = document.createElement('tr');
      row.append(cell('td', texts.step), cell('th', texts.object, {scope: 'row'}), cell('td', texts.happened), cell('td', texts.where), cell('td', texts.output));
      row.className = texts.kind;
      return row;
    });
    body.replaceChildren(...rows);
    // The objects' events kept: a return's mark is none (trace-run.js).
    const kept = current.run.events.filter((event) => event.kind !== 'returning').length;
    summary.textContent = objectsSummary(found, {ended: current.ended, stopped: current.stopped, kept});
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
      const run = {model: null, lost: false, readTables: tables, tables: null, run: {events: [], dropped: 0}, ended: false, stopped: false};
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
    events({events, dropped}) {
      if (current === null) {
        return;
      }
      current.run.events.push(...events);
      current.run.dropped = dropped;
      later();
    },
    end({stopped = false} = {}) {
      if (current !== null) {
        current.ended = true;
        current.stopped = stopped;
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
