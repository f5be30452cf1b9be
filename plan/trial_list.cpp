// SPDX-License-Identifier: MIT
#include "plan/trial_list.h"

#include "stimulus/shape.h"

namespace plan {

// Maps each StartFrom to its record name; the return after the switch covers a value outside the
// enum.
std::string_view start_box_name(StartFrom start_from) {
  switch (start_from) {
    case StartFrom::first_box: return "Edit4";
    case StartFrom::second_box: return "Edit13";
    case StartFrom::plan_row: return "plan";
  }
  return "plan";
}

std::string list_csv(const std::vector<PlannedTrial>& trials, std::uint32_t seed) {
  std::string text =
      "plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed\n";
  // Formatted once and appended as the last column of every line.
  const std::string seed_text = std::to_string(seed);
  for (const PlannedTrial& t : trials) {
    // A plan's shapes are the table's own (shape_from_name).
    const stimulus::Shape* shape = stimulus::find_shape(t.shape);
    // A shape number with no row in the table is written as "none"; the fields follow the header's
    // column order.
    text += std::to_string(t.position) + ',' + std::to_string(t.repetition) + ',' + std::to_string(t.condition) +
            ',' + std::string(shape != nullptr ? shape->name : "none") + ',' + std::to_string(t.figure_size) + ',' +
            std::to_string(t.test_length) + ',' + std::to_string(t.start_length) + ',' +
            std::string(start_box_name(t.start_from)) + ',' + seed_text + '\n';
  }
  return text;
}

}  // namespace plan
