# SPDX-License-Identifier: MIT
add_executable(drawing_bench drawing_bench.cpp)
baldwin_target(drawing_bench)
target_link_libraries(drawing_bench PRIVATE baldwin_stimulus baldwin_raster benchmark::benchmark_main)
