// SPDX-License-Identifier: MIT
#pragma once
// The summary's two tables as CSV that pandas and R read as they stand: a header, one
// row per cell, numbers with a decimal point in every locale and every digit that tells
// the value apart (the shortest text that reads back as the same double), an empty
// field for a figure there is none of. Lines end in "\n".
#include <string>

#include "stats/summary.h"

namespace stats {

// Per observer and condition: observer, shape, figure_size, test_length, unfinished
// (rows not averaged), then trials, pse_px and, for each unit, constant_error_<unit> and
// sd_<unit>; the same for the ascending and the descending trials, each name with its
// prefix (ascending_trials, ...).
std::string observer_table_csv(const Summary& summary);

// Per condition across observers: shape, figure_size, test_length, observers, then for
// each unit constant_error_<unit> (the mean of the observers'), sd_<unit>,
// ci95_low_<unit> and ci95_high_<unit>.
std::string condition_table_csv(const Summary& summary);

}  // namespace stats
