// @ts-check
// Trace's traced build in Node.js, with the site's compiler: the tracker
// added to each of the lesson's classes, every line kept in its place, and
// the objects a run makes read back from it; and every lesson's traced
// program prints what its own program prints.
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';
import {describeIf, testIf} from './session.mjs';
import {LESSONS, KEY_WAIT, lessonSources, readLesson, sampleInput} from '../tools/lessons.mjs';
import {solutionFiles, solutionNames} from '../tools/tasks.mjs';
import {readTree, ROOT, toolchain} from '../tools/toolchain.mjs';
import {lineTable} from '../site/lines.js';
import {captureStack, chainOf, compactStack, STACK_FRAMES, traceTables} from '../site/trace.js';
import {buildTraced, lessonModel, readTrees, transform} from '../site/trace-build.js';
import {ObjectEvents, objectImports} from '../site/trace-run.js';
import {objectRows, objectsOf} from '../site/trace-objects.js';
import {quickModel} from '../site/trace-classes.js';
import {runProgram} from '../site/wasi-host.js';
import {withPlaces} from '../site/where-build.js';
import {SITE} from './browser.mjs';

const CONSOLE = join(SITE, '..', 'console');
const PROGRAMS = join(SITE, '..', 'programs');
const missing = existsSync(join(CONSOLE, toolchain.PCH)) ? false : `no console layer at ${CONSOLE} (the web preset's build makes it)`;

const {runLLVM, Exit} = await import('@yowasp/clang');
const run = toolchain.runnerOver(runLLVM, Exit, (text) => process.stderr.write(text));
const dump = toolchain.dumperOver(runLLVM, Exit);
const decoder = new TextDecoder();

// Runs a program with `input` (a line of numbers, or null) and a key for
// its key wait; resolves to {output, writes, objects} (for a traced build
// with its model: objects, objectsOf's; writes, each write's text and its
// compact stack, as the program's Worker sends them).
// `places`: run it as an engine whose call stacks give no offsets does,
// keeping the places of the learner's calls itself (where-build.js), each
// stack taken from them.
async function runWith(wasm, {input = null, model = null, places = false} = {}) {
  const events = new ObjectEvents();
  let output = '';
  const writes = [];
  const lines = input === null ? [] : [new TextEncoder().encode(input + '\n')];
  const compact = (frames) => frames.map(([index, offset]) => `${index}:${offset.toString(16)}`).join(' ');
  const record = (event) => events.record(event);
  const linesSoFar = () => output.split('\n').length - 1;
  const io = {
    name: 'program',
    // A traced build's each write with its stack, as Trace's side of the
    // program's Worker takes it.
    onWrite: model === null ? undefined : places ? (_bytes, placed) => compact(placed(STACK_FRAMES)) : () => compactStack(captureStack()),
    write: (bytes, frames) => {
      const text = decoder.decode(bytes, {stream: true});
      output += text;
      if (frames !== undefined && bytes.length > 0) {
        writes.push({text, frames});
      }
    },
    readLine: () => lines.shift() ?? new Uint8Array(0),
    readKey: () => 107,
    now: () => 1767225600n * 1000000000n, // one second for every run: number_draw draws the same numbers
    consoleImports: !model ? undefined : places ? (_memory, placed) => objectImports(record, linesSoFar, () => true, placed) : objectImports(record, linesSoFar),
  };
  const end = await runProgram(await WebAssembly.compile(places ? withPlaces(wasm, lineTable(wasm)) : wasm), io, {jspi: false});
  assert.equal(end.status, 0, JSON.stringify(end));
  return {output, writes, objects: model ? objectsOf({events: events.take(), dropped: events.dropped}, model, traceTables(wasm)) : null};
}

// The model of `files` from the compiler's syntax trees.
async function treeModel(tree, files) {
  const trees = [];
  for (const name of Object.keys(files).filter((file) => file.endsWith('.cpp')).sort()) {
    const command = toolchain.astDumpCommand(name, {pch: toolchain.pchApplies(files[name])});
    trees.push(JSON.parse(await dump(command, {...tree, [toolchain.CHECKS_IGNORED]: toolchain.CHECKS_IGNORED_TEXT, ...files})));
  }
  return lessonModel(trees);
}

