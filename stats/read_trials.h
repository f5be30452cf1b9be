// SPDX-License-Identifier: MIT
#pragma once
// The trials of a file, whichever program wrote it, told by its header: a baldwin record
// (read by the record's own reader, in the columns of its version), or a table that
// names the record's columns among others, in any order (the web plugin's data). Errors
// are values, not exceptions: the browser's build takes this too.
#include <string>
#include <string_view>
#include <vector>

#include "record/trial_row.h"

namespace stats {

// A line (or a record over several lines) that holds no trial we can read.
struct UnreadLine {
  int line = 0;  // where it starts, from 1
  std::string reason;
};

struct TrialsRead {
  std::vector<record::TrialRow> rows;  // every row read, finished or not
  std::vector<UnreadLine> unread;
  // Not empty: the file holds no trials we can read, and why (to follow "FILE: ").
  std::string problem;
};

// The columns a table must have, by the record's names.
inline constexpr std::string_view kTableColumns[] = {"observer",     "shape",       "figure_size",
                                                     "test_length",  "start_length", "final_length"};

// What a table may have beside them for the trials' angles, read in this order (the
// width makes the row's screen, the others fill it in).
inline constexpr std::string_view kViewingColumns[] = {"screen_width_mm", "screen_height_mm", "px_per_mm",
                                                       "screen_size_source", "viewing_distance_mm"};

// A whole file's bytes.
TrialsRead read_trials(std::string_view bytes);

}  // namespace stats
