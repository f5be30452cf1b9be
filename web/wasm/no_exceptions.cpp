// SPDX-License-Identifier: MIT
// Debian's C++ runtime for wasm32 is built without exception support, so a throw has
// nothing to unwind to. The module's interface checks its inputs so that the drawing
// code never throws; should it throw all the same, the module traps and the page gets
// a RuntimeError instead of a link failure here.
#include <cstddef>

extern "C" void* __cxa_allocate_exception(std::size_t) { __builtin_trap(); }
extern "C" void __cxa_throw(void*, void*, void (*)(void*)) { __builtin_trap(); }
