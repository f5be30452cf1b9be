// SPDX-License-Identifier: MIT
#include "plan/resume.h"

#include <algorithm>

namespace plan {

namespace {

std::string settings_text(const RunSettings& run) {
  return "seed " + std::to_string(run.seed) + ", order " + std::string(order_name(run.order)) +
         ", repetitions " + std::to_string(run.repetitions);
}

ResumeResult refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

}  // namespace

ResumeResult resume(const Plan& plan, Starts starts, const ResumeRequest& request,
                    std::span<const RecordedTrial> rows) {
  const std::string whose = "observer '" + request.observer + "'";
  const std::string of_plan = "plan " + plan.file_name;

  std::vector<RunSettings> runs;  // in the order the record first shows them
  bool other_contents = false;
  std::vector<std::string> other_plans;
  for (const RecordedTrial& row : rows) {
    if (row.observer != request.observer) continue;
    if (row.plan_sha256 != plan.sha256) {
      if (row.plan_sha256.empty()) continue;
      if (row.plan_file == plan.file_name) {
        other_contents = true;
      } else if (std::find(other_plans.begin(), other_plans.end(), row.plan_file) == other_plans.end()) {
        other_plans.push_back(row.plan_file);
      }
      continue;
    }
    if (std::find(runs.begin(), runs.end(), row.run) == runs.end()) runs.push_back(row.run);
  }
  if (runs.empty() && other_contents) {
    return refused("the record's rows of " + of_plan + " for " + whose +
                   " were made from other contents of that file: resume with the file as it "
                   "was then, or start a new record");
  }
  if (runs.empty()) {
    std::string others;
    for (const std::string& name : other_plans)
      others += (others.empty() ? ", only of plan " : " and ") + name;
    return refused("the record holds no rows of " + of_plan + " for " + whose + others +
                   ": start without --resume");
  }

  std::vector<RunSettings> chosen;
  for (const RunSettings& run : runs) {
    if ((!request.seed || *request.seed == run.seed) && (!request.order || *request.order == run.order) &&
        (!request.repetitions || *request.repetitions == run.repetitions)) {
      chosen.push_back(run);
    }
  }
  std::string found;
  for (const RunSettings& run : runs) found += (found.empty() ? "" : "; ") + settings_text(run);
  if (chosen.empty()) {
    return refused("the record's rows of " + of_plan + " for " + whose + " were made with " + found +
                   ", not as the options say: leave out the options that differ");
  }
  if (chosen.size() > 1) {
    return refused("the record holds " + std::to_string(chosen.size()) + " runs of " + of_plan + " for " +
                   whose + " (" + found + "): choose one with --seed, --order or --repetitions");
  }

  Checked<std::vector<PlannedTrial>> trials = plan_trials(plan, chosen.front(), starts);
  if (!trials.value) {
    return refused("the record's rows of " + of_plan + " for " + whose + " were made with " + found +
                   ", which no run of this plan can have: the record was changed");
  }
  Resumption resumption{chosen.front(), std::move(*trials.value), {}, 0};
  std::vector<bool> has_row(resumption.trials.size(), false);
  for (const RecordedTrial& row : rows) {
    if (row.observer != request.observer || row.plan_sha256 != plan.sha256 || row.run != resumption.run)
      continue;
    if (row.position < 1 || static_cast<std::size_t>(row.position) > has_row.size()) {
      return refused("the record has a row of " + of_plan + " for " + whose + " at trial " +
                     std::to_string(row.position) + ", but the run has " + std::to_string(has_row.size()) +
                     " trials: the record was changed");
    }
    if (row.finished) has_row[static_cast<std::size_t>(row.position) - 1] = true;
  }
  for (std::size_t i = 0; i < has_row.size(); ++i) {
    if (has_row[i]) {
      ++resumption.recorded;
    } else {
      resumption.missing.push_back(i);
    }
  }
  if (resumption.missing.empty()) {
    return refused("all " + std::to_string(has_row.size()) + " trials of " + of_plan + " for " + whose +
                   " are recorded already: nothing to resume");
  }
  return {std::move(resumption), {}};
}

}  // namespace plan
