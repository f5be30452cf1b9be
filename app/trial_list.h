// SPDX-License-Identifier: MIT
#pragma once
// --list: the trials of a plan's run, in the order the run would give them, as CSV on
// standard output, so that the order can be seen before the run and kept with the data.
// No window, no display, no record.
#include <cstdint>
#include <ostream>

#include "app/command_line.h"

namespace baldwin {

// Writes the list of the run `options` describe to `out`; `clock_seed` is the seed when
// --seed is not given, which is then named on `err`. Returns the exit status: 0, 2 for a
// plan that cannot run (its message on `err`), 1 when `out` could not take the list.
int list_trials(const Options& options, std::uint32_t clock_seed, std::ostream& out, std::ostream& err);

}  // namespace baldwin
