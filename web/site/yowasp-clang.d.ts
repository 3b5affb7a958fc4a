// What tools/bundles.mjs adds to @yowasp/clang's runtime as it bundles the
// compiler's Worker (its CLANG_CHANGES), which the package's own types do
// not have: prepareLLVM(count) keeps `count` instances of the compiler made
// ahead, for the next runs to take. Only types, for the type check.
export {};

declare module '@yowasp/clang' {
  export function prepareLLVM(count: number): void;
}
