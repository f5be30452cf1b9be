# SPDX-License-Identifier: MIT
# The record of the trials and the command line, without a window.
baldwin_test(record_test SOURCES record_test.cpp LIBS baldwin_record baldwin_csv)
# The constant error in per cent, against the table the web plugin's tests share.
baldwin_test(constant_error_test SOURCES constant_error_test.cpp LIBS baldwin_measure)
baldwin_test(screen_size_test SOURCES screen_size_test.cpp LIBS baldwin_measure)
# A planned session cut off by a power cut at every write and flush, and resumed.
baldwin_test(record_power_cut_test SOURCES record_power_cut_test.cpp LIBS baldwin_app)
# Two real programs on one record file; some cases mount a small tmpfs (root only).
baldwin_test(record_shared_test SOURCES record_shared_test.cpp LIBS baldwin_record)
baldwin_test(command_line_test SOURCES command_line_test.cpp trial_list_test.cpp LIBS baldwin_app)
add_dependencies(command_line_test baldwin)
