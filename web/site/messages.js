// @ts-check
// What the page and its Workers say to each other, written once: the
// program's Worker (program-worker.js, one for each run), the compiler's
// (compiler-worker.js, one while the page lives), and the trees' Worker
// that reads a traced build's syntax trees beside the compiler (the same
// script, one for each such build). Types only, for the JSDoc
// of the modules that send and take them; nothing here runs.

// ---- common ------------------------------------------------------------------

/**
 * What unsubscribes a listener, or takes back what was added.
 * @typedef {{dispose: () => void}} Disposable
 */

/**
 * A line table of a module (lines.js's lineTable): where in the learner's
 * code each of its offsets is.
 * @typedef {ReturnType<typeof import('./lines.js').lineTable>} LineTable
 */

// ---- the page and the program's Worker -----------------------------------------

/**
 * Runs the program: `module` null is the lesson's own, which the Worker was
 * made with; `lines` its line table, or null; `jspi` whether the page has
 * JSPI (and so the Worker); `trace`, for a traced build, how many writes to
 * give their stacks (trace.js); `step`, for a stepping build, its plan
 * (step-build.js), for the Worker to record its steps; `repeat`, how many
 * times more to run it once it has exited, quietly, each with the calendar
 * clock a second later than the one before and the same answers (Check's
 * draws of a random number), its outputs said in ProgramRepeated.
 * @typedef {{type: 'start', module: WebAssembly.Module | null, lines: LineTable | null, name: string, jspi: boolean, trace: number, step?: import('./step-build.js').StepPlan | null, repeat?: number}} ProgramStart
 */
/**
 * One line typed (its bytes, '\n' included); none at the end of input.
 * `at`: when it was given, in ms since the epoch (performance.timeOrigin +
 * performance.now()).
 * @typedef {{type: 'input', bytes: Uint8Array, at?: number}} ProgramInput
 */
/** @typedef {{type: 'key', byte: number, at?: number}} ProgramKey */
/**
 * An output is on the terminal: the program, which waits when too much is
 * on its way, may go on.
 * @typedef {{type: 'shown'}} ProgramShown
 */
/**
 * The run stopped at a wait: run the program again now, as after its end.
 * @typedef {{type: 'again'}} ProgramAgain
 */
/**
 * The program made able to wait in the middle of a call (the asyncify
 * pass), for a run without JSPI to go on in instead of running again from
 * its start at each wait; null: there is none to be had.
 * @typedef {{type: 'resume', module: WebAssembly.Module | null}} ProgramResume
 */
/** @typedef {ProgramStart | ProgramInput | ProgramKey | ProgramShown | ProgramAgain | ProgramResume} PageToProgram */

/**
 * One write of the program. `frames`, for a traced write, its stack (the
 * compact form of trace.js; '' where the engine gives no offsets); none
 * for a write past those asked for, or of a build not traced.
 * @typedef {{type: 'output', bytes: Uint8Array, frames?: string}} ProgramOutput
 */
/** @typedef {{type: 'read'}} ProgramRead */
/**
 * Run again from its start (no JSPI), the program has caught up with the
 * run before, after `milliseconds` of doing its work once more; `output`:
 * that run had ended at a write far ahead of the terminal, not at a wait.
 * @typedef {{type: 'caught-up', milliseconds: number, output: boolean}} ProgramCaughtUp
 */
/** @typedef {{type: 'key'}} ProgramKeyWait */
/**
 * A run without JSPI has come to its first wait: it asks for the program
 * able to wait (ProgramResume), once.
 * @typedef {{type: 'resumable'}} ProgramResumable
 */
/**
 * A traced build's objects' events (recorded by trace-run.js, read by trace-objects.js), before each output
 * and at the end; a run again from its start (an engine without JSPI) sends
 * only those the run before had not.
 * @typedef {{type: 'objects', events: object[], dropped: number}} ProgramObjects
 */