// Forms of a class that the quick look at the text (trace-classes.js) must
// read as the compiler does, or give up on (null: the build then waits for
// the compiler's tree). Each is compiled, traced, and its transform held
// against the one from the compiler's tree.
const FORMS = {
  'not classes: an enum class, a declaration, a friend, a union, an anonymous struct, a class in a string or a comment': {
    quick: true,
    text: `enum class Renk { kirmizi };
class Ileri;
union Birlik { int a; float b; };
typedef struct { int a; } Adsiz;
struct Dost { friend class Ileri; };
const char* yazi = "struct Sahte { };"; // class Yorum { };
/* struct Yorum2 { }; */
`,
  },
  'nested and local classes, final and bases, a template and its explicit specialization': {
    quick: true,
    text: `struct Taban {};
class Dis final : public Taban {
 public:
  struct Ic { int a; };
  Ic ic;
};
template <class T> class Kutu {
 public:
  T deger = T();
  Kutu() {}
  template <class U> Kutu(const Kutu<U>& o) : deger(o.deger) {}
};
template <> class Kutu<char> { public: char deger = 'a'; };
int yerel() {
  struct Yerel { int a = 2; };
  Yerel y;
  return y.a;
}
`,
  },
  'copy and move constructors: defaulted, deleted, out of the class, nested, with a default, const after the type': {
    quick: true,
    text: `struct Kap {
  Kap() = default;
  Kap(Kap const& o, int n = 1);
  Kap(Kap&&) = default;
  struct Ic {
    Ic() {}
    Ic(const Ic&);
  };
};
Kap::Kap(Kap const& o, int n) { (void)o; (void)n; }
Kap::Ic::Ic(const Ic&) {}
struct Tek {
  Tek() {}
  Tek(const Tek&) = delete;
  Tek(volatile Tek&&) {}
};
`,
  },
  'what the parser cannot read (alignas, a member’s braces): the compiler’s tree is waited for': {
    quick: false,
    text: `class alignas(8) Hizali { public: int a; };
struct Parantez { int a{0}; };
`,
  },
  // A return is marked where it leaves a block that declares an object of
  // the lesson's classes itself: not through a pointer or a reference, not
  // a static, not only its function's body; a lambda's body is its own.
  'returns that leave blocks of objects: arrays, constants, several declared, beside pointers, references and statics': {
    quick: true,
    text: `template <class T> struct Kap { T t; };
struct Kutu { int a = 1; };
int secim(int c) {
  {
    Kutu* p = nullptr; const Kutu& r = Kutu(); static Kutu s;
    if (c == 1) return p ? 0 : r.a + s.a;
  }
  { Kutu k[2]; if (c == 2) { return k[1].a; } }
  { const Kutu k(Kutu{}); int n = 3; if (c == 3) return n + k.a; }
  { int n, m = 2; Kap<int> i; Kutu *q, z; if (c == 4) return n = m + i.t + z.a; (void)q; }
  auto f = [](int d) { { Kutu l; if (d) return l.a; } return 0; };
  if (c == 5) return f(c);
  { if (c == 6) { Kap<Kutu> w; return w.t.a; } }
  return 0;
}
`,
  },
  'a return that leaves a block of an object declared with auto or struct: the compiler’s tree is waited for': {
    quick: false,
    text: `struct Kutu { int a = 1; };
int secim(int c) {
  { auto k = Kutu(); if (c) return k.a; }
  { struct Kutu s; if (c) return s.a; }
  return 0;
}
`,
  },
};

