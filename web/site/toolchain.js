// @ts-check
// How a lesson's sources become a program: Clang's compiler (cc1) and the
// linker (wasm-ld), both from the npm package @yowasp/clang, for WebAssembly
// with WASI. The same command lines build the lessons' own programs when the
// site is made (Node.js) and a learner's edited lesson in the page (the
// compiler's Worker), so the same source gives the same program both ways.

// The layout of the compiler's file system: the lesson's files and the
// console layer's headers at the root, beside the folders below; the
// compiler's own headers and libraries in /usr.
const PCH_HEADER = 'pch/iostream.h';
const PCH = 'pch/iostream.pch';
const PCH_OBJECT = 'obj/pch-iostream.o';
const CONSOLE_HEADERS = ['console/getch.h', 'console/streams.h', 'console/system/__assertion_handler', 'console/system/time.h'];
const CONSOLE_SOURCES = ['console/startup.cpp', 'console/streams.cpp', 'console/getch_wasi.cpp', 'console/checks_wasi.cpp', 'console/clock_wasi.cpp'];
const CONSOLE_OBJECTS = CONSOLE_SOURCES.map((source) => objectOf(source));
// What only a traced build (the page's Trace) links: standard output without
// a buffer (console/unbuffered_wasi.cpp); and what it includes: the header of
// the tracker of its objects (TRACE_OBJECTS_HEADER, below).
const TRACED_SOURCES = ['console/unbuffered_wasi.cpp'];
const TRACED_OBJECTS = TRACED_SOURCES.map((source) => objectOf(source));

// What the driver (clang++ -###) runs for wasm32-wasip1, written out, so
// that each compile is one run of cc1: C++17, no exceptions (this libc++
// has none), <csignal>'s emulation, the process clocks (clock(), from the
// console layer: console/clock_wasi.cpp), the project's warnings; and the
// C++ library's hardened mode, whose checks of an index given to a
// container stop the program in the console layer's words (its own
// assertion handler, found first: console/system).
const COMPILER = [
  'clang++', '-cc1',
  '-triple', 'wasm32-unknown-wasip1',
  '-emit-obj',
  '-disable-free',
  '-clear-ast-before-backend',
  '-mrelocation-model', 'static',
  '-mframe-pointer=none',
  '-ffp-contract=on',
  '-fno-rounding-math',
  '-mconstructor-aliases',
  '-target-cpu', 'generic',
  '-fvisibility=hidden',
  '-fdebug-compilation-dir=/',
  '-resource-dir', '/usr',
  '-isysroot', '/usr',
  '-internal-isystem', 'console/system',
  '-internal-isystem', '/usr/include/wasm32-wasip1/c++/v1',
  '-internal-isystem', '/usr/include/c++/v1',
  '-internal-isystem', '/usr/include',
  '-internal-isystem', '/usr/include/wasm32-wasip1',
  '-D', '_WASI_EMULATED_SIGNAL',
  '-D', '_WASI_EMULATED_PROCESS_CLOCKS',
  '-D', '_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_FAST',
  '-I', '.',
  '-std=c++17',
  '-Wall', '-Wextra', '-Wpedantic',
  '-fdeprecated-macro',
  '-ferror-limit', '19',
  '-fgnuc-version=4.2.1',
  '-fskip-odr-check-in-gmf',
  '-fno-pch-timestamp',
];

// The lessons are compiled without optimisation (the quickest compile);
// the console layer, which a learner does not edit, with it.
const LESSON_OPTIMIZATION = '-O0';
const CONSOLE_OPTIMIZATION = '-Oz';

