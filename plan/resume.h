// SPDX-License-Identifier: MIT
#pragma once
// Where a broken-off run of a plan goes on: at the first planned trial that has no row in
// the record, with the plan, seed, order and repetitions the earlier rows were made with.
// Nothing is resumed by guessing: anything else is refused with the reason.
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
  // false for a trial that the closing window ended: the observer never finished it, so
  // a resumed run gives it again.
  bool finished = true;
};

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

}  // namespace plan