// Each case: the lesson's files, what the transform must write into them,
// and the objects' lives a run shows: [label, event, reason or copy of, line].
const CASES = {
  'a class without a copy constructor of its own: the compiler’s copies it too': {
    files: {
      'main.cpp': `#include <iostream>
struct Kutu {
  int a;
};
int main() {
  Kutu k{2};
  Kutu c = k;
  std::cout << c.a << std::endl;
}
`,
    },
    written: {'main.cpp': ['  int a;\n [[no_unique_address]] ::console::trace::object<0> __trace_object{};};']},
    lives: ['made k 6', 'made c 7 copy of k', 'destroyed c 9 block', 'destroyed k 9 block'],
  },
  'a copy constructor of the lesson’s, with and without an initialiser list, named and unnamed': {
    files: {
      'kutu.h': `struct Kutu {
  int a;
  Kutu() : a(1) {}
  Kutu(const Kutu& o) : a(o.a) {}
};
struct Kap {
  Kap() {}
  Kap(const Kap&) {}
  Kap(Kap&& o) noexcept {}
  Kap(int) : Kap() {}
};
`,
      'main.cpp': `#include <iostream>
#include "kutu.h"
int main() {
  Kutu k;
  Kutu c(k);
  Kap p;
  Kap q = p;
  Kap r = static_cast<Kap&&>(q);
  Kap d(1);
  std::cout << c.a << std::endl;
}
`,
    },
    written: {
      'kutu.h': [
        '  Kutu(const Kutu& o) : a(o.a) , __trace_object(o.__trace_object) {}',
        '  Kap(const Kap& __trace_source)  : __trace_object(__trace_source.__trace_object) {}',
        '  Kap(Kap&& o) noexcept  : __trace_object(static_cast<decltype(o.__trace_object)&&>(o.__trace_object)) {}',
        '  Kap(int) : Kap() {}', // delegating: Kap() makes the tracker
      ],
    },
    lives: [
      'made k 4',
      'made c 5 copy of k',
      'made p 6',
      'made q 7 copy of p',
      'made r 8 move of q',
      'made d 9',
      'destroyed d 11 block',
      'destroyed r 11 block',
      'destroyed q 11 block',
      'destroyed p 11 block',
      'destroyed c 11 block',
      'destroyed k 11 block',
    ],
  },
  'bases and members, made in their order and destroyed in the reverse one': {
    files: {
      'main.cpp': `#include <iostream>
struct Taban {};
struct Parca {};
struct Sekil : Taban {
  Parca p;
};
int main() {
  Sekil s;
  std::cout << "s" << std::endl;
}
`,
    },
    written: {'main.cpp': ['struct Taban { [[no_unique_address]] ::console::trace::object<0> __trace_object{};};', '  Parca p;\n [[no_unique_address]] ::console::trace::object<2> __trace_object{};};']},
    lives: [
      'made s’s Taban base 4 base of s',
      'made s’s member p 4 member of s',
      'made s 8',
      'destroyed s 10 block',
      'destroyed s’s member p 4 part',
      'destroyed s’s Taban base 4 part',
    ],
  },
  'a global, new and delete, a temporary and a call by value; a constexpr constructor': {
    files: {
      'main.cpp': `#include <iostream>
struct Kutu {
  int a;
  constexpr Kutu() : a(3) {}
};
Kutu g;
void Goster(Kutu k) { std::cout << k.a << std::endl; }
int main() {
  Kutu* p = new Kutu;
  std::cout << Kutu().a << std::endl;
  Goster(*p);
  delete p;
}
`,
    },
    written: {},
    // g is made as the program is compiled (its constructor is constexpr),
    // and named once its destruction after main shows which it is.
    lives: [
      'made g constant static',
      'made *p 9 heap',
      'made Kutu #2 10',
      'destroyed Kutu #2 10 temporary',
      'made Goster’s parameter 11 copy of *p',
      'destroyed Goster’s parameter 11 parameter',
      'destroyed *p 12 delete',
      'destroyed g after-main exit',
    ],
  },
  // A temporary, an argument or a new on the line of a declaration, after
  // it or inside its initialiser, is none of the declaration's: only what
  // the declaration itself makes takes its name.
  'temporaries and arguments beside a declaration on its line: not named after it': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en;
  Dortgen(int a = 1) : en(a) {}
  int Alan() { return en; }
  void degerVer(int a, int b) { en = a * b; }
};
void goster(Dortgen d) { std::cout << d.en << std::endl; }
int f() {
  Dortgen C; return Dortgen().Alan();
}
int main() {
  Dortgen D; Dortgen().degerVer(1, 2);
  Dortgen E(Dortgen(4).Alan()), F = Dortgen(2); goster(Dortgen(3));
  const Dortgen& R = Dortgen(5); Dortgen* p; p = new Dortgen;
  Dortgen G[2], *q = new Dortgen[2], H{6};
  std::cout << f() + D.en + R.en + E.en + F.en + p->en + q[1].en + G[0].en + H.en << std::endl;
  delete p; delete[] q;
}
`,
    },
    lives: [
      'made D 13',
      'made Dortgen #2 13',
      'destroyed Dortgen #2 13 temporary',
      'made Dortgen #3 14',
      'made E 14',
      'destroyed Dortgen #3 14 temporary',
      'made F 14',
      'made Dortgen #6 14',
      'destroyed Dortgen #6 14 temporary',
      'made R 15',
      'made Dortgen #8 15 heap',
      'made G[0] 16',
      'made G[1] 16',
      'made q[0] 16 heap',
      'made q[1] 16 heap',
      'made H 16',
      'made C 10',
      'made Dortgen #15 10',
      'destroyed Dortgen #15 10 temporary',
      'destroyed C 11 block',
      'destroyed Dortgen #8 18 delete',
      'destroyed q[1] 18 delete',
      'destroyed q[0] 18 delete',
      'destroyed H 19 block',
      'destroyed G[1] 19 block',
      'destroyed G[0] 19 block',
      'destroyed R 19 block',
      'destroyed F 19 block',
      'destroyed E 19 block',
      'destroyed D 19 block',
    ],
  },
  // The element made by push_back is #3, in the new buffer's second place;
  // #4 is the first, moved there; the vector destroys from its end.
  'a container’s elements: made and destroyed in the library, at the lines that ask it to': {
    files: {
      'main.cpp': `#include <iostream>
#include <vector>
struct Kutu {
  int a = 1;
};
int main() {
  std::vector<Kutu> v(1);
  v.push_back(Kutu());
  std::cout << v.size() << std::endl;
}
`,
    },
    written: {},
    lives: [
      'made Kutu #1 7 heap',
      'made Kutu #2 8',
      'made Kutu #3 8 heap move of Kutu #2',
      'made Kutu #4 8 heap move of Kutu #1',
      'destroyed Kutu #1 8 library',
      'destroyed Kutu #2 8 temporary',
      'destroyed Kutu #3 10 library',
      'destroyed Kutu #4 10 library',
    ],
  },
  // A member of a class that is also a base of its class: base or member is
  // told by the order C++ makes them in (bases, then members), and a member
  // is named; each element of an array member is a member of its own. The
  // native build under gdb makes them so: the base at k's own address, then
  // ic, ikinci, kenar[0] and kenar[1], and destroys them in reverse.
  'a member of the class of a base, and an array member: each named, the base still the base': {
    files: {
      'main.cpp': `#include <iostream>
