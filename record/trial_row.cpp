// SPDX-License-Identifier: MIT
#include "record/trial_row.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "measure/constant_error.h"
#include "record/csv.h"
#include "stimulus/shape.h"

namespace record {

namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

template <typename T>
std::string number_or_empty(const std::optional<T>& n) {
  return n ? number(*n) : std::string();
}

// Every column of the record, in order: its name, the version that brought it, and how a
// row's value is written (as a CSV field; none: the version the row is written in). A new
// column is one line here, with the next version; kRecordVersion goes up with it.
struct Column {
  std::string_view name;
  int since;
  std::string (*value)(const TrialRow&);
};

constexpr Column kColumns[] = {
    {"observer", 1, [](const TrialRow& r) { return csv::field(r.observer); }},
    {"session", 1, [](const TrialRow& r) { return iso8601_utc(r.session); }},
    {"trial", 1, [](const TrialRow& r) { return number(r.trial); }},
    {"started_at", 1, [](const TrialRow& r) { return iso8601_utc(r.started_at); }},
    {"ended_at", 1, [](const TrialRow& r) { return iso8601_utc(r.ended_at); }},
    {"duration_ms", 1,
     [](const TrialRow& r) {
       using namespace std::chrono;
       return number(duration_cast<milliseconds>(r.ended_at - r.started_at).count());
     }},
    {"shape", 1, [](const TrialRow& r) { return std::string(shape_name(r.shape)); }},
    {"test_length", 1, [](const TrialRow& r) { return number(r.test_length); }},
    {"figure_size", 1, [](const TrialRow& r) { return number(r.figure_size); }},
    {"figure_size_at_end", 1, [](const TrialRow& r) { return number_or_empty(r.figure_size_at_end); }},
    {"start_length", 1, [](const TrialRow& r) { return number(r.start_length); }},
    {"start_box", 1, [](const TrialRow& r) { return csv::field(r.start_box); }},
    {"final_length", 1, [](const TrialRow& r) { return number_or_empty(r.final_length); }},
    {"constant_error_px", 1, [](const TrialRow& r) { return number_or_empty(constant_error_px(r)); }},
    {"constant_error_pct", 1,
     [](const TrialRow& r) {
       const std::optional<std::int64_t> pct = constant_error_pct_thousandths(r);
       return pct ? measure::thousandths_text(*pct) : std::string();
     }},
    {"up_steps", 1, [](const TrialRow& r) { return number(r.up_steps); }},
    {"down_steps", 1, [](const TrialRow& r) { return number(r.down_steps); }},
    {"edited_by_typing", 1, [](const TrialRow& r) { return std::string(r.edited_by_typing ? "true" : "false"); }},
    {"ended_by", 1, [](const TrialRow& r) { return std::string(ended_by_name(r.ended_by)); }},
    {"seed", 1, [](const TrialRow& r) { return number(r.seed); }},
    {"image_width", 1, [](const TrialRow& r) { return number(r.image_width); }},
    {"image_height", 1, [](const TrialRow& r) { return number(r.image_height); }},
    {"dpi", 1, [](const TrialRow& r) { return number(r.dpi); }},
    {"program_version", 1, [](const TrialRow& r) { return csv::field(r.program_version); }},
    // In every row, so that rows of files of different versions stay told apart once
    // they are put together.
    {"record_version", 2, nullptr},
    // Empty without a plan.
    {"plan_file", 3, [](const TrialRow& r) { return r.plan ? csv::field(r.plan->file) : std::string(); }},
    {"plan_sha256", 3, [](const TrialRow& r) { return r.plan ? r.plan->sha256 : std::string(); }},
    {"plan_order", 3, [](const TrialRow& r) { return r.plan ? r.plan->order : std::string(); }},
    {"plan_repetitions", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->repetitions) : std::string(); }},
    {"plan_trials", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->trials) : std::string(); }},
    {"plan_position", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->position) : std::string(); }},
    {"plan_condition", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->condition) : std::string(); }},
    {"plan_repetition", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->repetition) : std::string(); }},
};

constexpr int newest_version() {
  int newest = 0;
  for (const Column& column : kColumns) newest = std::max(newest, column.since);
  return newest;
}
static_assert(newest_version() == kRecordVersion, "a new column comes with a new version");

// The columns of a version, each as `text` gives it, separated by commas.
template <typename Text>
std::string line_of(int version, std::string_view line_end, Text text) {
  std::string line;
  bool first = true;
  for (const Column& column : kColumns) {
    if (column.since > version) continue;
    if (!first) line += ',';
    first = false;
    line += text(column);
  }
  line += line_end;
  return line;
}

}  // namespace

std::vector<std::string_view> column_names(int version) {
  std::vector<std::string_view> names;
  for (const Column& column : kColumns) {
    if (column.since <= version) names.push_back(column.name);
  }
  return names;
}

std::optional<int> version_of_columns(const std::vector<std::string>& names) {
  for (int version = kRecordVersion; version >= 1; --version) {
    const std::vector<std::string_view> own = column_names(version);
    if (std::equal(names.begin(), names.end(), own.begin(), own.end())) return version;
  }
  return std::nullopt;
}

std::string header_line(int version, std::string_view line_end) {
  return line_of(version, line_end, [](const Column& c) { return std::string(c.name); });
}

std::string format_row(const TrialRow& row, int version, std::string_view line_end) {
  return line_of(version, line_end,
                 [&row, version](const Column& c) { return c.value ? c.value(row) : number(version); });
}

std::string iso8601_utc(TimePoint t) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(t).time_since_epoch().count();
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int millis = static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return buffer;
}

std::string_view shape_name(std::int32_t shape) {
  const stimulus::Shape* row = stimulus::find_shape(shape);
  return row != nullptr ? row->name : "none";
}

std::string_view ended_by_name(EndedBy ended_by) {
  switch (ended_by) {
    case EndedBy::next_trial: return "next_trial";
    case EndedBy::shape_change: return "shape_change";
    case EndedBy::window_closed: return "window_closed";
  }
  return "";
}

std::optional<std::int64_t> constant_error_px(const TrialRow& row) {
  if (!row.final_length) return std::nullopt;
  return std::int64_t{*row.final_length} - row.test_length;
}

std::optional<std::int64_t> constant_error_pct_thousandths(const TrialRow& row) {
  if (!row.final_length) return std::nullopt;
  return measure::constant_error_pct_thousandths(*row.final_length, row.test_length);
}

}  // namespace record
