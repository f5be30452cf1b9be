# SPDX-License-Identifier: MIT
# The statistics of trials, without a window.
baldwin_test(stats_test SOURCES stats_test.cpp LIBS baldwin_stats baldwin_record)
# The same files summarized by pandas: baldwin-summary must print the same tables. Debian's
# own python3, which python3-pandas is installed for.
add_test(NAME stats_pandas
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/stats_pandas_test.py $<TARGET_FILE:baldwin-summary>
          ${CMAKE_CURRENT_SOURCE_DIR}/data/stats_record.csv ${CMAKE_CURRENT_SOURCE_DIR}/data/stats_record_v4.csv
          ${CMAKE_CURRENT_SOURCE_DIR}/data/stats_web.csv)
# baldwin-report's files from the same fixtures.
add_test(NAME report_tool
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/report_tool_test.py $<TARGET_FILE:baldwin-report>
          $<TARGET_FILE:baldwin-summary>
          ${CMAKE_CURRENT_SOURCE_DIR}/data/stats_record.csv ${CMAKE_CURRENT_SOURCE_DIR}/data/stats_record_v4.csv
          ${CMAKE_CURRENT_SOURCE_DIR}/data/stats_web.csv)
# The README's pandas and R snippets for summary.csv's numbers.
add_test(NAME readme_report_snippets
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/readme_report_snippets_test.py ${PROJECT_SOURCE_DIR}/README.md
          ${CMAKE_CURRENT_SOURCE_DIR}/data $<TARGET_FILE:baldwin-summary>)
