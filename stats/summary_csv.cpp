// SPDX-License-Identifier: MIT
#include "stats/summary_csv.h"

#include <charconv>
#include <optional>

#include "csv/field.h"

namespace stats {

namespace {

// Empty for none; otherwise std::to_chars gives the shortest text that reads back as the same
// double, with a point whatever the locale.
std::string number(std::optional<double> value) {
  if (!value) return {};
  // -0.0 compares equal to 0, so both zeros print as "0".
  if (*value == 0) return "0";  // not "-0"
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, *value);
  return std::string(buffer, written.ptr);
}

// Only the shape goes through csv::field, for the quoting a name may need; the two sizes are plain
// integers.
std::string condition_fields(const Condition& c) {
  return csv::field(c.shape) + "," + std::to_string(c.figure_size) + "," + std::to_string(c.test_length);
}

// The empty prefix comes first, for all trials; this order must match the Settings pointers each
// row is written from.
const char* const kDirections[] = {"", "ascending_", "descending_"};

}  // namespace

// The header and each row are built by the same nested loops over directions and kUnits, so every
// column name falls over its value.
std::string observer_table_csv(const Summary& summary) {
  std::string out = "observer,shape,figure_size,test_length,unfinished";
  for (const char* prefix : kDirections) {
    out += std::string(",") + prefix + "trials," + prefix + "pse_px";
    for (const Unit& unit : kUnits) {
      out += std::string(",") + prefix + "constant_error_" + std::string(unit.name) + "," + prefix + "sd_" +
             std::string(unit.name);
    }
  }
  out += "\n";
  for (const ObserverCell& cell : summary.observers) {
    out += csv::field(cell.observer) + "," + condition_fields(cell.condition) + "," + std::to_string(cell.unfinished);
    for (const Settings* s : {&cell.all, &cell.ascending, &cell.descending}) {
      out += "," + std::to_string(s->trials) + "," + number(s->pse);
      for (const Description& d : s->constant_error) out += "," + number(d.mean) + "," + number(d.sd);
    }
    out += "\n";
  }
  return out;
}

// Four fields per unit, in kUnits order, the same order as each cell's constant_error array.
std::string condition_table_csv(const Summary& summary) {
  std::string out = "shape,figure_size,test_length,observers";
  for (const Unit& unit : kUnits) {
    const std::string name(unit.name);
    out += ",constant_error_" + name + ",sd_" + name + ",ci95_low_" + name + ",ci95_high_" + name;
  }
  out += "\n";
  for (const ConditionCell& cell : summary.conditions) {
    out += condition_fields(cell.condition) + "," + std::to_string(cell.observers);
    for (const MeanInterval& m : cell.constant_error) {
      out += "," + number(m.sample.mean) + "," + number(m.sample.sd) + "," + number(m.ci95_low) + "," +
             number(m.ci95_high);
    }
    out += "\n";
  }
  return out;
}

}  // namespace stats
