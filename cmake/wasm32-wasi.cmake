# SPDX-License-Identifier: MIT
# The drawing code for the browser: Debian's clang 19 with wasi-libc and libc++ for
# wasm32 (packages clang-19, lld-19, libc++-19-dev-wasm32, libclang-rt-19-dev-wasm32,
# wasi-libc). Use with -DBALDWIN_WASM=ON.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# A test program of the compiler checks would need the WASI start-up; a library does not.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
