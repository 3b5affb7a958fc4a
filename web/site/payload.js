// The bytes of a payload script (see tools/compiler-assets.mjs): base64 of
// gzip, decoded and unpacked with the browser's own DecompressionStream.
// The bytes reach the stream through a Response, not a Blob: in Safari's
// engine a Worker of a page opened from disk cannot read a Blob it made
// (NotReadableError), while a Response's body it reads everywhere.
export async function decodePayload(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  const stream = new Response(bytes).body.pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Several files packed in one (packFiles in tools/compiler-assets.mjs).
export function unpackFiles(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(0, true);
  const index = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length)));
  const start = 4 + length;
  const files = {};
  for (const [name, [offset, size, text]] of Object.entries(index)) {
    const content = bytes.slice(start + offset, start + offset + size);
    files[name] = text ? new TextDecoder().decode(content) : content;
  }
  return files;
}
