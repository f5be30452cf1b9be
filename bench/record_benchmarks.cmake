# SPDX-License-Identifier: MIT
# Ending a recorded trial against a bare 200-byte append and fsync.
add_executable(record_bench record_bench.cpp)
baldwin_target(record_bench)
target_link_libraries(record_bench PRIVATE baldwin_record benchmark::benchmark)
