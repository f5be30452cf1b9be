# SPDX-License-Identifier: MIT
# One adjustment step through the window against the comparison drawing alone.
add_executable(window_step_bench window_step_bench.cpp)
baldwin_target(window_step_bench QT)
target_link_libraries(window_step_bench PRIVATE baldwin_app Qt6::Test benchmark::benchmark)
