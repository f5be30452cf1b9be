# SPDX-License-Identifier: MIT
# `cmake --graphviz=deps.dot build` draws the programs and our libraries only.
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_INTERFACE_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_IGNORE_TARGETS ".*_test$" ".*_bench$" ".*_fuzz$")
