# SPDX-License-Identifier: MIT
# Plans of trials, without a window.
baldwin_test(plan_test SOURCES plan_test.cpp LIBS baldwin_plan baldwin_digest)
# A planned run decided from a damaged or edited record, without a window.
baldwin_test(plan_run_test SOURCES plan_run_test.cpp LIBS baldwin_app)