// The checks a lesson is compiled with: a null pointer used, an index out of
// an array's bounds, a division by zero, signed arithmetic that overflows,
// a shift too wide or negative, a floating-point value too large for the
// integer it is converted to, and a function that should return a value
// reaching its end without one stop the program, through the
// console layer's handlers (console/checks_wasi.cpp), which say where. The
// C++ library's headers are left out (CHECKS_IGNORED): checking the
// templates they instantiate would add 8% to every program (gzip), and a
// learner's fault shows in their own code.
const CHECKS_IGNORED = 'console/checks.ignore';
const CHECKS_IGNORED_TEXT = 'src:/usr/*\n';
const CHECKS = ['-fsanitize=null,array-bounds,integer-divide-by-zero,signed-integer-overflow,shift-base,shift-exponent,float-cast-overflow,return', `-fsanitize-ignorelist=${CHECKS_IGNORED}`];

// An edited program's line tables, for the page to say on which line a
// fault happened (the lessons' own programs have none: they do not fault).
const LINE_TABLES = ['-debug-info-kind=line-tables-only', '-dwarf-version=4'];

// A traced build (the page's Trace, for the lesson's own program and for an
// edited one): line tables as above, kept with the functions' names when
// linked, standard output unbuffered (TRACED_OBJECTS), and no asyncify pass
// (it would leave the line tables stale): it waits with JSPI, or is run again
// from its start at each wait (wasi-host.js). Run's program is not changed.
function tracedCompile() {
  return [...LINE_TABLES, '-debugger-tuning=gdb'];
}

function tracedLink() {
  return TRACED_OBJECTS;
}

// Step's build (step-build.js): full debug information, which it reads for
// every variable's place and type, and the object that declares the import
// its probes call (console/step_wasi.cpp). Its standard output is
// unbuffered too, so that each step's output is on the terminal at that
// step. Like a traced build it has no asyncify pass.
const STEPPED_SOURCES = ['console/step_wasi.cpp'];
const STEPPED_OBJECTS = STEPPED_SOURCES.map((source) => objectOf(source));
const FULL_DEBUG = ['-debug-info-kind=standalone', '-dwarf-version=4', '-debugger-tuning=gdb'];

// What the driver links, and: <csignal>'s emulation, long double for the
// console's exponent facet, a stack of 8 MiB as a console's (placed first:
// an overflow traps instead of overwriting data), its stack pointer
// exported (for the page to tell an overflow from another trap) and at most
// 3 GiB of memory (MEMORY_LIMIT: below the poison that the console layer
// fills deleted blocks with, 0xDEDEDEDE, so that a pointer read from one
// never points into memory); and the C library's clock readings sent to the
// console layer's clock, which takes no precision (console/clock_wasi.cpp).
// Everything but the code is stripped, except from an edited program, which
// keeps its line tables (and its functions' names).
const STACK_SIZE = 8 << 20;
const MEMORY_LIMIT = 3 * 2 ** 30;
const LINKER = [
  'wasm-ld',
  '-m', 'wasm32',
  '-L/usr/lib/wasm32-unknown-wasip1',
  '-L/usr/lib/wasm32-wasip1',
  '--stack-first',
  '-z', `stack-size=${STACK_SIZE}`,
  `--max-memory=${MEMORY_LIMIT}`,
  '--export=__stack_pointer',
  '--wrap=__wasi_clock_time_get',
];
const LIBRARIES = [
  '-lwasi-emulated-signal',
  '-lwasi-emulated-process-clocks',
  '-lc-printscan-long-double',
  '-lc++',
  '-lc++abi',
  '-lc',
  '/usr/lib/wasm32-unknown-wasip1/libclang_rt.builtins.a',
];

// The imports at which a program waits for the page, and so is suspended:
// a line of input, a key, room for more output.
const SUSPENDING_IMPORTS = [
  'wasi_snapshot_preview1.fd_read',
  'wasi_snapshot_preview1.fd_write',
  'wasi_snapshot_preview1.poll_oneoff',
  'console.read_key',
];

