// SPDX-License-Identifier: MIT
// The build embeds the WebAssembly module in the bundle as its bytes.
declare module "*.wasm" {
  const bytes: Uint8Array;
  export default bytes;
}
