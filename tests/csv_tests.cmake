# SPDX-License-Identifier: MIT
# The CSV reader and writer that the record, the plans and the renderer's list share.
baldwin_test(csv_test SOURCES csv_test.cpp LIBS baldwin_csv)