struct Parca {};
struct Dortgen {
  int en = 1;
};
struct Kare : Dortgen {
  Parca ic;
  Dortgen ikinci;
  Parca kenar[2];
};
int main() {
  Kare k;
  std::cout << k.en << std::endl;
}
`,
    },
    lives: [
      'made k’s Dortgen base 6 base of k',
      'made k’s member ic 6 member of k',
      'made k’s member ikinci 6 member of k',
      'made k’s member kenar[0] 6 member of k',
      'made k’s member kenar[1] 6 member of k',
      'made k 12',
      'destroyed k 14 block',
      'destroyed k’s member kenar[1] 6 part',
      'destroyed k’s member kenar[0] 6 part',
      'destroyed k’s member ikinci 6 part',
      'destroyed k’s member ic 6 part',
      'destroyed k’s Dortgen base 6 part',
    ],
    rows: [
      ['k’s Dortgen base (Dortgen)', 'made by Dortgen::Dortgen(), a base of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
      ['k’s member ic (Parca)', 'made by Parca::Parca(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
      ['k’s member ikinci (Dortgen)', 'made by Dortgen::Dortgen(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
      ['k’s member kenar[0] (Parca)', 'made by Parca::Parca(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
      ['k’s member kenar[1] (Parca)', 'made by Parca::Parca(), a member of k, on the stack', 'main.cpp line 6 (Kare::Kare())'],
      ['k (Kare)', 'made by Kare::Kare(), on the stack', 'main.cpp line 12 (main)'],
      ['k (Kare)', 'destroyed by Kare::~Kare(): the end of its block, as main returns', 'main.cpp line 14 (main)'],
      ['k’s member kenar[1] (Parca)', 'destroyed by Parca::~Parca(): with k', 'main.cpp line 6 (Kare::~Kare())'],
      ['k’s member kenar[0] (Parca)', 'destroyed by Parca::~Parca(): with k', 'main.cpp line 6 (Kare::~Kare())'],
      ['k’s member ikinci (Dortgen)', 'destroyed by Dortgen::~Dortgen(): with k', 'main.cpp line 6 (Kare::~Kare())'],
      ['k’s member ic (Parca)', 'destroyed by Parca::~Parca(): with k', 'main.cpp line 6 (Kare::~Kare())'],
      ['k’s Dortgen base (Dortgen)', 'destroyed by Dortgen::~Dortgen(): with k', 'main.cpp line 6 (Kare::~Kare())'],
    ],
  },
  // The end of a block inside a function, and the end of its body as it
  // returns (its closing brace, or a block that ends in a return).
  'objects destroyed at the end of an inner block, and as their function returns': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
};
int alan() {
  Dortgen d;
  {
    Dortgen ic;
    return ic.en + d.en;
  }
}
int main() {
  {
    Dortgen a;
  }
  Dortgen b;
  std::cout << alan() << std::endl;
}
`,
    },
    lives: ['made a 14', 'destroyed a 15 block', 'made b 16', 'made d 6', 'made ic 8', 'destroyed ic 10 block', 'destroyed d 11 block', 'destroyed b 18 block'],
    rows: [
      ['a (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 14 (main)'],
      ['a (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 15 (main)'],
      ['b (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 16 (main)'],
      ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (alan)'],
      ['ic (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)'],
      ['ic (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 10 (alan)'],
      ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 11 (alan)'],
      ['b (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as main returns', 'main.cpp line 18 (main)'],
    ],
  },
  // A block that ends in a return but is left by a break: its objects die
  // at its end with the function going on; a break out of a loop inside
  // the block does not leave it.
  'a block that ends in a return, left by a break, and one with a loop broken out of inside it': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
};
int main() {
  while (true) {
    Dortgen w;
    if (w.en == 1) break;
    return 1;
  }
  {
    Dortgen r;
    for (int i = 0; i < 3; ++i) {
      if (i == r.en) break;
    }
    return 0;
  }
}
`,
    },
    lives: ['made w 7', 'destroyed w 10 block', 'made r 12', 'destroyed r 17 block'],
    rows: [
      ['w (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 7 (main)'],
      ['w (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 10 (main)'],
      ['r (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 12 (main)'],
      ['r (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as main returns', 'main.cpp line 17 (main)'],
    ],
  },
  // Blocks that close on a line with others, or on the line they open: the
  // objects destroyed at each block's own closing brace (its column, as the
  // native build under gdb calls each destructor from it), as main returns
  // only at main's.
  'blocks that close on the line of another block, or on their own line': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
};
int main(int argc, char**) {
  Dortgen m;
  {
    Dortgen a;
  } {
    Dortgen b; }
  if (argc) { Dortgen c; }
  std::cout << m.en << std::endl;
  if (argc) {
    Dortgen d;
  }}
`,
    },
    lives: ['made m 6', 'made a 8', 'destroyed a 9 block', 'made b 10', 'destroyed b 10 block', 'made c 11', 'destroyed c 11 block', 'made d 14', 'destroyed d 15 block', 'destroyed m 15 block'],
    rows: [
      ['m (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (main)'],
      ['a (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (main)'],
      ['a (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 9 (main)'],
      ['b (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 10 (main)'],
      ['b (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 10 (main)'],
      ['c (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 11 (main)'],
      ['c (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 11 (main)'],
      ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 14 (main)'],
      ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 15 (main)'],
      ['m (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as main returns', 'main.cpp line 15 (main)'],
    ],
  },
  // Returns nested in blocks: a block that closes on its return's line,
  // after the end of another block on that line, and a block left only by
  // the returns of an if and its else; the objects of each destroyed as
  // alan returns, the other block's at its end.
  'early returns nested in blocks: their objects destroyed as their function returns': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
};
int alan(int k) {
  Dortgen e;
  {
    Dortgen h;
  } if (k == 0) { Dortgen g; return g.en; }
  {
    Dortgen f;
    if (k > 1) {
      return 2;
    } else {
      return f.en + e.en;
    }
  }
}
int main() {
  std::cout << alan(0) + alan(1) << std::endl;
}
`,
    },
    lives: ['made e 6', 'made h 8', 'destroyed h 9 block', 'made g 9', 'destroyed g 9 block', 'destroyed e 18 block', 'made e 6', 'made h 8', 'destroyed h 9 block', 'made f 11', 'destroyed f 17 block', 'destroyed e 18 block'],
    rows: [
      ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (alan)'],
      ['h (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)'],
      ['h (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 9 (alan)'],
      ['g (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 9 (alan)'],
      ['g (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 9 (alan)'],
      ['e (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 18 (alan)'],
      ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (alan)'],
      ['h (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)'],
      ['h (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 9 (alan)'],
      ['f (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 11 (alan)'],
      ['f (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 17 (alan)'],
      ['e (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 18 (alan)'],
    ],
  },
  // A block left by a return on one way and by its end on another: the
  // compiler calls its objects' destructors from its closing brace either
  // way (the native build under gdb too), and the return is told by a mark
  // at it; a block that closes on the return's line, after it, too.
  'a block left by a return or by its end: as its function returns only where the return was taken': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
};
int alan(int c) {
  Dortgen d;
  {
    Dortgen e;
    if (c > 1) return 2;
    { Dortgen f; if (c) return f.en; }
  }
  return d.en;
}
int main() {
  std::cout << alan(2) << alan(1) << alan(0) << std::endl;
}
`,
    },
    lives: [
      'made d 6',
      'made e 8',
      'destroyed e 11 block',
      'destroyed d 13 block',
      'made d 6',
      'made e 8',
      'made f 10',
      'destroyed f 10 block',
      'destroyed e 11 block',
      'destroyed d 13 block',
      'made d 6',
      'made e 8',
      'made f 10',
      'destroyed f 10 block',
      'destroyed e 11 block',
      'destroyed d 13 block',
    ],
    rows: [
      ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (alan)'],
      ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)'],
      ['e (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 11 (alan)'],
      ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 13 (alan)'],
      ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (alan)'],
      ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)'],
      ['f (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 10 (alan)'],
      ['f (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 10 (alan)'],
      ['e (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 11 (alan)'],
      ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 13 (alan)'],
      ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 6 (alan)'],
      ['e (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 8 (alan)'],
      ['f (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 10 (alan)'],
      ['f (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 10 (alan)'],
      ['e (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block', 'main.cpp line 11 (alan)'],
      ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as alan returns', 'main.cpp line 13 (alan)'],
    ],
  },
  // A member function defined outside its class, and a function in a
  // namespace: each named as the class or the namespace qualifies it.
  'a member function defined outside its class, and a function in a namespace: named with their qualifiers': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
  int Alan();
};
int Dortgen::Alan() {
  Dortgen ic;
  return en + ic.en;
}
namespace sekil {
int kenar() {
  Dortgen n;
  return n.en;
}
}  // namespace sekil
int main() {
  Dortgen d;
  std::cout << d.Alan() + sekil::kenar() << std::endl;
}
`,
    },
    lives: ['made d 17', 'made ic 7', 'destroyed ic 9 block', 'made n 12', 'destroyed n 14 block', 'destroyed d 19 block'],
    rows: [
      ['d (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 17 (main)'],
      ['ic (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 7 (Dortgen::Alan)'],
      ['ic (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as Dortgen::Alan returns', 'main.cpp line 9 (Dortgen::Alan)'],
      ['n (Dortgen)', 'made by Dortgen::Dortgen(), on the stack', 'main.cpp line 12 (sekil::kenar)'],
      ['n (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as sekil::kenar returns', 'main.cpp line 14 (sekil::kenar)'],
      ['d (Dortgen)', 'destroyed by Dortgen::~Dortgen(): the end of its block, as main returns', 'main.cpp line 19 (main)'],
    ],
  },
  // An aggregate made with new and braces: no constructor of its own runs,
  // and its tracker's code is at the class's closing line in main, after
  // code of the compiler's at line 0.
  'new of an aggregate with braces: named, with new, at its line': {
    files: {
      'main.cpp': `#include <iostream>
