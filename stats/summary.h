// SPDX-License-Identifier: MIT
#pragma once
// The statistics of a set of trials, from any mix of files: per observer and condition
// (shape, figure size, test length) the point of subjective equality and the constant
// error with the spread of the settings, all of them and split by the direction they
// were approached from; and per condition the mean of the observers' constant errors.
// Only finished trials are averaged (record::finished); the others are counted apart.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/trial_row.h"
#include "stats/sample.h"

namespace stats {

// A unit the constant error is given in: its name in a table's columns and a trial's
// value in it, exact (the per cent is not rounded as the record writes it; the degrees are
// the difference of the two angles the record writes); none where a trial has no value
// in it (degrees need the screen's size and the viewing distance).
struct Unit {
  std::string_view name;
  std::optional<double> (*constant_error)(const record::TrialRow&);
};
inline constexpr std::size_t kUnitCount = 3;
extern const std::array<Unit, kUnitCount> kUnits;  // px, pct, deg

// Where the comparison started: below the test (ascending), above it (descending), or at
// it (neither; such a trial counts only among all of a cell's).
enum class Direction { ascending, descending, neither };
Direction direction(const record::TrialRow& row);

// Finished trials, described.
struct Settings {
  std::size_t trials = 0;
  std::optional<double> pse;  // the point of subjective equality: the mean final length, px
  std::array<Description, kUnitCount> constant_error;  // by unit (kUnits): mean and sd
};

struct Condition {
  std::string shape;
  std::int32_t figure_size = 0;
  std::int32_t test_length = 0;
  auto operator<=>(const Condition&) const = default;
};

struct ObserverCell {
  std::string observer;
  Condition condition;
  std::size_t unfinished = 0;  // rows of this cell that are not of finished trials
  Settings all, ascending, descending;
};

// Across observers: each observer's mean constant error is one value.
struct ConditionCell {
  Condition condition;
  std::size_t observers = 0;  // with a finished trial in the condition
  std::array<MeanInterval, kUnitCount> constant_error;
};

struct Summary {
  std::vector<ObserverCell> observers;     // by observer, then condition
  std::vector<ConditionCell> conditions;   // by condition
  std::size_t rows = 0;
  std::size_t finished = 0;
  std::size_t without_final_length = 0;
  std::size_t broken_off = 0;  // a plan's trial that the closing window ended (--resume gives it again)
};

Summary summarize(std::span<const record::TrialRow> rows);

}  // namespace stats
