# SPDX-License-Identifier: MIT
# The record of the trials and the command line, without a window.
baldwin_test(record_test SOURCES record_test.cpp LIBS baldwin_record baldwin_csv)
# Two real programs on one record file; some cases mount a small tmpfs (root only).
baldwin_test(record_shared_test SOURCES record_shared_test.cpp LIBS baldwin_record)
baldwin_test(command_line_test SOURCES command_line_test.cpp LIBS baldwin_app)
add_dependencies(command_line_test baldwin)
