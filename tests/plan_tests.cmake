# SPDX-License-Identifier: MIT
# Plans of trials, without a window.
baldwin_test(plan_test SOURCES plan_test.cpp LIBS baldwin_plan baldwin_digest)
# A planned run decided from a damaged or edited record, without a window.
baldwin_test(plan_run_test SOURCES plan_run_test.cpp LIBS baldwin_app baldwin_digest)
# The README's pandas, R and plot snippets on the record of a resumed run. Debian's own
# python3, which python3-pandas is installed for (another python3 earlier on the PATH may
# have no pandas).
add_test(NAME readme_snippets
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/readme_snippets_test.py ${PROJECT_SOURCE_DIR}/README.md
          ${CMAKE_CURRENT_SOURCE_DIR}/data $<TARGET_FILE:baldwin>)
