// SPDX-License-Identifier: MIT
#pragma once
// The list of a plan's trials: each condition from each of its start lengths, as often
// as its repetitions say; every trial of one repetition before any of the next.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plan/plan_file.h"

namespace plan {

// random: each repetition in an order drawn from the seed; sequential: the file's order.
enum class Order { random, sequential };
std::string_view order_name(Order order);  // random, sequential
std::optional<Order> order_from_name(std::string_view name);

// What, besides the plan file, fixes the list of trials. Every row of the record carries
// it, so that a resumed run gets the same list.
struct RunSettings {
  std::uint32_t seed = 0;
  Order order = Order::random;
  int repetitions = 1;  // for conditions without their own; within kRepetitionsRange
  bool operator==(const RunSettings&) const = default;
};

// The two start boxes, for conditions without a start length of their own.
struct Starts {
  std::int32_t first = 30;
  std::int32_t second = 150;
};

enum class StartFrom { first_box, second_box, plan_row };

struct PlannedTrial {
  int position = 0;    // 1, 2, ... in the order of the run
  int condition = 0;   // the condition's row number under the header
  int line = 0;        // and its line in the file
  int repetition = 0;  // 1, 2, ...
  std::int32_t shape = stimulus::kSquare;  // a row of stimulus::kShapes
  std::int32_t figure_size = 0;
  std::int32_t test_length = 0;
  std::int32_t start_length = 0;
  StartFrom start_from = StartFrom::plan_row;
  bool operator==(const PlannedTrial&) const = default;
};

// The run's trials in their order; refused when it would have more than kMostTrials
// trials, or repetitions outside kRepetitionsRange (a record changed by hand).
Checked<std::vector<PlannedTrial>> plan_trials(const Plan& plan, const RunSettings& run, Starts starts);

}  // namespace plan
