// SPDX-License-Identifier: MIT
#include "app/run_results.h"

#include <cstring>
#include <vector>

#include "fileio/file_io.h"
#include "stats/read_trials.h"

namespace baldwin {

RunResults read_run_results(const std::string& path, const PlanRun& run, const std::string& observer) {
  RunResults results;
  results.observer = observer;
  results.plan_file = run.plan.file_name;
  // The planned count comes from the whole run, even when the record holds fewer rows.
  results.planned = run.trials.size();
  const fileio::FileBytes file = fileio::read_whole_file(path);
  // On a read failure the errno becomes the problem text, and the summary stays empty.
  if (file.error != 0) {
    results.problem = std::strerror(file.error);
    return results;
  }
  stats::TrialsRead read = stats::read_trials(file.bytes);
  if (!read.problem.empty()) {
    results.problem = read.problem;
    return results;
  }
  // Rows that run.holds rejects for this run and observer are removed before the summary, so only
  // this run's cells remain.
  std::erase_if(read.rows, [&](const record::TrialRow& row) { return !run.holds(row, observer); });
  results.summary = stats::summarize(read.rows);
  return results;
}

}  // namespace baldwin
