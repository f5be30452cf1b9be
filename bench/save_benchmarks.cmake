# SPDX-License-Identifier: MIT
# The whole save of the test stimulus against a plain write and flush of its bytes.
add_executable(save_bench save_bench.cpp)
baldwin_target(save_bench)
target_link_libraries(save_bench PRIVATE baldwin_export baldwin_stimulus baldwin_raster benchmark::benchmark)
