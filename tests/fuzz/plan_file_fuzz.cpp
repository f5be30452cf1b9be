// SPDX-License-Identifier: MIT
// Any bytes as a plan file: a problem that names the file, or conditions within the
// ranges, which read back the same when written out plainly, and a list of trials that
// holds each of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plan/plan_file.h"
#include "plan/trial_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The fuzz input is read as the whole plan text. On a refusal, rfind at position 0 is a prefix
  // test: the problem has to begin with the file name given here.
  const plan::Checked<std::vector<plan::Condition>> read = plan::parse_conditions(text, "f.csv");
  if (!read.value) {
    if (read.problem.rfind("f.csv", 0) != 0) std::abort();
    return 0;
  }
  const std::vector<plan::Condition>& conditions = *read.value;

  const auto within = [](std::int32_t value, plan::ValueRange range) {
    return value >= range.least && value <= range.most;
  };
  // A condition with no start length runs from both starts, so it gives 2 trials per repetition,
  // and a missing repetition count counts as 1. No start length and repetitions 3 give 6 trials.
  const auto trials_of = [](const plan::Condition& c) {
    return (c.start_length ? 1u : 2u) * static_cast<std::size_t>(c.repetitions.value_or(1));
  };
  std::string plain = "shape,figure_size,test_length,start_length,repetitions\n";
  std::size_t trials = 0;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const plan::Condition& c = conditions[i];
    // Conditions are numbered 1, 2, 3 … in order, and their source lines strictly increase.
    if (c.number != static_cast<int>(i) + 1 || (i > 0 && c.line <= conditions[i - 1].line)) std::abort();
    if (!within(c.figure_size, plan::kFigureSizeRange) || !within(c.test_length, plan::kTestLengthRange) ||
        (c.start_length && !within(*c.start_length, plan::kStartLengthRange)) ||
        (c.repetitions && !within(*c.repetitions, plan::kRepetitionsRange))) {
      std::abort();
    }
    // Absent optional fields are written as empty cells, so the plain text must read back to the
    // same optionals.
    plain += std::string(c.shape == stimulus::kSquare ? "square" : "circle") + "," +
             std::to_string(c.figure_size) + "," + std::to_string(c.test_length) + "," +
             (c.start_length ? std::to_string(*c.start_length) : "") + "," +
             (c.repetitions ? std::to_string(*c.repetitions) : "") + "\n";
    trials += trials_of(c);
  }
  // value() throws if the plain text is refused, and the fuzzer reports that uncaught throw as a
  // crash.
  std::vector<plan::Condition> again = plan::parse_conditions(plain, "plain.csv").value.value();
  // The plain text has one line per condition, unlike the input with its blanks or comments. Line
  // numbers are copied over before comparing so only the other fields must match.
  for (std::size_t i = 0; i < again.size(); ++i) again[i].line = conditions[i].line;
  if (again != conditions) std::abort();

  const plan::Plan p{"f.csv", "", conditions};
  // The seed comes from the input size, which gives varied random orders that can be repeated.
  const plan::Checked<std::vector<plan::PlannedTrial>> list =
      plan::plan_trials(p, {static_cast<std::uint32_t>(size), plan::Order::random, 1}, {});
  if (!list.value) {
    // Planning may fail only when the total number of trials is over kMostTrials.
    if (trials <= plan::kMostTrials) std::abort();
    return 0;
  }
  if (list.value->size() != trials) std::abort();
  // The counts are indexed by condition number, which starts at 1, hence one extra slot.
  std::vector<std::size_t> seen(conditions.size() + 1, 0);
  for (const plan::PlannedTrial& t : *list.value) ++seen[static_cast<std::size_t>(t.condition)];
  for (const plan::Condition& c : conditions) {
    if (seen[static_cast<std::size_t>(c.number)] != trials_of(c)) std::abort();
  }
  return 0;
}
