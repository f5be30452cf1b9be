// SPDX-License-Identifier: MIT
#pragma once
// Where a broken-off run of a plan goes on: at the first planned trial that has no
// finished row in the record, with the plan, seed, order and repetitions the earlier rows
// were made with. Nothing is resumed by guessing, and no second run of a plan starts
// while the observer has one that is not finished: anything else is refused with the
// reason.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plan/plan_file.h"
#include "plan/trial_order.h"

namespace plan {

// One row of the record, as far as resuming needs it.
struct RecordedTrial {
  std::string observer;
  std::string plan_file;
  std::string plan_sha256;  // empty: a row without a plan
  RunSettings run;
  int position = 0;
  // false for a trial the observer did not finish (broken off by the closing window, or
  // without a setting): a resumed run gives it again.
  bool finished = true;
};

// A run of the plan that the record holds for one observer.
struct RecordedRun {
  RunSettings run;
  std::size_t trials = 0;    // the run's trials; 0 when no run of the plan has these settings
  std::size_t recorded = 0;  // of them, those with a finished row
  bool finished() const { return trials > 0 && recorded == trials; }
};

// "seed 7, order random, repetitions 2: 23 of 56 trials recorded".
std::string describe(const RecordedRun& run);

// The runs of `plan` (of its text in any form) that `rows` hold for `observer`, in the
// order the record first shows them.
std::vector<RecordedRun> recorded_runs(const Plan& plan, Starts starts, const std::string& observer,
                                       std::span<const RecordedTrial> rows);

// Why a new run of `plan` with `run` may not start for `observer`: the record holds a
// run of theirs that is not finished (which --resume goes on with), or one with these
// very settings (two runs that no resume could tell apart). Empty when it may start.
std::string new_run_refusal(const Plan& plan, Starts starts, const std::string& observer, const RunSettings& run,
                            std::span<const RecordedTrial> rows);

// What the command line says: the observer, and the settings given with --resume (the
// others are taken from the record).
struct ResumeRequest {
  std::string observer;
  std::optional<std::uint32_t> seed;
  std::optional<Order> order;
  std::optional<int> repetitions;
};

struct Resumption {
  RunSettings run;
  std::vector<PlannedTrial> trials;  // the whole run, as it was first planned
  std::vector<std::size_t> missing;  // indices into trials without a finished row, in order
  std::size_t recorded = 0;          // trials of the run with a finished row
};

struct ResumeResult {
  std::optional<Resumption> resumption;
  std::string refusal;  // why not, when there is no resumption
};

ResumeResult resume(const Plan& plan, Starts starts, const ResumeRequest& request,
                    std::span<const RecordedTrial> rows);

// How an observer ID given differs from one in the record, when only by blanks, upper
// and lower case or leading zeros (a spreadsheet reads 001 as the number 1): "leading
// zeros"; empty when they differ otherwise or not at all.
std::string near_miss(std::string_view given, std::string_view recorded);

}  // namespace plan
