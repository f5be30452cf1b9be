// SPDX-License-Identifier: MIT
#include "stats/summary.h"

#include <map>
#include <utility>

namespace stats {

// Each unit's value of one trial, in the order px, pct, deg; an entry gives none where the trial
// has no value in that unit, and settings_of then leaves the trial out of that unit only.
const std::array<Unit, kUnitCount> kUnits = {{
    {"px",
     [](const record::TrialRow& row) -> std::optional<double> {
       const std::optional<std::int64_t> px = record::constant_error_px(row);
       return px ? std::optional(static_cast<double>(*px)) : std::nullopt;
     }},
    {"pct",
     [](const record::TrialRow& row) -> std::optional<double> {
       // Per cent of the test length from the unrounded pixel difference, e.g. final 105 and test
       // 100 give 5 px and 5.0; a test length of 0 gives none rather than a division by zero.
       const std::optional<std::int64_t> px = record::constant_error_px(row);
       if (!px || row.test_length == 0) return std::nullopt;
       return 100.0 * static_cast<double>(*px) / row.test_length;
     }},
    // From the angles as the row gives them, so that final_length_deg - test_length_deg
    // of the written columns is the same value.
    {"deg",
     [](const record::TrialRow& row) -> std::optional<double> {
       // Both angles are in thousandths of a degree, so a set of 2500 and a test of 2300 give 0.2
       // degrees; either one missing (no screen size or viewing distance) gives none.
       const std::optional<std::int64_t> test = record::test_length_deg(row), set = record::final_length_deg(row);
       if (!test || !set) return std::nullopt;
       return static_cast<double>(*set - *test) / 1000.0;
     }},
}};

Direction direction(const record::TrialRow& row) {
  if (row.start_length < row.test_length) return Direction::ascending;
  if (row.start_length > row.test_length) return Direction::descending;
  return Direction::neither;
}

namespace {

// Dereferences every row's final length, so it takes only rows that passed record::finished, which
// requires one. The pse averages all of them, while each unit's description may hold fewer values
// than trials.
Settings settings_of(const std::vector<const record::TrialRow*>& rows) {
  Settings s;
  s.trials = rows.size();
  std::vector<double> values;
  for (const record::TrialRow* row : rows) values.push_back(static_cast<double>(*row->final_length));
  s.pse = describe(values).mean;
  for (std::size_t u = 0; u < kUnitCount; ++u) {
    values.clear();
    for (const record::TrialRow* row : rows) {
      if (const std::optional<double> v = kUnits[u].constant_error(*row)) values.push_back(*v);
    }
    s.constant_error[u] = describe(values);
  }
  return s;
}

}  // namespace

// Rows are grouped by observer and condition; std::map keeps its keys sorted, which gives the
// observer table its order by observer, then condition, and the condition table its order by
// condition.
Summary summarize(std::span<const record::TrialRow> rows) {
  struct Cell {
    std::size_t unfinished = 0;
    std::vector<const record::TrialRow*> all, ascending, descending;
  };
  Summary summary;
  summary.rows = rows.size();
  std::map<std::pair<std::string, Condition>, Cell> cells;
  for (const record::TrialRow& row : rows) {
    Cell& cell = cells[{row.observer, Condition{std::string(record::shape_name(row.shape)), row.figure_size,
                                                row.test_length}}];
    if (!record::finished(row)) {
      ++cell.unfinished;
      // An unfinished row that still has a final length is a plan's trial the closing window broke
      // off; the rest lack a final length.
      ++(row.final_length ? summary.broken_off : summary.without_final_length);
      continue;
    }
    ++summary.finished;
    cell.all.push_back(&row);
    switch (direction(row)) {
      case Direction::ascending: cell.ascending.push_back(&row); break;
      case Direction::descending: cell.descending.push_back(&row); break;
      case Direction::neither: break;
    }
  }

  // Each observer's mean constant error in a condition, by unit.
  struct Observers {
    std::size_t count = 0;
    std::array<std::vector<double>, kUnitCount> means;
  };
  // A cell with only unfinished rows still gets its observer row, but adds no observer to its
  // condition.
  std::map<Condition, Observers> by_condition;
  for (const auto& [key, cell] : cells) {
    ObserverCell out{key.first, key.second, cell.unfinished, settings_of(cell.all), settings_of(cell.ascending),
                     settings_of(cell.descending)};
    if (out.all.trials > 0) {
      Observers& observers = by_condition[key.second];
      ++observers.count;
      for (std::size_t u = 0; u < kUnitCount; ++u) {
        // An observer without a mean in a unit adds no value there, so a unit's interval may rest
        // on fewer values than the condition's observer count; mean_interval needs two to give an
        // sd and an interval.
        if (const std::optional<double> mean = out.all.constant_error[u].mean) observers.means[u].push_back(*mean);
      }
    }
    summary.observers.push_back(std::move(out));
  }
  for (const auto& [condition, observers] : by_condition) {
    ConditionCell out{condition, observers.count, {}};
    for (std::size_t u = 0; u < kUnitCount; ++u) out.constant_error[u] = mean_interval(observers.means[u]);
    summary.conditions.push_back(std::move(out));
  }
  return summary;
}

}  // namespace stats
