# SPDX-License-Identifier: MIT
# The renderer's whole run, one file and a set of 1,000, against a program that only
# writes the same bytes.
add_executable(bare_write bare_write.cpp)
baldwin_target(bare_write)
add_executable(render_bench render_bench.cpp)
baldwin_target(render_bench)
target_compile_definitions(render_bench PRIVATE BALDWIN_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(render_bench PRIVATE benchmark::benchmark)
add_dependencies(render_bench baldwin-render bare_write)
