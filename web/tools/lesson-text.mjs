// @ts-check
// A lesson's text (its README.md below the idea) as HTML, with what a reader
// with a keyboard or a screen reader needs besides the words:
//
// - Every code block is a focusable region with a name, so it can be scrolled
//   sideways from the keyboard when it is wider than the page.
// - Turkish carries lang="tr", by one simple rule. A lesson's glossary (the
//   table headed "In the program | In English") translates the program's
//   Turkish names and texts, so the first cell of each of its rows is Turkish.
//   The program's output is Turkish when its sample shows one of the texts the
//   glossary translates (a quoted entry, "Alan1"): then the sample's output
//   lines, below the command line, are Turkish. A program that writes English
//   has nothing to translate and no glossary.
// - A link to another lesson's README (`../../SUBSYSTEM/NAME/README.md`,
//   perhaps with `#a-heading`), as a repository browser follows it, leads to
//   that lesson's page and its heading; each heading of a lesson's text has
//   the anchor a repository browser gives it, `text-` before it on the page
//   (where the page's own parts have ids of their own).
import {Marked} from 'marked';

const GLOSSARY_HEADING = 'In the program';

// A heading's anchor as a repository browser makes it: its words in small
// letters, spaces as dashes, other punctuation left out.
export function anchorOf(text) {
  return text
    .toLowerCase()
    .replace(/ /g, '-')
    .replace(/[^\p{L}\p{N}_-]/gu, '')
    .replace(/^-+/, '');
}

// A link to a lesson's README, as its page's address: NAME.html#text-HEADING.
const LESSON_LINK = /^(?:\.\.\/)+(?:[a-z_]+\/)?([a-z0-9_]+)\/README\.md(?:#(.+))?$/;

function escape(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The glossary's rows' first cells, as written ("`Alan`, \"Alan1\"").
function glossaryEntries(markdown) {
  const rows = markdown.split('\n').filter((line) => line.startsWith('|'));
  const at = rows.findIndex((row) => row.split('|')[1]?.trim() === GLOSSARY_HEADING);
  if (at < 0) {
    return [];
  }
  return rows.slice(at + 2).map((row) => row.split('|')[1].trim());
}

// The sample's output: the lines of the console block below its command.
function sampleOutput(markdown) {
  const block = markdown.match(/^```console\n[^\n]*\n([\s\S]*?)^```$/m);
  return block ? block[1] : '';
}

// Whether the program writes Turkish, by the rule above.
export function writesTurkish(markdown) {
  const output = sampleOutput(markdown);
  return glossaryEntries(markdown)
    .flatMap((entry) => [...entry.matchAll(/"([^"]+)"/g)].map((quoted) => quoted[1]))
    .some((text) => output.includes(text));
}

// A cell of a table, which may say the language of its text.
/** @typedef {import('marked').Tokens.TableCell & {lang?: string}} Cell */

export function lessonHtml(markdown) {
  const marked = new Marked();
  marked.use({
    renderer: {
      code({text, lang}) {
        if (lang === 'console') {
          // The sample run is on the page once, folded under the terminal in
          // the terminal's form: shown here, it would give the output away.
          return '<p class="sample-note">A sample run is folded under the terminal: predict the output, then show it.</p>\n';
        }
        return `<pre tabindex="0" role="region" aria-label="Code"><code>${escape(text)}</code></pre>\n`;
      },
      table(token) {
        if (token.header[0]?.text === GLOSSARY_HEADING) {
          for (const row of token.rows) {
            /** @type {Cell} */ (row[0]).lang = 'tr';
          }
        }
        return false; // marked's own table, with the cells below
      },
      heading({tokens, depth, text}) {
        return `<h${depth} id="text-${anchorOf(text)}">${this.parser.parseInline(tokens)}</h${depth}>\n`;
      },
      link({href, tokens}) {
        const lesson = href.match(LESSON_LINK);
        const target = lesson ? `${lesson[1]}.html${lesson[2] ? `#text-${lesson[2]}` : ''}` : href.startsWith('#') ? `#text-${href.slice(1)}` : href;
        return `<a href="${escape(target)}">${this.parser.parseInline(tokens)}</a>`;
      },
      /** @param {Cell} cell */
      tablecell(cell) {
        const tag = cell.header ? 'th' : 'td';
        const lang = cell.lang ? ` lang="${cell.lang}"` : '';
        return `<${tag}${lang}>${this.parser.parseInline(cell.tokens)}</${tag}>\n`;
      },
    },
  });
  return marked.parse(markdown);
}
