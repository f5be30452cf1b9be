// SPDX-License-Identifier: MIT
#pragma once
// The trials of the files a statistics tool is given, summarized: each file read whole
// and told by its header (stats::read_trials), the lines left out and the rows not
// averaged named on the error stream under the program's name.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "stats/summary.h"

namespace tools {

// None when a file cannot be read or holds no trials (said on `errors` as
// "PROGRAM: FILE: why").
std::optional<stats::Summary> summarize_files(std::string_view program, const std::vector<std::string>& files,
                                              std::ostream& errors);

}  // namespace tools