/**
 * A stepping build's log since the last (step-record.js's words and the
 * bytes they point into), before each output, at each wait and at the end;
 * `again`: the run starts over, forget the log so far.
 * @typedef {{type: 'steps', words: Int32Array, bytes: Uint8Array, again: boolean}} ProgramSteps
 */
/** @typedef {{type: 'exit', status: number}} ProgramExit */
/**
 * The program stopped without an exit: `reason` as wasi-host.js's runProgram
 * says it ('memory', 'stack', 'engine-stack', 'fault', 'abort',
 * 'pure-virtual', 'replay', 'trap'); file and line in the learner's code,
 * where known; `depth`, for the engine's stack, how many calls deep ("about
 * 12,000" where it is reckoned from the stack's size).
 * @typedef {{type: 'trap', reason: string, message: string, file?: string, line?: number, depth?: string, called?: CalledAt}} ProgramTrap
 */
/**
 * The lesson's own program could not be made (its script missing, or
 * damaged).
 * @typedef {{type: 'failed', message: string}} ProgramFailed
 */
/**
 * Where the program run again with other bytes in the memory it had not
 * written wrote something else: the first line of its output that differs
 * (line 0: the output was the same, the end not), as the run shown wrote
 * it and as the run again did (null: it wrote no such line).
 * @typedef {{line: number, first: string | null, again: string | null}} AgainDiffers
 */
/**
 * What the run again found (null: the same output); `deleted`, a number
 * in the output that memory filled by a delete reads as (null: none).
 * @typedef {{type: 'again', differs: AgainDiffers | null, deleted?: string | null}} ProgramRanAgain
 */
/**
 * The outputs of the runs a start's `repeat` asked for, in order (a run
 * that did not exit is left out).
 * @typedef {{type: 'repeated', outputs: Uint8Array[]}} ProgramRepeated
 */
/**
 * Where a trap's place (file, line) is in another file than the learner's
 * code that called into it (a header's function called from main.cpp): the
 * function called from there ('' where its name is not known), and the line
 * of that call.
 * @typedef {{function: string, file: string, line: number}} CalledAt
 */
/** @typedef {ProgramOutput | ProgramRead | ProgramKeyWait | ProgramObjects | ProgramSteps | ProgramExit | ProgramTrap | ProgramFailed | ProgramRanAgain | ProgramCaughtUp | ProgramResumable | ProgramRepeated} ProgramToPage */

// ---- the page and the compiler's Worker ----------------------------------------

/**
 * The compiler's payloads (gzip; their buffers transferred): its modules,
 * its file system, the console layer.
 * @typedef {{type: 'load', assets: Record<string, Uint8Array>}} CompilerLoad
 */
/**
 * Builds `files` ({name: text}, the editable files); `traced`: Trace's
 * traced build (toolchain.js's tracedCompile); `stepped`: Step's
 * (step-build.js); `facts`: its syntax trees read for what a Check asks of
 * the code, even where it has no class of the lesson's (without `traced`,
 * beside Run's own build, and told as a traced build's model is).
 * A traced build, or one with `facts`, takes the trees' Worker given last (CompilerTreesWorker),
 * where there is one, to read its syntax trees while it is made (`trees`,
 * set by the compiler's Worker as the message comes).
 * `warm`, for a build of Run's: a Check here makes a traced build, whose
 * quick look at the classes (trace-classes.js) is then taken once of these
 * files after this build, while the program runs, so that its code is
 * ready (the engine's compiled) when the Check comes.
 * @typedef {{type: 'build', id: number, files: Record<string, string>, traced: boolean, stepped?: boolean, facts?: boolean, warm?: boolean, trees?: MessagePort}} CompilerBuild
 */
/**
 * The trees' Worker of build `id` failed (its script did not run): the
 * compiler reads the trees itself.
 * @typedef {{type: 'trees-lost', id: number}} CompilerTreesLost
 */
/**
 * To the same script started as a trees' Worker: `port`, its end of the
 * channel to the compiler's Worker; `modules`, the compiler's (from its
 * CompilerReady).
 * @typedef {{type: 'trees', port: MessagePort, modules: Record<string, WebAssembly.Module>}} CompilerTrees
 */