function objectOf(source) {
  return 'obj/' + source.replace(/\//g, '-').replace(/\.cpp$/, '.o');
}

// `traced`: Trace's build (tracedCompile), with the header of the tracker
// of its objects included before the file (trace-build.js), and without
// the warning that the tracker's [[no_unique_address]] is C++20's (the
// learner never sees that member).
function compileCommand(source, {optimization = LESSON_OPTIMIZATION, pch = false, lines = false, traced = false, stepped = false} = {}) {
  return [
    ...COMPILER,
    optimization,
    ...(optimization === LESSON_OPTIMIZATION ? CHECKS : []),
    ...(stepped ? FULL_DEBUG : traced ? tracedCompile() : lines ? LINE_TABLES : []),
    '-main-file-name', source.split('/').pop(),
    ...(pch ? ['-include-pch', PCH] : []),
    ...(traced ? TRACED : []),
    '-o', objectOf(source),
    '-x', 'c++',
    source,
  ];
}

// Trace's objects: the header of the tracker that the traced build adds to
// each of the lesson's classes (trace-build.js), read from console/ with the
// console layer's headers, and carried with them to the compiler's Worker.
const TRACE_OBJECTS_HEADER = 'console/trace_objects.h';
const TRACED_HEADERS = [TRACE_OBJECTS_HEADER];
const TRACED = ['-include', TRACE_OBJECTS_HEADER, '-Wno-c++20-attribute-extensions'];

// The syntax tree of a lesson's source, as JSON on the standard output, for
// Trace to find the lesson's classes in (with the precompiled header, the
// library's declarations are not in it). `preamble`: with the file's own
// preamble precompiled (preambleCommand) in place of the precompiled header.
function astDumpCommand(source, {pch = false, preamble = false} = {}) {
  const command = compileCommand(source, {pch: pch && !preamble}).map((argument) => (argument === '-emit-obj' ? '-ast-dump=json' : argument));
  const output = command.indexOf('-o');
  command.splice(output, 2, ...(preamble ? ['-include-pch', PREAMBLE_PCH] : []));
  return command;
}

// A file's preamble: the lines at its top that include the C++ library's
// headers or the console layer's, with nothing before them but blank lines,
// comments and using-directives or using-declarations (using namespace
// std; before an #include), up to the last of those includes. A syntax tree holds every declaration the file reads, its
// headers' too, unless they come from a precompiled header: <random> alone
// is some 40 MB of JSON, which takes seconds to write and read, where the
// learner's code is 0.1 MB. So a tree is made with the preamble precompiled
// first (on the precompiled header, where it applies, so the headers are
// read in the order they are compiled), for the tree only: the file's own
// lines include them again, and their guards leave them empty, and the
// tree then holds the learner's code (trace-build.js's readTrees). Its
// text, or null where the preamble includes nothing that the precompiled
// header does not read already (PCH_HOLDS, and the console layer's
// headers), where precompiling it would only add to the time the tree
// takes; `pch`: whether the tree is made on the precompiled header.
const PREAMBLE_HEADER = 'pch/preamble.h';
const PREAMBLE_PCH = 'pch/preamble.pch';

// The standard headers that <iostream> includes in this C++ library, and so
// the precompiled header holds (trace-transform.test.mjs holds the list to
// the compiler's own account of what it reads): <iomanip> and <random> are
// not among them.
const PCH_HOLDS = new Set(
  'algorithm array atomic bit bitset cctype cerrno climits clocale cmath compare concepts cstdarg cstddef cstdint cstdio cstdlib cstring ctime cwchar cwctype deque exception format functional initializer_list ios iosfwd iostream istream iterator limits locale memory mutex new optional ostream print queue ratio stack stdexcept streambuf string string_view system_error tuple type_traits typeinfo unordered_map utility variant vector version'.split(' '),
);

// A using line is read the same at the top of the preamble as in the file,
// and is declared again, as C++ allows, where the file's own line follows
// the precompiled preamble.
function preambleText(text, {pch = false} = {}) {
  const lines = [];
  let included = 0; // the lines up to the last #include
  for (const line of withoutComments(text).split('\n')) {
    const trimmed = line.trim();
    if (trimmed === '') {
      continue;
    }
    if (/^#\s*include\s*(<[\w./+-]+>|"console\/[\w./+-]+")$/.test(trimmed)) {
      included = lines.push(trimmed);
    } else if (/^using\s+(namespace\s+)?(::)?\w+(::\w+)*\s*;$/.test(trimmed)) {
      lines.push(trimmed);
    } else {
      break;
    }
  }
  lines.length = included;
  lines.push(...laterIncludes(text));
  const more = lines.some((line) => {
    const name = line.match(/^#\s*include\s*<([\w./+-]+)>$/)?.[1];
    return name !== undefined && !(pch && PCH_HOLDS.has(name));
  });
  return more ? `${lines.join('\n')}\n` : null;
}

// The library's headers included further down the file, after code of its
// own (a function, a class), are read with the preamble too, for the tree
// only: their declarations are then seen by the lines above them, which
// they are not in the file, but the lines above compiled without them, and
// what they declare is the library's own (std::), so the tree reads the
// same. Where the file has other preprocessor lines (an #if, a #define
// that a header may read), they stay where they are. (A tree made so that
// cannot be compiled is made again without: readTrees.)
function laterIncludes(text) {
  const lines = withoutComments(text)
    .split('\n')
    .map((line) => line.trim());
  if (lines.some((line) => line.startsWith('#') && !/^#\s*(include\s*(<[\w./+-]+>|"[\w./+-]+")|pragma\s+once)$/.test(line))) {
    return [];
  }
  const first = lines.findIndex((line) => line !== '' && !line.startsWith('#') && !/^using\s+(namespace\s+)?(::)?\w+(::\w+)*\s*;$/.test(line));
  return first < 0 ? [] : lines.slice(first).filter((line) => /^#\s*include\s*<[\w./+-]+>$/.test(line));
}

// The preamble (PREAMBLE_HEADER) precompiled into PREAMBLE_PCH, for a
// syntax tree; `pch`: on the precompiled header.
function preambleCommand({pch = false} = {}) {
  const command = compileCommand(PREAMBLE_HEADER, {pch}).map((argument) => (argument === '-emit-obj' ? '-emit-pch' : argument === 'c++' ? 'c++-header' : argument));
  command[command.indexOf('-o') + 1] = PREAMBLE_PCH;
  return command;
}

// The precompiled header of <iostream>, which every lesson includes: most
// of each compile is spent there. Its templates are instantiated once, in
// it, rather than in every program, and its inline functions and those
// instantiations are compiled once, into PCH_OBJECT (-fmodules-codegen):
// a program compiled with it only calls them, and is linked with that
// object.
function pchCommand() {
  return [
    ...COMPILER.map((argument) => (argument === '-emit-obj' ? '-emit-pch' : argument)),
    LESSON_OPTIMIZATION,
    ...CHECKS,
    '-fpch-instantiate-templates',
    '-fmodules-codegen',
    '-main-file-name', 'iostream.h',
    '-o', PCH,
    '-x', 'c++-header',
    PCH_HEADER,
  ];
}

// The code of the precompiled header, as a lesson's own would be compiled.
function pchObjectCommand() {
  return [...COMPILER, LESSON_OPTIMIZATION, ...CHECKS, '-main-file-name', 'iostream.pch', '-o', PCH_OBJECT, '-x', 'precompiled-header', PCH];
}

// The precompiled header's text: <iostream>, then what nearly every program
// of a lesson uses of it, in the body of a lambda that is never called
// (the static_assert declares nothing and emits nothing). The templates it
// names are instantiated here once, at the end of the header, rather than
// in each compile of a lesson.
const PCH_HEADER_TEXT = `#include <iostream>

static_assert(((void)[] {
  std::string text("");
  text = text + "" + ' ';
  text += "";
  std::cout << "" << ' ' << text << 0 << 0.0 << std::endl;
  std::cin >> text;
  std::getline(std::cin, text);
  std::cin.fail();
}, true), "");
`;

function linkCommand(objects, output, {lines = false, traced = false, stepped = false} = {}) {
  return [
    ...LINKER,
    ...(lines || traced || stepped ? [] : ['--strip-all']),
    '/usr/lib/wasm32-wasip1/crt1-command.o',
    ...objects,
    ...CONSOLE_OBJECTS,
    ...(traced ? tracedLink() : []),
    ...(stepped ? [...TRACED_OBJECTS, ...STEPPED_OBJECTS] : []),
    ...LIBRARIES,
    '-o', output,
  ];
}

// Removes comments, keeping line ends, so that lines keep their numbers.
function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (match) =>
    match[0] === '/' ? match.replace(/[^\n]/g, ' ') : match,
  );
}

// The precompiled header acts as if <iostream> came before the file's first
// line. That changes nothing only when the file itself includes <iostream>
// before anything that could tell the difference: before it, only blank
// lines, comments and other standard headers (<...>). A file that forgot
// <iostream>, uses a name before including it, or defines a macro first is
// compiled without it, and so fails or passes exactly as it would anyway.
function pchApplies(text) {
  for (const line of withoutComments(text).split('\n')) {
    const trimmed = line.trim();
    if (trimmed === '') {
      continue;
    }
    if (/^#\s*include\s*<iostream>$/.test(trimmed)) {
      return true;
    }
    if (!/^#\s*include\s*<[\w./+-]+>$/.test(trimmed)) {
      return false;
    }
  }
  return false;
}

// Clang's diagnostics, each "file:line:column: severity: message", with the
// lines that follow it (the source line and its caret) as its text.
function parseDiagnostics(text) {
  const diagnostics = [];
  for (const line of text.split('\n')) {
    const match = line.match(/^(.+?):(\d+):(\d+): (fatal error|error|warning|note): (.*)$/);
    if (match) {
      diagnostics.push({
        file: match[1].replace(/^\.\//, ''),
        line: Number(match[2]),
        column: Number(match[3]),
        severity: match[4] === 'fatal error' ? 'error' : match[4],
        message: match[5],
      });
    }
  }
  return diagnostics;
}

// The compiler's messages, with its words for what this page's C++ lacks
// said plainly: it has no exceptions (its libc++ is built without them).
function plainMessages(text) {
  return text.replace(
    /cannot use '(try|throw)' with exceptions disabled/g,
    "this page's C++ has no exceptions, so '$1' cannot be used here (a native build of the program, with g++ or clang++, has them)",
  );
}

// The lesson's text with its comments and string and character literals
// made spaces, lines and columns kept: what is left is code.
function codeOnly(text) {
  return text.replace(/\/\/[^\n]*|\/\*[\s\S]*?\*\/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'/g, (match) => match.replace(/[^\n]/g, ' '));
}

// Words before a name that make it a call, not a declaration.
const CALLING_WORDS = new Set(['return', 'else', 'do', 'throw', 'case', 'co_return', 'co_await', 'co_yield', 'delete', 'new', 'sizeof', 'decltype']);

// Each place `name(` is written in the files' code: {file, line, column,
// kind}, kind 'call', 'declaration' (ends with ;) or 'definition' (a body
// follows), and for the last two the parameter list as written. For a
// constructor (`constructor`), `name(` at the start of a line declares it,
// and a variable of its class made (`Box b(2);`, `Box b;`) calls it.
function placesOf(name, files, {constructor = false} = {}) {
  const places = [];
  const made = new RegExp(`(?<![\\w:~])${name}\\s+\\w+\\s*(\\(|\\{|;|=|\\[)`, 'g');
  const pattern = new RegExp(`(?<!\\w)((?:\\w+\\s*::\\s*)*)${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*\\(`, 'g');
  for (const [file, text] of Object.entries(files)) {
    if (!/\.(c|cc|cpp|cxx|h|hh|hpp)$/.test(file)) {
      continue;
    }
    const code = codeOnly(text);
    for (const match of code.matchAll(pattern)) {
      const at = match.index + match[1].length;
      const lineStart = code.lastIndexOf('\n', match.index - 1) + 1;
      const before = code.slice(lineStart, match.index).trimEnd();
      const word = before.match(/(\w+)$/)?.[1];
      // A type before it (a word, or * & > ending one): it is declared or
      // defined here; otherwise (nothing, an operator, a keyword) called.
      // (A member called through an object or a pointer: a call.)
      const member = /(\.|->)$/.test(before);
      const declares = !member && ((word !== undefined && !CALLING_WORDS.has(word)) || (/[*&>]$/.test(before) && /\w/.test(before)) || (constructor && before === ''));
      let kind = 'call';
      let parameters = '';
      if (declares) {
        let depth = 0;
        let end = match.index + match[0].length - 1;
        for (; end < code.length; ++end) {
          depth += code[end] === '(' ? 1 : code[end] === ')' ? -1 : 0;
          if (depth === 0) {
            break;
          }
        }
        parameters = text.slice(match.index + match[0].length - 1, end + 1).replace(/\s+/g, ' ');
        const after = code.slice(end + 1).match(/^[\s\w&]*(\{|;|:|=|,)/)?.[1];
        kind = after === '{' || after === ':' ? 'definition' : after === ';' || after === '=' ? 'declaration' : 'call';
      }
      const line = code.slice(0, at).split('\n').length;
      places.push({file, line, column: at - lineStart + 1, kind, parameters});
    }
    // (After the calls written as calls: a variable made is one too.)
    for (const match of constructor ? code.matchAll(made) : []) {
      const lineStart = code.lastIndexOf('\n', match.index - 1) + 1;
      places.push({file, line: code.slice(0, match.index).split('\n').length, column: match.index - lineStart + 1, kind: 'call', parameters: ''});
    }
  }
  return places;
}

// The linker's error of a function declared and used but never defined
// ("wasm-ld: error: obj/main.o: undefined symbol: f(int&, int&)"), said
// after it as a compile error is, at the line that calls the function (or
// else declares it) in `files` ({name: text}): the editor marks it there,
// and the status names it (linkError). Returns `messages` with those lines.
function explainedLinkErrors(messages, files) {
  const lines = [];
  for (const line of messages.split('\n')) {
    lines.push(line);
    const symbol = line.match(/^wasm-ld: error: .*?undefined symbol: (.+)$/)?.[1]?.trim();
    const [, owner, name] = symbol?.match(/^(?:(?:[\w:]*::)?(\w+)::)?(\w+)(?:<.*>)?\(/) ?? [];
    if (!name) {
      continue;
    }
    const places = placesOf(name, files, {constructor: owner === name});
    const call = places.find((place) => place.kind === 'call');
    const declared = places.find((place) => place.kind === 'declaration');
    const defined = places.find((place) => place.kind === 'definition');
    const at = call ?? declared;
    if (!at) {
      continue;
    }
    const where = (place) => `${place.file} line ${place.line}`;
    const words = [
      `${symbol} is ${call ? 'called' : 'declared'} here, but never defined`,
      call && declared ? `: ${where(declared)} declares it, and no body of it was written` : ': no body of it was written',
      defined ? `; the one defined at ${where(defined)} has other parameters, so it is another function` : '',
    ].join('');
    lines.push(`${at.file}:${at.line}:${at.column}: error: ${words}`);
  }
  return lines.join('\n');
}

// What the status says of a build the linker refused for a function never
// defined (explainedLinkErrors's error), or null for any other error.
function linkError(diagnostic) {
  const found = diagnostic.message.match(/^(.+) is (called|declared) here, but never defined(?:: (\S+) line (\d+) declares it)?/);
  if (!found) {
    return null;
  }
  const [, symbol, how, file, line] = found;
  return how === 'called'
    ? `The program could not be linked: ${diagnostic.file} line ${diagnostic.line} calls ${symbol}, which is declared${file ? ` (${file} line ${line})` : ''} but never defined; nothing ran.`
    : `The program could not be linked: ${symbol}, declared at ${diagnostic.file} line ${diagnostic.line}, is used but never defined; nothing ran.`;
}

// A lesson's files into a program: each .cpp compiled (with the
// precompiled header where it applies), then linked with the console
// layer, and with the precompiled header's object where it was used.
// `run(args, tree)` runs one tool of @yowasp/clang over a file tree and
// resolves to the tree it leaves, throwing when the tool fails; its
// messages go wherever `run` sends them. `tree` must hold the console
// layer's headers and objects and, for the precompiled header, the header,
// its compiled form and its object (see buildConsole in tools/toolchain.mjs).
// `traced`: the traced build of the page's Trace (tracedCompile, tracedLink):
// `tree` then holds the tracker's header too, and `files` the lesson's files
// as trace-build.js changed them (its buildTraced calls this).
// `stepped`: Step's build (FULL_DEBUG, STEPPED_OBJECTS), which step-build.js
// then gives its probes.
async function buildProgram(run, tree, files, {output = 'program.wasm', usePch = true, lines = false, traced = false, stepped = false} = {}) {
  let current = {...tree, [CHECKS_IGNORED]: CHECKS_IGNORED_TEXT, ...files};
  const objects = [];
  let pchUsed = false;
  for (const name of Object.keys(files).filter((file) => file.endsWith('.cpp')).sort()) {
    const pch = usePch && PCH in tree && pchApplies(files[name]);
    current = await run(compileCommand(name, {pch, lines, traced, stepped}), current);
    objects.push(objectOf(name));
    pchUsed ||= pch;
  }
  if (pchUsed) {
    objects.push(PCH_OBJECT);
  }
  // The linker is given only the objects: copying the precompiled header
  // (13 MB) into its file system would cost more than a tenth of the link.
  const extra = traced ? tracedLink() : stepped ? [...TRACED_OBJECTS, ...STEPPED_OBJECTS] : [];
  const linked = Object.fromEntries([...objects, ...CONSOLE_OBJECTS, ...extra].map((path) => [path, current[path]]));
  return (await run(linkCommand(objects, output, {lines, traced, stepped}), linked))[output];
}

// A flat map of paths ("console/getch.h") as the nested tree @yowasp/clang
// takes, and back.
function nest(files) {
  const root = {};
  for (const [path, content] of Object.entries(files)) {
    const parts = path.split('/');
    let folder = root;
    for (const part of parts.slice(0, -1)) {
      folder = folder[part] ??= {};
    }
    folder[parts[parts.length - 1]] = content;
  }
  return root;
}

function flatten(tree, prefix = '', files = {}) {
  for (const [name, content] of Object.entries(tree)) {
    if (typeof content === 'string' || content instanceof Uint8Array) {
      files[prefix + name] = content;
    } else {
      flatten(content, `${prefix}${name}/`, files);
    }
  }
  return files;
}

// `run(args, files)` for buildProgram over @yowasp/clang's runLLVM: one tool
// over a flat file map, resolving to the map it leaves. What the tool writes
// (its diagnostics) goes to `messages(text)`; a tool that fails throws a
// ToolFailed, which a compile error is. Clang and the linker end with exit
// status 1 when they refuse the code; any other status is the tool itself
// stopped before it finished (an abort of clang, its fatal error handler's
// 70, a signal's 128 and more): `crashed`, not a refusal.
class ToolFailed extends Error {
  constructor(tool, code) {
    super(`${tool} failed (exit status ${code})`);
    this.tool = tool;
    this.code = code;
    this.crashed = code !== 1;
  }
}

function runnerOver(runLLVM, Exit, messages) {
  const decoder = new TextDecoder();
  return async (args, files) => {
    const output = (bytes) => bytes && bytes.length > 0 && messages(decoder.decode(bytes, {stream: true}));
    try {
      return flatten(await runLLVM(args, nest(files), {stdout: output, stderr: output, fetchProgress() {}}));
    } catch (error) {
      if (error instanceof Exit) {
        throw new ToolFailed(args[0], error.code);
      }
      throw error;
    }
  };
}

// cc1 over a flat file map (astDumpCommand), resolving to what it wrote on
// its standard output, a syntax tree; its errors are the build's to say.
// Its output comes a few bytes at a time (cc1's standard output has no
// buffer here): each piece is copied at once into one buffer that doubles
// as it fills (the piece may be a view of the tool's memory), read as text
// once at the end. `heard()`, where given, is called as the output comes,
// at most every HEARD_MS (the clock read every HEARD_PIECES pieces): the
// tool is still at work.
const HEARD_MS = 200;
const HEARD_PIECES = 1024;

function dumperOver(runLLVM, Exit, heard = () => {}) {
  // `strict`: resolves to null where cc1 failed (a tree of code it could
  // not compile), not to what it wrote.
  const dump = async (args, files, {strict = false} = {}) => {
    let failed = false;
    let output = new Uint8Array(1 << 16);
    let length = 0;
    let pieces = 0;
    let last = performance.now();
    const stdout = (bytes) => {
      if (bytes && bytes.length > 0) {
        if (length + bytes.length > output.length) {
          const grown = new Uint8Array(Math.max(2 * output.length, length + bytes.length));
          grown.set(output.subarray(0, length));
          output = grown;
        }
        output.set(bytes, length);
        length += bytes.length;
        if (++pieces % HEARD_PIECES === 0 && performance.now() - last > HEARD_MS) {
          last = performance.now();
          heard();
        }
      }
    };
    await runLLVM(args, nest(files), {stdout, stderr() {}, fetchProgress() {}}).catch((error) => {
      if (!(error instanceof Exit)) {
        throw error;
      }
      failed = error.code !== 0;
    });
    if (strict && failed) {
      return null;
    }
    return new TextDecoder().decode(output.subarray(0, length)) || '{}';
  };
  // cc1 precompiling a preamble (preambleCommand), resolving to the
  // precompiled header, or to undefined where it failed (the tree is then
  // made without it). It writes nothing as it works: `heard()` is called
  // before and after.
  dump.precompile = async (/** @type {string[]} */ args, /** @type {Record<string, any>} */ files) => {
    heard();
    try {
      return flatten(await runLLVM(args, nest(files), {stdout() {}, stderr() {}, fetchProgress() {}}))[PREAMBLE_PCH];
    } catch (error) {
      if (!(error instanceof Exit)) {
        throw error;
      }
      return undefined;
    } finally {
      heard();
    }
  };
  return dump;
}

export const toolchain = {
  PCH,
  PCH_HEADER,
  PCH_OBJECT,
  CONSOLE_HEADERS,
  CONSOLE_SOURCES,
  CONSOLE_OBJECTS,
  TRACED_SOURCES,
  TRACED_OBJECTS,
  STEPPED_SOURCES,
  STEPPED_OBJECTS,
  CONSOLE_OPTIMIZATION,
  STACK_SIZE,
  MEMORY_LIMIT,
  CHECKS_IGNORED,
  CHECKS_IGNORED_TEXT,
  SUSPENDING_IMPORTS,
  PCH_HEADER_TEXT,
  objectOf,
  compileCommand,
  tracedCompile,
  tracedLink,
  TRACE_OBJECTS_HEADER,
  TRACED_HEADERS,
  astDumpCommand,
  PREAMBLE_HEADER,
  PREAMBLE_PCH,
  PCH_HOLDS,
  preambleText,
  laterIncludes,
  preambleCommand,
  pchCommand,
  pchObjectCommand,
  linkCommand,
  pchApplies,
  parseDiagnostics,
  plainMessages,
  explainedLinkErrors,
  linkError,
  buildProgram,
  nest,
  flatten,
  runnerOver,
  dumperOver,
  ToolFailed,
};