struct Nokta {
  int x;
  int y;
};
int main() {
  Nokta* p = new Nokta{3, 4};
  std::cout << p->x + p->y << std::endl;
  delete p;
}
`,
    },
    lives: ['made *p 7 heap', 'destroyed *p 9 delete'],
    rows: [
      ['*p (Nokta)', 'made by a constructor, with new, on the heap', 'main.cpp line 7 (main)'],
      ['*p (Nokta)', 'destroyed by Nokta::~Nokta(): its delete', 'main.cpp line 9 (main)'],
    ],
  },
  // The functions the compiler writes to make a global before main and to
  // destroy it after (_GLOBAL__sub_I_main.cpp, __cxx_global_var_init,
  // __cxx_global_array_dtor) are no place and no caller.
  'a global made before main and destroyed after it: no function of the compiler’s is a place or a caller': {
    files: {
      'main.cpp': `#include <iostream>
struct Kutu {
  Kutu() { std::cout << "kuruldu" << std::endl; }
  ~Kutu() { std::cout << "yikildi" << std::endl; }
};
Kutu genel;
int main() { std::cout << "main" << std::endl; }
`,
    },
    lives: ['made genel 6 static', 'destroyed genel after-main exit'],
    rows: [
      ['genel (Kutu)', 'made by Kutu::Kutu(), in the program’s data', 'main.cpp line 6, before main'],
      ['genel (Kutu)', 'destroyed by Kutu::~Kutu(): the end of the program', 'after main returned'],
    ],
    chains: [
      ['kuruldu', ['main.cpp:3 Kutu::Kutu()']],
      ['\n', ['main.cpp:3 Kutu::Kutu()']],
      ['main', ['main.cpp:7 __original_main']],
      ['\n', ['main.cpp:7 __original_main']],
      ['yikildi', ['main.cpp:4 Kutu::~Kutu()']],
      ['\n', ['main.cpp:4 Kutu::~Kutu()']],
    ],
  },
  // Each element of an array named with its index, so that the reverse
  // order of their destruction shows: with new (its count known or not),
  // on the stack (in two dimensions, and made again in a loop) and a global
  // (made as the program was compiled: Dortgen's constructor is constexpr).
  // The native build under gdb makes and destroys them in this order.
  'the elements of arrays: each named with its index, destroyed from the last': {
    files: {
      'main.cpp': `#include <iostream>
