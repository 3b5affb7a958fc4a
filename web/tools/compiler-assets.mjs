// @ts-check
// The compiler as a page opened from disk can load it: @yowasp/clang's
// WebAssembly and its file system of headers and libraries, each carried in a
// script (gzip, then base64) that leaves its bytes in `self.lessonAssets`,
// since a page from disk may neither fetch nor import. Only what a lesson
// can use of the file system is kept: the C and C++ headers, the libraries
// the link names, and none of the other targets' headers.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {WEB} from './toolchain.mjs';

const PACKAGE = join(WEB, 'node_modules/@yowasp/clang/gen');
export const CORE_MODULES = ['llvm.core.wasm', 'llvm.core2.wasm', 'llvm.core3.wasm', 'llvm.core4.wasm'];
export const RESOURCES = 'llvm-resources.tar';

// The files of the compiler's /usr that a lesson can need.
const KEEP = [
  /^include\/c\+\+\/v1\/(?!__cxx03\/)/, // libc++ for C++17 (its C++03 copy is never read)
  /^include\/wasm32-wasip1\//, // wasi-libc
  /^include\/(?!.*(intrin|_protos|opencl|altivec|hexagon|hvx|arm_|arm64|riscv|sifive|amx|avx|lasx|lsx|msa|s390|htm|velintrin|hlsl|cuda|hip|nvptx|ptx|sanitizer|xray|fuzzer|profile|orc|openmp|omp|ppc|zos|llvm_libc|wasm_simd|yvals))[\w+-]+\.h$/,
  /^lib\/wasm32-wasip1\/(crt1-command\.o|libc\.a|libc\+\+\.a|libc\+\+abi\.a|libc-printscan-long-double\.a|libwasi-emulated-signal\.a|libwasi-emulated-process-clocks\.a)$/,
  /^lib\/wasm32-unknown-wasip1\/libclang_rt\.builtins\.a$/,
];

const BLOCK = 512;

function field(header, at, length) {
  const bytes = header.subarray(at, at + length);
  const end = bytes.indexOf(0);
  return Buffer.from(end < 0 ? bytes : bytes.subarray(0, end)).toString('latin1');
}

// The resource tar with only the files kept, and the folders above them,
// each entry copied as it was.
export function prunedResources() {
  const tar = readFileSync(join(PACKAGE, RESOURCES));
  const entries = [];
  for (let at = 0; at + BLOCK <= tar.length; ) {
    const header = tar.subarray(at, at + BLOCK);
    const name = field(header, 0, 100);
    if (name === '') {
      break;
    }
    const size = parseInt(field(header, 124, 12).trim() || '0', 8);
    const length = BLOCK + Math.ceil(size / BLOCK) * BLOCK;
    const directory = field(header, 156, 1) === '5';
    entries.push({name: name.replace(/\/$/, ''), directory, bytes: tar.subarray(at, at + length)});
    at += length;
  }
  const files = entries.filter((entry) => !entry.directory && KEEP.some((rule) => rule.test(entry.name)));
  const folders = new Set();
  for (const file of files) {
    const parts = file.name.split('/');
    for (let i = 1; i < parts.length; ++i) {
      folders.add(parts.slice(0, i).join('/'));
    }
  }
  const kept = entries.filter((entry) => (entry.directory ? folders.has(entry.name) : files.includes(entry)));
  return Buffer.concat([...kept.map((entry) => entry.bytes), Buffer.alloc(2 * BLOCK)]);
}

export function coreModule(name) {
  return readFileSync(join(PACKAGE, name));
}

// Several files in one: a 4-byte length, a JSON index {name: [offset,
// length, isText]}, then the bytes. The compiler's Worker unpacks it
// (unpackFiles in site/payload.js).
export function packFiles(files) {
  const index = {};
  const parts = [];
  let offset = 0;
  for (const [name, content] of Object.entries(files)) {
    const bytes = typeof content === 'string' ? Buffer.from(content, 'utf8') : Buffer.from(content);
    index[name] = [offset, bytes.length, typeof content === 'string'];
    parts.push(bytes);
    offset += bytes.length;
  }
  const json = Buffer.from(JSON.stringify(index), 'utf8');
  const length = Buffer.alloc(4);
  length.writeUInt32LE(json.length);
  return Buffer.concat([length, json, ...parts]);
}

// A script that leaves `bytes` (gzip) in self.lessonAssets[name], as base64.
export function payloadScript(name, bytes) {
  const data = gzipSync(bytes, {level: 9}).toString('base64');
  return `(self.lessonAssets = self.lessonAssets || {})[${JSON.stringify(name)}] = "${data}";\n`;
}

// The same for the compiler's large payloads, its base64 in the comment of
// a function (payloadText in site/payload.js reads it). A string literal
// would be a second copy of the script's text in the page's memory; the
// function's source is the script's text itself (in Chromium, a slice of
// it), tens of MB fewer until the page's next garbage collection.
export function commentPayloadScript(name, bytes) {
  const data = gzipSync(bytes, {level: 9}).toString('base64');
  return `(self.lessonAssets = self.lessonAssets || {})[${JSON.stringify(name)}] = function () {/*${data}*/};\n`;
}

// A script that leaves a script's text in self.lessonAssets[name].
export function sourceScript(name, text) {
  return `(self.lessonAssets = self.lessonAssets || {})[${JSON.stringify(name)}] = ${JSON.stringify(text)};\n`;
}
