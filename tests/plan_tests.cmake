# SPDX-License-Identifier: MIT
# Plans of trials, without a window.
baldwin_test(plan_test SOURCES plan_test.cpp LIBS baldwin_plan baldwin_digest)
