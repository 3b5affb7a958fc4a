// @ts-check
// C++ source as HTML, each token in a span of @lezer/highlight's tok-*
// classes (tok-keyword, tok-number, tok-comment, ...) over the @lezer/cpp
// parser: the same classes an editor built on Lezer gives, so one stylesheet,
// site.css, colours both.
import {parser} from '@lezer/cpp';
import {classHighlighter, highlightCode} from '@lezer/highlight';

function escape(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function highlightCpp(source) {
  let html = '';
  highlightCode(
    source,
    parser.parse(source),
    classHighlighter,
    (text, classes) => {
      html += classes ? `<span class="${classes}">${escape(text)}</span>` : escape(text);
    },
    () => {
      html += '\n';
    },
  );
  return html;
}
