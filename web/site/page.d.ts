// What a lesson page's modules find already there, beside globals.d.ts: the
// scripts the page loads before its own, and the hooks its scripts leave on
// it. Not in the Workers' type check, which has no DOM (xterm.js's types
// bring the DOM's with them). Only types, for the type check.

// xterm.js, loaded as a classic script before the page's own, leaves its
// Terminal on the page.
declare const Terminal: typeof import('@xterm/xterm').Terminal;

// The lesson page's hooks, which its scripts loaded later (Edit, Trace), the
// tests and the benchmark reach it by. lesson.js makes them and says their
// shape; it exports no type for them, so they are left untyped here.
interface Window {
  lesson: any;
  lessonEditor: any;
  lessonTrace: any;
  lessonStep: any;
}
