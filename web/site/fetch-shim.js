// The compiler asks `fetch` for its WebAssembly and its file system, and a
// Worker of a page opened from disk may not fetch: this answers with the
// bytes the page handed over. Imported before the compiler, which takes
// `fetch` as it loads.
export const served = new Map();

const original = self.fetch?.bind(self);
self.fetch = async (url, init) => {
  const name = String(url).split('/').pop();
  if (served.has(name)) {
    return new Response(served.get(name), {
      headers: {'Content-Type': name.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream'},
    });
  }
  if (original) {
    return original(url, init);
  }
  throw new TypeError(`no ${name} here`);
};
