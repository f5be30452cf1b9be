# SPDX-License-Identifier: MIT
# The statistics of trials, without a window.
baldwin_test(stats_test SOURCES stats_test.cpp LIBS baldwin_stats baldwin_record)
