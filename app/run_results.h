// SPDX-License-Identifier: MIT
#pragma once
// The results of an observer's run of a plan, as the record holds them once the run is
// complete: the run's rows of this program and, for a resumed run, of the earlier ones,
// summarized by the statistics (finished trials only). No Qt here.
#include <cstddef>
#include <string>

#include "app/plan_run.h"
#include "stats/summary.h"

namespace baldwin {

struct RunResults {
  std::string observer;
  std::string plan_file;   // the plan file's name
  std::size_t planned = 0;  // the trials of the whole run
  stats::Summary summary;  // of the run's rows in the record: one observer's cells
  // Not empty: the record could not be read, and why (to follow "FILE: ").
  std::string problem;
};

// Reads the record at `path` whole (a damaged line is left out, as any reader of the
// record leaves it out).
RunResults read_run_results(const std::string& path, const PlanRun& run, const std::string& observer);

}  // namespace baldwin
