// SPDX-License-Identifier: MIT
#include "plan/trial_order.h"

#include <algorithm>
#include <span>

#include "plan/pcg32.h"

namespace plan {

namespace {

// Fixed for good: a record is resumed by drawing its order again.
constexpr std::uint64_t kPlanStream = 0;

// A condition's own repetition count when it has one, else the run's.
int repetitions_of(const Condition& condition, const RunSettings& run) {
  return condition.repetitions.value_or(run.repetitions);
}

// A condition with its own start length gives one trial per repetition; without one it gives two,
// one from each start box.
std::size_t starts_of(const Condition& condition) { return condition.start_length ? 1 : 2; }

}  // namespace

std::string_view order_name(Order order) { return order == Order::random ? "random" : "sequential"; }

std::optional<Order> order_from_name(std::string_view name) {
  if (name == "random") return Order::random;
  if (name == "sequential") return Order::sequential;
  return std::nullopt;
}

Checked<std::vector<PlannedTrial>> plan_trials(const Plan& plan, const RunSettings& run, Starts starts) {
  if (run.repetitions < kRepetitionsRange.least || run.repetitions > kRepetitionsRange.most) {
    return {std::nullopt, plan.file_name + ": " + std::to_string(run.repetitions) + " repetitions, where a run has " +
                              std::to_string(kRepetitionsRange.least) + " to " +
                              std::to_string(kRepetitionsRange.most)};
  }
  // Every trial is counted first, both to refuse an oversized plan before building it and to
  // reserve exactly. For example, a condition without a start length at the run's 2 repetitions
  // gives 4, and one with its own start length and 3 repetitions gives 3. The total is 7, and
  // most_repetitions of 3 makes three passes below, the last holding only the second condition.
  std::size_t total = 0;
  int most_repetitions = 0;
  for (const Condition& condition : plan.conditions) {
    total += starts_of(condition) * static_cast<std::size_t>(repetitions_of(condition, run));
    most_repetitions = std::max(most_repetitions, repetitions_of(condition, run));
  }
  if (total > kMostTrials) {
    return {std::nullopt, plan.file_name + ": " + std::to_string(total) + " trials, more than the " +
                              std::to_string(kMostTrials) + " a plan may have"};
  }

  std::vector<PlannedTrial> trials;
  trials.reserve(total);
  // One generator serves the whole list, and its draws continue from one repetition to the next,
  // so one seed gives one list.
  Pcg32 random(run.seed, kPlanStream);
  for (int repetition = 1; repetition <= most_repetitions; ++repetition) {
    // Marks where this repetition's trials begin, so the shuffle reorders them only among
    // themselves and never mixes repetitions.
    const std::size_t first = trials.size();
    for (const Condition& c : plan.conditions) {
      if (repetitions_of(c, run) < repetition) continue;
      PlannedTrial trial{.condition = c.number,
                         .line = c.line,
                         .repetition = repetition,
                         .shape = c.shape,
                         .figure_size = c.figure_size,
                         .test_length = c.test_length};
      if (c.start_length) {
        trial.start_length = *c.start_length;
        trials.push_back(trial);
        continue;
      }
      // Without its own start length, a condition yields the first-box trial, then the second-box
      // trial.
      trial.start_length = starts.first;
      trial.start_from = StartFrom::first_box;
      trials.push_back(trial);
      trial.start_length = starts.second;
      trial.start_from = StartFrom::second_box;
      trials.push_back(trial);
    }
    if (run.order == Order::random) shuffle(std::span(trials).subspan(first), random);
  }
  // Positions are numbered from 1 after shuffling, so they follow the run's order.
  for (std::size_t i = 0; i < trials.size(); ++i) trials[i].position = static_cast<int>(i) + 1;
  return {std::move(trials), {}};
}

}  // namespace plan
