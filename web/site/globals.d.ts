// What the site's modules find already there when they run, in the page and
// in its Workers: names the site build defines, what the page hands its
// Workers, and what the engines have that TypeScript's libraries do not
// declare yet (page.d.ts has what only the page has). Only types: the type
// check reads this file, the build does not.

// The program Worker's script, as text, which the lesson page starts from a
// Blob (tools/bundles.mjs defines it in lesson.js).
declare const PROGRAM_WORKER_SOURCE: string;

// Which scripts carry the compiler and which of its payloads they leave in
// lessonAssets, and the scripts of the asyncify pass, loaded where the page
// has no JSPI (tools/build-compiler.mjs; tools/bundles.mjs defines it in
// editor.js).
declare const COMPILER_ASSETS: {scripts: string[]; payloads: string[]; withoutJspi: string[]};

// A payload as a page's script leaves it (tools/compiler-assets.mjs): base64
// in a string or in the comment of a function (payload.js's payloadText reads
// both), or a script's text.
type LessonAsset = string | (() => void);

// What the page's scripts leave in self.lessonAssets: the lesson's program
// and its traced build, and the compiler's payloads by name.
interface LessonAssets {
  [name: string]: LessonAsset | undefined;
  program?: string;
  programName?: string;
  tracedProgram?: string;
  tracedModel?: string;
}
declare var lessonAssets: LessonAssets | undefined;

// Put before the program Worker's script by the page (lesson.js): the
// program's payload, and on a page opened to run at once, how to start it.
declare var lessonProgram: string | undefined;
declare var lessonStart: {name: string; jspi: boolean} | undefined;

// V8's (Chromium's, Node's) limit of the frames an Error's stack holds; the
// other engines have no such property, and setting it there does nothing.
interface ErrorConstructor {
  stackTraceLimit: number;
}

// JSPI (WebAssembly JavaScript Promise Integration), where the engine has
// it: a WebAssembly import that returns a promise suspends the program until
// it settles, and `promising` makes an export that can be suspended return a
// promise.
declare namespace WebAssembly {
  class Suspending {
    constructor(fn: (...args: never[]) => unknown);
  }
  function promising(fn: Function): (...args: unknown[]) => Promise<unknown>;
}
