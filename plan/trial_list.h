// SPDX-License-Identifier: MIT
#pragma once
// A run's trials as CSV, in the order of the run, under the record's column names: what
// `baldwin --list` prints and what the web plugin's module gives the page, so that the
// desktop and the browser show one list for one plan file and seed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plan/trial_order.h"

namespace plan {

// The record's start_box of a trial: the start box it starts from (Edit4, Edit13) or
// "plan" for a start length of its plan row.
std::string_view start_box_name(StartFrom start_from);

// "plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,
// start_length,start_box,seed", then one line per trial; lines end with \n.
std::string list_csv(const std::vector<PlannedTrial>& trials, std::uint32_t seed);

}  // namespace plan