struct Dortgen {
  int en = 1;
};
Dortgen genel[2];
int main() {
  Dortgen* dizi = new Dortgen[3];
  Dortgen yerel[2][2];
  for (int i = 0; i < 2; ++i) {
    Dortgen d[2];
  }
  int n = 2;
  Dortgen* m = new Dortgen[n];
  delete[] m;
  std::cout << dizi[0].en + yerel[1][1].en << std::endl;
  delete[] dizi;
}
`,
    },
    lives: [
      'made genel[0] constant static',
      'made genel[1] constant static',
      'made dizi[0] 7 heap',
      'made dizi[1] 7 heap',
      'made dizi[2] 7 heap',
      'made yerel[0][0] 8',
      'made yerel[0][1] 8',
      'made yerel[1][0] 8',
      'made yerel[1][1] 8',
      'made d[0] 10',
      'made d[1] 10',
      'destroyed d[1] 11 block',
      'destroyed d[0] 11 block',
      'made d[0] 10',
      'made d[1] 10',
      'destroyed d[1] 11 block',
      'destroyed d[0] 11 block',
      'made m[0] 13 heap',
      'made m[1] 13 heap',
      'destroyed m[1] 14 delete',
      'destroyed m[0] 14 delete',
      'destroyed dizi[2] 16 delete',
      'destroyed dizi[1] 16 delete',
      'destroyed dizi[0] 16 delete',
      'destroyed yerel[1][1] 17 block',
      'destroyed yerel[1][0] 17 block',
      'destroyed yerel[0][1] 17 block',
      'destroyed yerel[0][0] 17 block',
      'destroyed genel[1] after-main exit',
      'destroyed genel[0] after-main exit',
    ],
  },
};

// An object's steps, in a line each: "made LABEL LINE [PLACE] [copy of X |
// base of X]" (PLACE: not on the stack) or "destroyed LABEL LINE WHY".
function lives({objects, steps}) {
  return steps.map(({kind, object: id}) => {
    const object = objects[id - 1];
    if (kind === 'made') {
      const copy = object.copyOf ? ` ${object.copyKind} of ${objects[object.copyOf - 1].label}` : '';
      const part = object.partOf ? ` ${object.partOf.as} of ${objects[object.partOf.id - 1].label}` : '';
      return `made ${object.label} ${object.constant ? 'constant' : object.madeAt?.line}${object.place === 'stack' ? '' : ` ${object.place}`}${copy}${part}`;
    }
    return `destroyed ${object.label} ${object.destroyed.at?.line ?? 'after-main'} ${object.destroyed.why}`;
  });
}

describeIf(missing)('Trace’s traced build', () => {
  const tree = missing ? {} : readTree(CONSOLE);

  // The tracker goes into each class, every line keeps its number, and a
  // run says each object's life.
  for (const [title, {files, written = {}, lives: expected, rows, chains}] of Object.entries(CASES)) {
    test(title, async () => {
      const changed = transform(files, await treeModel(tree, files));
      for (const [name, text] of Object.entries(files)) {
        const before = text.split('\n');
        const after = changed[name].split('\n');
        assert.equal(after.length, before.length, `${title}: ${name}'s lines`);
        after.forEach((line, i) => line !== before[i] && assert.match(line, /__trace_(object|returning)/, `${title}: ${name} line ${i + 1}`));
      }
      for (const [name, texts] of Object.entries(written)) {
        for (const text of texts) {
          assert.ok(changed[name].includes(text), `${title}: ${name} has ${JSON.stringify(text)}\n${changed[name]}`);
        }
      }
      const {wasm, details} = await buildTraced(run, dump, tree, files);
      const {objects, writes} = await runWith(wasm, {model: await details()});
      assert.deepEqual(lives(objects), expected, title);
      if (rows) {
        assert.deepEqual(
          objectRows(objects).map((row) => [row.object, row.happened, row.where]),
          rows,
          title,
        );
      }
      const tables = traceTables(wasm);
      const chainsOf = (list) => list.map(({text, frames}) => [text, chainOf(tables, frames).map((frame) => `${frame.file}:${frame.line} ${frame.function}`)]);
      if (chains) {
        assert.deepEqual(chainsOf(writes), chains, title);
      }
      // The places the program keeps itself (an engine without offsets in
      // its call stacks) give the same chains and the same lives.
      const placed = await runWith(wasm, {model: await details(), places: true});
      assert.deepEqual(chainsOf(placed.writes), chainsOf(writes), `${title}: the places kept`);
      assert.deepEqual(placed.objects, objects, `${title}: the places kept`);
    });
  }

  // The quick look decides what the traced build compiles; the compiler's
  // tree, what the timeline reads: they must agree on every class (every
  // lesson, every task's solution, the cases above and a table of forms),
  // and where they cannot, the quick look gives up.
  const sets = [];
  {
    for (const {subsystem, name} of LESSONS) {
      const files = Object.fromEntries(lessonSources(subsystem, name).map((file) => [file.name, file.text]));
      sets.push({title: name, files, quick: true});
      const folder = join(ROOT, subsystem, name);
      for (const task of solutionNames(folder)) {
        sets.push({title: `${name}, try/${task}`, files: {...files, ...solutionFiles(folder, task)}, quick: true});
      }
    }
    for (const {files, title} of Object.values(CASES).map((c, i) => ({...c, title: Object.keys(CASES)[i]}))) {
      sets.push({title, files, quick: true});
    }
    for (const [title, {text, quick}] of Object.entries(FORMS)) {
      sets.push({title, files: {'main.cpp': `#include <iostream>\n${text}int main() { std::cout << "." << std::endl; }\n`}, quick, build: true});
    }
  }
  for (const {title, files, quick, build} of sets) {
    test(`the quick look reads as the compiler does: ${title}`, async () => {
      const model = quickModel(files);
      assert.equal(model !== null, quick, `${title}: ${quick ? 'read' : 'given up on'}`);
      if (model !== null) {
        const expected = transform(files, await treeModel(tree, files));
        assert.deepEqual(transform(files, model), expected, title);
      }
      if (build) {
        const {wasm} = await buildTraced(run, dump, tree, files);
        assert.equal((await runWith(wasm)).output, '.\n', title);
      }
    });
  }

  // A tree made with the file's preamble precompiled (the headers it
  // includes beyond those the precompiled header holds) holds the same
  // model as the whole tree: only the headers' declarations are left out
  // of it. A preamble of headers the precompiled header holds already
  // (<cmath>) is not precompiled. Each row: the preamble's last line (null:
  // none precompiled), and the files. An include after a using line or a
  // function is in the preamble, unless the file has a #define.
  const drawn = {...Object.fromEntries(lessonSources('number_loops', 'number_draw').map((file) => [file.name, file.text])), ...solutionFiles(join(ROOT, 'number_loops', 'number_draw'), 'random')};
  const later = (text) => ({'main.cpp': drawn['main.cpp'].replace('#include <iostream>\n#include <random>\n', text)});
  const PREAMBLES = {
    'number_draw (<iomanip>)': ['#include <iostream>', Object.fromEntries(lessonSources('number_loops', 'number_draw').map((file) => [file.name, file.text]))],
    'shape_area_menu (<cmath>, then the console layer’s header)': [null, Object.fromEntries(lessonSources('argument_exercises', 'shape_area_menu').map((file) => [file.name, file.text]))],
    'number_draw’s <random> after using namespace std': ['#include <random>', later('#include <iostream>\nusing namespace std;\n#include <random>\n')],
    'number_draw’s <random> after using-declarations, a using line after it': ['#include <random>', later('#include <iostream>\nusing std::cout;\n  using ::std::endl ;\n#include <random>\nusing namespace std;\n')],
    'number_draw’s <random> after a function': ['#include <random>', later('#include <iostream>\nint twice(int n) { return 2 * n; }\n#include <random>\n')],
    // (These two with <iomanip>, whose whole tree is small: <random>'s takes a minute.)
    '<iomanip> after a function, with a #define: the tree read without it': [
      null,
      {'main.cpp': '#include <iostream>\n#define WIDTH 4\nint twice(int n) { return 2 * n; }\n#include <iomanip>\nint main() { std::cout << std::setw(WIDTH) << twice(2) << std::endl; }\n'},
    ],
    // The code above the include names its own setw, which the header's
    // std::setw makes ambiguous there: that tree cannot be made, and the
    // whole one is.
    '<iomanip> after a class that could not be read with it': [
      '#include <iomanip>',
      {'main.cpp': '#include <iostream>\nusing namespace std;\nint setw = 2;\nclass Kat {\n public:\n  Kat() { n = setw; }\n  int n;\n};\n#include <iomanip>\nint main() {\n  Kat k;\n  cout << std::setw(3) << k.n << endl;\n}\n'},
    ],
    'a class and its copy, after <iomanip> and <vector>': [
      '#include <vector>',
      {
        'main.cpp': `#include <iomanip>\n#include <iostream>\n#include <vector>\n\nclass Kutu {\n public:\n  Kutu() {}\n  Kutu(const Kutu& other) : n(other.n) {}\n  int n = 1;\n};\n\nint main() {\n  std::vector<Kutu> v(2);\n  Kutu k = v[0];\n  for (int i = 0; i < 2; ++i) std::cout << std::setw(3) << k.n + i << std::endl;\n}\n`,
      },
    ],
  };
  for (const [title, [last, files]] of Object.entries(PREAMBLES)) {
    test(`a tree made with its preamble precompiled reads as the whole tree: ${title}`, async () => {
      const preambles = Object.values(files).map((text) => toolchain.preambleText(text, {pch: true})).filter((text) => text !== null);
      assert.deepEqual(preambles.map((text) => text.trimEnd().split('\n').pop()), last === null ? [] : [last], `${title}: the preamble to precompile`);
      assert.deepEqual(await readTrees(dump, tree, files), await treeModel(tree, files), title);
    });
  }

  // The headers the precompiled header is said to hold are among those that
  // compiling it reads.
  test('the precompiled header holds the headers it is said to', async () => {
    const command = toolchain.compileCommand(toolchain.PCH_HEADER).map((argument) => (argument === '-emit-obj' ? '-fsyntax-only' : argument));
    command.splice(command.indexOf('-o'), 2, '-dependency-file', 'read.d', '-MT', 'read', '-sys-header-deps');
    const left = await run(command, {...tree, [toolchain.CHECKS_IGNORED]: toolchain.CHECKS_IGNORED_TEXT});
    const written = left['read.d'];
    const read = new Set([...(typeof written === 'string' ? written : decoder.decode(written)).matchAll(/\/usr\/include\/c\+\+\/v1\/([\w.]+)(?=[\s\\])/g)].map((match) => match[1]));
    assert.deepEqual([...toolchain.PCH_HOLDS].filter((name) => !read.has(name)), []);
  });

  // The site build's traced programs (build-programs.mjs, through the same
  // buildTraced), with the model of each lesson's classes beside them.
  for (const {subsystem, name} of LESSONS) {
    testIf(existsSync(PROGRAMS) ? false : `no programs at ${PROGRAMS}`)(`${name}’s traced program prints what its own program prints`, async () => {
      const input = sampleInput(readLesson(join(ROOT, subsystem, name)).body);
      const wasm = new Uint8Array(readFileSync(join(PROGRAMS, `${name}.trace.wasm`)));
      const model = JSON.parse(readFileSync(join(PROGRAMS, `${name}.trace.json`), 'utf8'));
      const own = await runWith(new Uint8Array(readFileSync(join(PROGRAMS, `${name}.wasm`))), {input});
      const traced = await runWith(wasm, {input, model});
      assert.equal(traced.output, own.output, name);
      assert.ok(KEY_WAIT.has(name) || traced.output.length > 0, name);
      assert.ok(model.classes.length === 0 || traced.objects.objects.length > 0, `${name}: the tracker reports its objects`);
    });

    // Where an engine's call stacks give no offsets (WebKit), the traced
    // program keeps the places of the learner's calls itself: they must
    // give each write the chain, and each object the lines, that Node.js's
    // own call stacks give.
    testIf(existsSync(PROGRAMS) ? false : `no programs at ${PROGRAMS}`)(`${name}’s places, kept by the program, are its call stacks'`, async () => {
      const input = sampleInput(readLesson(join(ROOT, subsystem, name)).body);
      const wasm = new Uint8Array(readFileSync(join(PROGRAMS, `${name}.trace.wasm`)));
      const model = JSON.parse(readFileSync(join(PROGRAMS, `${name}.trace.json`), 'utf8'));
      const tables = traceTables(wasm);
      const [stacks, placed] = [await runWith(wasm, {input, model}), await runWith(wasm, {input, model, places: true})];
      assert.equal(placed.output, stacks.output);
      const chains = (run) => run.writes.map((write) => [write.text, chainOf(tables, write.frames)]);
      assert.deepEqual(chains(placed), chains(stacks));
      assert.ok(chains(stacks).some(([, chain]) => chain.length > 0), `${name}: a write with its chain`);
      assert.deepEqual(placed.objects, stacks.objects);
    });
  }
});
