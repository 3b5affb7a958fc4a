// @ts-check
// The bytes of a payload script (see tools/compiler-assets.mjs): base64 of
// gzip, decoded and unpacked with the browser's own DecompressionStream.
// The bytes reach the stream through a stream made here, not a Blob: in
// Safari's engine a Worker of a page opened from disk cannot read a Blob it
// made (NotReadableError), while these it reads everywhere.

// Base64 into bytes: at once where the engine can, else through atob a
// piece at a time, so that no second copy of the whole text is made.
const PIECE = 1 << 20; // characters of base64, a multiple of 4

export function fromBase64(base64) {
  if (Uint8Array.fromBase64) {
    return Uint8Array.fromBase64(base64);
  }
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  const bytes = new Uint8Array((base64.length / 4) * 3 - padding);
  let filled = 0;
  for (let at = 0; at < base64.length; at += PIECE) {
    const binary = atob(base64.slice(at, at + PIECE));
    for (let i = 0; i < binary.length; ++i) {
      bytes[filled++] = binary.charCodeAt(i);
    }
  }
  return bytes;
}

// A payload's base64: a string, or the comment of a function
// (commentPayloadScript in tools/compiler-assets.mjs).
export function payloadText(value) {
  if (typeof value !== 'function') {
    return value;
  }
  const source = Function.prototype.toString.call(value);
  return source.slice(source.indexOf('/*') + 2, source.lastIndexOf('*/'));
}

// The gzip `bytes` unpacked, as a stream. The stream is fed a piece at a
// time as it is read, and lets go of `bytes` at its end.
const STREAM_PIECE = 1 << 20; // bytes

function unpackStream(bytes) {
  let at = 0;
  const source = new ReadableStream(
    {
      pull(controller) {
        if (at >= bytes.length) {
          bytes = null;
          controller.close();
          return;
        }
        controller.enqueue(bytes.subarray(at, at + STREAM_PIECE));
        at += STREAM_PIECE;
      },
    },
    {highWaterMark: 0},
  );
  return source.pipeThrough(new DecompressionStream('gzip'));
}

// Frees the memory of `bytes` now, where they are a whole buffer and the
// engine can (ArrayBuffer's transfer: the buffer is emptied), rather than
// at the next garbage collection: WebKit and Firefox would otherwise hold
// the compiler's bytes alongside what they compile of them. Nothing may
// read `bytes` after.
export function letGo(bytes) {
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) {
    /** @type {any} */ (bytes.buffer).transfer?.(0);
  }
}

// The gzip `bytes` unpacked into one buffer of their size (gzip's last four
// bytes, little-endian, hold it modulo 2^32), filled as the stream gives
// its pieces, rather than the pieces joined at the end (the whole twice),
// each piece let go of once copied: at Edit's peak, 50 to 70 MB fewer in
// WebKit and Firefox, and some 25 MB more in Chromium (as measured; its
// garbage collector seems to run later when less memory is counted held).
export async function unpackBytes(bytes) {
  if (bytes.length < 18 || bytes[0] !== 0x1f || bytes[1] !== 0x8b) {
    throw new Error('a payload is not gzip');
  }
  const size = new DataView(bytes.buffer, bytes.byteOffset + bytes.length - 4, 4).getUint32(0, true);
  const unpacked = new Uint8Array(size);
  let filled = 0;
  const reader = unpackStream(bytes).getReader();
  for (;;) {
    const {done, value} = await reader.read();
    if (done) {
      break;
    }
    if (filled + value.length > size) {
      throw new Error(`a payload unpacked to more than the ${size} bytes it said`);
    }
    unpacked.set(value, filled);
    filled += value.length;
    letGo(value);
  }
  if (filled !== size) {
    throw new Error(`a payload unpacked to ${filled} bytes, not ${size}`);
  }
  return unpacked;
}

export function decodePayload(base64) {
  return unpackBytes(fromBase64(base64));
}

// Several files packed in one, as packFiles in tools/compiler-assets.mjs
// packs them: for a Worker to be handed one buffer (transferred) rather
// than a copy of each file.
export function packFiles(files) {
  const encoder = new TextEncoder();
  const index = {};
  const parts = [];
  let offset = 0;
  for (const [name, content] of Object.entries(files)) {
    const bytes = typeof content === 'string' ? encoder.encode(content) : content;
    index[name] = [offset, bytes.length, typeof content === 'string'];
    parts.push(bytes);
    offset += bytes.length;
  }
  const json = encoder.encode(JSON.stringify(index));
  const packed = new Uint8Array(4 + json.length + offset);
  new DataView(packed.buffer).setUint32(0, json.length, true);
  packed.set(json, 4);
  let at = 4 + json.length;
  for (const part of parts) {
    packed.set(part, at);
    at += part.length;
  }
  return packed;
}

// Several files packed in one (packFiles in tools/compiler-assets.mjs, or
// the one above). The files are views of `bytes`, not copies.
export function unpackFiles(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(0, true);
  const index = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length)));
  const start = 4 + length;
  const files = {};
  for (const [name, [offset, size, text]] of Object.entries(index)) {
    const content = bytes.subarray(start + offset, start + offset + size);
    files[name] = text ? new TextDecoder().decode(content) : content;
  }
  return files;
}
