# SPDX-License-Identifier: MIT
# The error box for a huge pasted text against the same box for a short one.
add_executable(error_box_bench error_box_bench.cpp)
baldwin_target(error_box_bench QT)
target_link_libraries(error_box_bench PRIVATE baldwin_platform_qt benchmark::benchmark)
# The screen of the real-window tests.
target_compile_definitions(error_box_bench PRIVATE
  BALDWIN_SCREEN_CONFIG="${PROJECT_SOURCE_DIR}/tests/data/screen_1280x1024.json")