/**
 * A trees' Worker for the next traced build: `port`, the compiler's end of
 * the channel to it, over which the compiler gives it its kit at once
 * (CompilerToTrees).
 * @typedef {{type: 'trees-worker', port: MessagePort}} CompilerTreesWorker
 */
/** @typedef {CompilerLoad | CompilerBuild | CompilerTreesLost | CompilerTrees | CompilerTreesWorker} PageToCompiler */

// ---- the compiler's Worker and a trees' Worker ---------------------------------

/**
 * What the trees' Worker reads the syntax trees with: `kit`, the files cc1
 * reads of the compiler's and the console layer's, packed in one buffer
 * (payload.js's packFiles; its buffer transferred), given as the Worker
 * waits for its build; then `read`, the learner's `files`, whose trees it
 * reads (trace-build.js's readTrees).
 * @typedef {{type: 'kit', kit: Uint8Array} | {type: 'read', files: Record<string, string>}} CompilerToTrees
 */
/**
 * `heard`: the trees' Worker is at work (as it starts, and as the syntax
 * tree comes); `trees`: its answer, the model that readTrees made (null,
 * and why, where it failed).
 * @typedef {{type: 'heard'} | {type: 'trees', model: object | null, error?: string}} TreesToCompiler
 */

/**
 * The compiler is loaded: `modules`, its WebAssembly.Modules, compiled,
 * which the page hands to each trees' Worker (CompilerTrees).
 * @typedef {{type: 'ready', modules: Record<string, WebAssembly.Module> | null}} CompilerReady
 */
/**
 * The program built: its module's bytes, its line table, all the tools
 * said (warnings). On the page, a traced build's answer gets `model`, the
 * promise of the model that follows it (CompilerModel).
 * @typedef {{type: 'built', id: number, wasm: Uint8Array, lines: LineTable | null, messages: string, traced: boolean, model?: Promise<object | null>, step?: {plan: import('./step-build.js').StepPlan, debug: import('./step-build.js').StepDebug} | null}} CompilerBuilt
 */
/**
 * After a traced build, what Trace's timeline reads of the lesson's classes
 * (trace-build.js), read while the program already runs; null where a
 * newer build came first.
 * @typedef {{type: 'model', id: number, model: object | null}} CompilerModel
 */
/**
 * The compiler or the linker refused the code: `messages`, all they said.
 * @typedef {{type: 'failed', id: number, messages: string}} CompilerFailed
 */
/**
 * The compiler could not run (or, without `id`, could not load).
 * @typedef {{type: 'crashed', id?: number, message: string, messages?: string}} CompilerCrashed
 */
/** @typedef {CompilerReady | CompilerBuilt | CompilerModel | CompilerFailed | CompilerCrashed} CompilerToPage */

// ---- the page and the asyncify pass's Worker -------------------------------------

/**
 * Binaryen's text (gzip; its buffer transferred), to load at once.
 * @typedef {{type: 'load', binaryen: Uint8Array}} PassLoad
 */
/**
 * Makes a plain build (its bytes and line table) able to wait in the middle
 * of a call: the asyncify pass, with the places stack of where-build.js.
 * @typedef {{type: 'asyncify', wasm: Uint8Array, lines: LineTable}} PassAsyncify
 */
/** @typedef {PassLoad | PassAsyncify} PageToPass */
/**
 * The answer to PassAsyncify: the module's bytes, or null and why not.
 * @typedef {{type: 'asyncified', wasm: Uint8Array | null, message?: string}} PassToPage
 */

// ---- a run, as the page's parts share it -----------------------------------------

/**
 * How a run ended. `stopped`: by Stop ('stop'), by Ctrl-C ('ctrl-c'), or
 * without a word because Run started another ('replaced'); `abandoned`:
 * nothing ran, and whoever built the program said why (the compiler
 * refused it, was stopped, or crashed).
 * @typedef {{status: number}
 *   | {trap: string, message: string, file?: string, line?: number, depth?: string, called?: CalledAt}
 *   | {failed: string}
 *   | {stopped: 'stop' | 'ctrl-c' | 'replaced'}
 *   | {abandoned: 'refused' | 'stopped' | 'crashed'}} End
 */

