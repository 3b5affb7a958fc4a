// @ts-check
// The linker's error of a function declared and used but never defined,
// said after it as a compile error is, at the line that calls the function
// (toolchain.js's explainedLinkErrors), and the status's words for it. The
// page's own build of such a program: faults.test.mjs.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {toolchain} from '../site/toolchain.js';

const error = (symbol) => `wasm-ld: error: obj/main.o: undefined symbol: ${symbol}`;

// Each: main.cpp, the symbol, and the line added after the linker's (null:
// none).
const cases = {
  'called, declared, defined with other parameters': [
    'void swap(int& a, int& b);\n\nint main() {\n  int x = 1, y = 2;\n  swap(x, y);\n}\n\nvoid swap(int a, int b) {\n}\n',
    'swap(int&, int&)',
    'main.cpp:5:3: error: swap(int&, int&) is called here, but never defined: main.cpp line 1 declares it, and no body of it was written; the one defined at main.cpp line 8 has other parameters, so it is another function',
  ],
  'a member called through a pointer, its class declaring it': [
    'class Box {\n public:\n  int area();\n};\n\nint main() {\n  Box b;\n  Box* p = &b;\n  return p->area();\n}\n',
    'Box::area()',
    'main.cpp:9:13: error: Box::area() is called here, but never defined: main.cpp line 3 declares it, and no body of it was written',
  ],
  'a call in a return, after the name in a comment and a string': [
    '#include <iostream>\nint twice(int);\n// twice(1) is 2\nint main() {\n  std::cout << "twice(2)";\n  return twice(3);\n}\n',
    'twice(int)',
    'main.cpp:6:10: error: twice(int) is called here, but never defined: main.cpp line 2 declares it, and no body of it was written',
  ],
  'only declared, its address taken': ['int twice(int);\nint main() {\n  int (*f)(int) = twice;\n  return f(1);\n}\n', 'twice(int)', 'main.cpp:1:5: error: twice(int) is declared here, but never defined: no body of it was written'],
  'a constructor declared in its class, a variable made with it': [
    'class Box {\n public:\n  Box(int side);\n};\n\nint main() {\n  Box* none = nullptr;\n  Box b(2);\n}\n',
    'Box::Box(int)',
    'main.cpp:8:3: error: Box::Box(int) is called here, but never defined: main.cpp line 3 declares it, and no body of it was written',
  ],
  'a variable, not a function': ['extern int count;\nint main() {\n  return count;\n}\n', 'count', null],
};
for (const [title, [code, symbol, said]] of Object.entries(cases)) {
  test(title, () => {
    const messages = `${error(symbol)}\nwasm-ld: error: linking failed\n`;
    const explained = toolchain.explainedLinkErrors(messages, {'main.cpp': code, 'notes.txt': `${symbol.split('(')[0]}(1)`});
    assert.equal(explained, said === null ? messages : messages.replace('\n', `\n${said}\n`));
    const [first] = toolchain.parseDiagnostics(explained);
    assert.equal(first === undefined ? null : `${first.file}:${first.line}:${first.column}: error: ${first.message}`, said);
  });
}

test('the status names the call and the declaration', () => {
  const [first] = toolchain.parseDiagnostics(toolchain.explainedLinkErrors(error('swap(int&, int&)'), {'main.cpp': cases['called, declared, defined with other parameters'][0]}));
  assert.equal(toolchain.linkError(first), 'The program could not be linked: main.cpp line 5 calls swap(int&, int&), which is declared (main.cpp line 1) but never defined; nothing ran.');
  assert.equal(toolchain.linkError({file: 'main.cpp', line: 3, column: 1, severity: 'error', message: "use of undeclared identifier 'b'"}), null);
});
