// SPDX-License-Identifier: MIT
// The statistics for the browser: the page hands over its trials as the CSV it saves (the
// record's columns among its own) and gets back the summary per observer and condition
// as the CSV that baldwin-summary prints, worked out by the same code; or why the text
// holds no trials. Never an exception: a refusal is a value.
#include <cstdint>
#include <string>

#include "module_input.h"
#include "stats/read_trials.h"
#include "stats/summary.h"
#include "stats/summary_csv.h"

#define BALDWIN_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// Mirrored in web/src/stimulus_module.ts.
enum SummaryStatus : std::int32_t { kSummarized = 0, kNoTrials = 1, kNoSummaryInput = 2 };

// Far more than a session's trials take (a few hundred bytes each).
constexpr std::size_t kMostBytes = 64 * 1024 * 1024;

ModuleInput trials_csv;
std::string summary;

}  // namespace

// Room for the trials' CSV; 0 when there is no memory for it or it is more than 64 MiB.
BALDWIN_EXPORT("baldwin_summary_input")
char* baldwin_summary_input(std::int32_t size) { return trials_csv.make_room(size, kMostBytes); }

// The observers' table of the trials in the input (kSummarized), or why there are none to
// read (kNoTrials), as text at baldwin_summary_output. Lines that hold no trial (such as
// the row of a trial that could not run) are left out.
BALDWIN_EXPORT("baldwin_summary")
std::int32_t baldwin_summary() {
  if (!trials_csv.given()) return kNoSummaryInput;
  const stats::TrialsRead read = stats::read_trials(trials_csv.bytes());
  if (!read.problem.empty()) {
    summary = read.problem;
    return kNoTrials;
  }
  summary = stats::observer_table_csv(stats::summarize(read.rows));
  return kSummarized;
}

BALDWIN_EXPORT("baldwin_summary_output")
const char* baldwin_summary_output() { return summary.data(); }

BALDWIN_EXPORT("baldwin_summary_output_size")
std::int32_t baldwin_summary_output_size() { return static_cast<std::int32_t>(summary.size()); }
