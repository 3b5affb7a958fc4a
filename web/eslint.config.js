// The linter of web/ (`npm run lint`): ESLint's recommended rules, with the
// globals of where each part runs, and one rule of this project's own: each
// module of the site, its build, its benchmark and its tests starts with
// `// @ts-check`, so that the type check (`npm run typecheck`,
// tsconfig.base.json) reads it.
import js from '@eslint/js';
import globals from 'globals';

// The page's Workers, and what only they import.
const WORKERS = ['site/program-worker.js', 'site/compiler-worker.js', 'site/asyncify-worker.js', 'site/fetch-shim.js'];

// `// @ts-check` as a module's first line.
const tsCheck = {
  meta: {
    type: 'problem',
    docs: {description: 'a module starts with // @ts-check, for the type check to read it'},
    schema: [],
  },
  create(context) {
    return {
      Program(node) {
        const first = context.sourceCode.getAllComments()[0];
        if (first?.type !== 'Line' || first.value.trim() !== '@ts-check' || first.loc.start.line !== 1) {
          context.report({node, loc: {line: 1, column: 0}, message: 'The module does not start with // @ts-check: the type check would not read it.'});
        }
      },
    };
  },
};

export default [
  js.configs.recommended,
  {
    files: ['site/**/*.js'],
    ignores: WORKERS,
    languageOptions: {
      globals: {
        ...globals.browser,
        // xterm.js, loaded as a script of its own before the page's
        Terminal: 'readonly',
      },
    },
  },
  {
    files: WORKERS,
    languageOptions: {globals: {...globals.worker}},
  },
  {
    // The build, the benchmark and the tests run in Node; the functions they
    // hand to a page (puppeteer's page.evaluate) run in the page.
    files: ['tools/**/*.mjs', 'bench/**/*.mjs', 'tests/**/*.mjs'],
    languageOptions: {globals: {...globals.node, ...globals.browser}},
  },
  {
    files: ['site/**/*.js', 'tools/**/*.mjs', 'bench/**/*.mjs', 'tests/**/*.mjs'],
    plugins: {lessons: {rules: {'ts-check': tsCheck}}},
    rules: {'lessons/ts-check': 'error'},
  },
];
