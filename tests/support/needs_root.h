// SPDX-License-Identifier: MIT
#pragma once
// Cases that mount a file system, give files to other users or set a file's flags need
// root. An ordinary user's run skips them, saying what they need (scripts/test.sh names
// them at its end). Run as root, as CI runs the tests, they must run: where the machine
// still does not let them (a container without the right to mount), they fail, saying
// why, rather than pass unseen.
#include <gtest/gtest.h>

#include <unistd.h>

// Usage: SKIP_UNLESS_ROOT("to mount a small tmpfs");
#define SKIP_UNLESS_ROOT(to_do)                                \
  do {                                                         \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root " to_do; \
  } while (false)
