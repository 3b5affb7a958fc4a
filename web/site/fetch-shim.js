// @ts-check
// The compiler asks `fetch` for its WebAssembly and its file system, and a
// Worker of a page opened from disk may not fetch: this answers with what
// the page handed over. A file's bytes are answered as they are; a module
// compiled here already (a WebAssembly.Module) is answered by name, and
// WebAssembly.compileStreaming gives it back for that answer, so that the
// compiler's 72 MB are not read and copied once more. Imported before the
// compiler, which takes `fetch` as it loads.
export const served = new Map();

const SERVED = 'X-Lessons-Served';

const original = self.fetch?.bind(self);
self.fetch = async (url, init) => {
  const name = String(url).split('/').pop();
  if (served.has(name)) {
    const content = served.get(name);
    if (content instanceof WebAssembly.Module) {
      return new Response(new Uint8Array(0), {headers: {'Content-Type': 'application/wasm', [SERVED]: name}});
    }
    return new Response(content, {headers: {'Content-Type': 'application/octet-stream'}});
  }
  if (original) {
    return original(url, init);
  }
  throw new TypeError(`no ${name} here`);
};

const compileStreaming = WebAssembly.compileStreaming?.bind(WebAssembly);
WebAssembly.compileStreaming = async (source) => {
  const response = await source;
  const module = served.get(response.headers.get(SERVED));
  return module instanceof WebAssembly.Module ? module : compileStreaming(response);
};
