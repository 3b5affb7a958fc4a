// @ts-check
// The learner's edits of a lesson, kept in this browser (localStorage, one
// entry per lesson: {file name: text}) until Reset. The editor keeps them;
// the page itself reads them on load, to say that an edit is kept before the
// editor is open.

const storageKey = (/** @type {string} */ name) => `lessons.edit.${name}`;

/**
 * The edits kept for the lesson `name` ({} when none, or no storage).
 * @param {string} name
 * @returns {Record<string, string>}
 */
export function readStored(name) {
  try {
    return JSON.parse(localStorage.getItem(storageKey(name)) ?? 'null') ?? {};
  } catch {
    return {};
  }
}

/**
 * Keeps `edits` for the lesson `name` (none: the entry goes).
 * @param {string} name
 * @param {Record<string, string>} edits
 */
export function writeStored(name, edits) {
  try {
    if (Object.keys(edits).length === 0) {
      localStorage.removeItem(storageKey(name));
    } else {
      localStorage.setItem(storageKey(name), JSON.stringify(edits));
    }
  } catch {
    // no storage: the edit lasts as long as the page
  }
}

/**
 * The names of the lesson's editable files whose kept text differs from
 * their own.
 * @param {string} name
 * @param {{name: string, text: string, editable: boolean}[]} files
 * @returns {string[]}
 */
export function keptEdits(name, files) {
  const stored = readStored(name);
  return files.filter((file) => file.editable && typeof stored[file.name] === 'string' && stored[file.name] !== file.text).map((file) => file.name);
}
