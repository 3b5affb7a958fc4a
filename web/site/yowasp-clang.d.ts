// What tools/bundles.mjs adds to @yowasp/clang's runtime as it bundles the
// compiler's Worker (its CLANG_CHANGES), which the package's own types do
// not have: prepareLLVM(count) keeps `count` instances of the compiler made
// ahead, for the next runs to take; resourcesOfLLVM() is what the runtime
// loaded (its modules, compiled, and its file system), null before it has,
// and provideLLVM(resources) gives another Worker's runtime the same, so
// that it loads nothing itself. Only types, for the type check.
export {};

declare module '@yowasp/clang' {
  export type LLVMResources = {modules: Record<string, WebAssembly.Module>; filesystem: Record<string, object>};
  export function prepareLLVM(count: number): void;
  export function resourcesOfLLVM(): LLVMResources | null;
  export function provideLLVM(resources: LLVMResources): void;
}
