// What the tests leave on a lesson page, beside the hooks its own scripts
// leave there (site/page.d.ts): the functions they hand to the page
// (puppeteer's page.evaluate) record into these, and read them back. Only
// types, for the type check (tsconfig.node.json).
interface Window {
  // axe-core, added by browser.mjs's axeViolations.
  axe: typeof import('axe-core');
  // What the status said, in order (edit.test.mjs).
  statusTexts: string[];
  // When Escape was first pressed, and when the compiler was ready
  // (status.test.mjs): performance.now()'s.
  escapedAt?: number;
  readyAt?: number;
  // What the page put on the clipboard (terminal.test.mjs).
  copied: string[];
  // What the program wrote, one character a byte (trace.test.mjs).
  recordedOutput: string;
  // Step's page of hand-made steps (tests/fixtures/step-view.html): the
  // steps each view was asked to move to, whether it has drawn, its views
  // and its states.
  fixture?: {moved: number[]; ready: boolean; views: Record<string, any>; [state: string]: any};
  // The errors a WebKit page raised since it loaded (webdriver.mjs).
  __pageErrors?: string[];
  // Whether the compiler's next build is answered as a crash
  // (tasks-page.test.mjs).
  crashNextBuild?: boolean;
  // How the page's trees' Workers are made to fail, and how many were
  // (tasks-page.test.mjs).
  treesFault?: 'fails' | 'silent' | null;
  treesWithheld?: number;
}