/**
 * A traced build of a program, as Trace reads it: its bytes (for their
 * line tables and names; `lines`, its line table where it was read
 * already), the sources it was built from, whether the
 * editor built it, and what its build read of the lesson's classes (a
 * promise where it comes later).
 * @typedef {{bytes: Uint8Array, lines?: LineTable | null, files: Map<string, string>, edited: boolean, model: object | Promise<object | null> | null}} TracedBuild
 */

/**
 * A stepping build, as Step reads it: its probes (the plan the Worker
 * records by), its debug information, the sources it was built from, and
 * whether the editor built it (step-build.js).
 * @typedef {{plan: import('./step-build.js').StepPlan, debug: import('./step-build.js').StepDebug, files: Map<string, string>, edited: boolean}} SteppingBuild
 */

/**
 * A program to run: its module, and its line table where it has one; for
 * a traced build, `traced`; for a stepping build, `stepped`; for a build
 * of the learner's code, `warnings`, what the compiler warned of (in the
 * order it said them), which the status tells with the run's end;
 * `resumable`, where the page has no JSPI, what makes the same program able
 * to wait in the middle of a call (null where its run has ended first; an
 * error where it could not be made), asked for as the run begins, and given
 * to it at its first wait; `repeat`, as ProgramStart's; `facts`, for a
 * build that is not traced, the model of its syntax trees that follows it
 * (a Check's facts of the code).
 * @typedef {{module: WebAssembly.Module, lines: LineTable | null, traced?: TracedBuild, facts?: Promise<object | null> | null, stepped?: SteppingBuild, warnings?: Diagnostic[], resumable?: () => Promise<WebAssembly.Module | null>, repeat?: number}} Program
 */

/**
 * What a build of the learner's code came to (the editor's build).
 * @typedef {{kind: 'built', program: Program}
 *   | {kind: 'refused', diagnostics: Diagnostic[], messages: string, sources: Record<string, string>}
 *   | {kind: 'stopped'}
 *   | {kind: 'crashed', message: string}} BuildOutcome
 */

/**
 * One message of the compiler, at its place (toolchain.js's
 * parseDiagnostics).
 * @typedef {{file: string, line: number, column: number, severity: string, message: string}} Diagnostic
 */

/**
 * What a Run asks for: `traced`, a traced build (a feature wants it);
 * `stepped`, a stepping build (Step's).
 * @typedef {{traced: boolean, stepped?: boolean}} RunRequest
 */

/**
 * Makes the program of a run, once the run is there (its Worker starting
 * meanwhile).
 * @typedef {(run: import('./run.js').ProgramRun, request: RunRequest) => Promise<BuildOutcome>} ProgramMaker
 */

/**
 * What a feature adds to each Run (lesson.js's addRunHooks): whether it
 * wants a traced build; the program to run instead of the lesson's own (a
 * maker, or undefined to leave it to the others); and, as a program starts,
 * what more its Worker is to do (`trace`: how many writes to give their
 * stacks), the feature subscribing to the run meanwhile; `unmade`, that
 * the run's program was not made (the compiler refused the code, or failed,
 * or was stopped), so nothing ran. `begun`: each Run as it begins, before
 * its program is made (which may never be).
 * @typedef {{
 *   traced?: () => boolean,
 *   begun?: (run: import('./run.js').ProgramRun) => void,
 *   program?: (request: RunRequest) => ProgramMaker | undefined,
 *   stepped?: () => boolean,
 *   starting?: (run: import('./run.js').ProgramRun, program: Program | null) => {trace?: number, step?: import('./step-build.js').StepPlan} | undefined,
 *   unmade?: (run: import('./run.js').ProgramRun, outcome: BuildOutcome) => void,
 * }} RunHooks
 */

export {};
