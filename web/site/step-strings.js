// @ts-check
// libc++'s layout of a std::string, which Step reads (step-record.js for
// the text of a long one, step-state.js for the value), as its ABI version
// has it: version 2 (its names in std::__2, as the page's compiler's
// library) puts the text or its pointer first and the flag of a long one in
// the last byte's high bit; version 1 puts the flag in the first byte's low
// bit with a short one's size, and a long one's pointer last. A long one
// holds its size at 4 and a pointer to its text, which is in a block of the
// C++ library's.

/** @typedef {{long: (bytes: Uint8Array) => boolean, shortSize: (bytes: Uint8Array) => number, shortText: number, longSize: number, longData: number}} StringLayout */

/** @type {Readonly<Record<number, StringLayout>>} */
export const STRING_LAYOUTS = Object.freeze({
  2: {long: (bytes) => (bytes[11] & 0x80) !== 0, shortSize: (bytes) => bytes[11] & 0x7f, shortText: 0, longSize: 4, longData: 0},
  1: {long: (bytes) => (bytes[0] & 1) !== 0, shortSize: (bytes) => bytes[0] >> 1, shortText: 1, longSize: 4, longData: 8},
});

// The size of a std::string of either layout (wasm32).
export const STRING_SIZE = 12;
