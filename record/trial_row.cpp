// SPDX-License-Identifier: MIT
#include "record/trial_row.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "csv/field.h"
#include "measure/constant_error.h"
#include "measure/decimal.h"
#include "measure/visual_angle.h"
#include "stimulus/figure.h"
#include "stimulus/shape.h"

namespace record {

namespace {

// Every integer column goes through int64. The unsigned 32-bit seed fits without a change of sign.
std::string number(std::int64_t n) { return std::to_string(n); }

template <typename T>
std::string number_or_empty(const std::optional<T>& n) {
  return n ? number(*n) : std::string();
}

// How a field is read back: false for a text that its column never holds. Numbers are
// plain decimal; a spreadsheet that saved the file again may have written true and
// false in capitals.
template <typename T>
bool whole_number(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // std::from_chars takes no leading '+' or space. It must also use the whole text, so "12x" and
  // "" fail. A negative text fails for an unsigned member such as seed.
  return !text.empty() && error == std::errc() && stop == end;
}

template <auto member>
bool number_in(std::string_view text, TrialRow& row) {
  // member is a pointer to a TrialRow member. One template thus serves every plain number column.
  return whole_number(text, row.*member);
}

template <auto member>
bool number_or_empty_in(std::string_view text, TrialRow& row) {
  // An empty cell is the only way to write "none". Any other text must be a whole number.
  if (text.empty()) {
    (row.*member).reset();
    return true;
  }
  return whole_number(text, (row.*member).emplace());
}

template <auto member>
bool text_in(std::string_view text, TrialRow& row) {
  row.*member = std::string(text);
  return true;
}

template <auto member>
bool time_in(std::string_view text, TrialRow& row) {
  // The member is written only when the text parses. A bad time leaves the row's old value and
  // fails the read.
  const std::optional<TimePoint> t = from_iso8601_utc(text);
  if (t) row.*member = *t;
  return t.has_value();
}

// Trial numbers start at 1, so 0 and negative numbers are not accepted.
bool trial_in(std::string_view text, TrialRow& row) { return whole_number(text, row.trial) && row.trial >= 1; }

bool duration_in(std::string_view text, TrialRow& row) {
  std::int64_t ms = 0;
  if (!whole_number(text, ms)) return false;
  row.duration = std::chrono::milliseconds(ms);
  return true;
}

// A known shape name gives that shape's index.
bool shape_in(std::string_view text, TrialRow& row) {
  for (const stimulus::Shape& shape : stimulus::kShapes) {
    if (shape.name == text) {
      row.shape = shape.index;
      return true;
    }
  }
  // Any other text is read only if it is exactly the name shape_name gives kNoShape.
  row.shape = kNoShape;
  return text == shape_name(kNoShape);
}

bool same_letters(std::string_view a, std::string_view b) {
  // Only the cell's letters are lowered, so b must be lower case. The four-iterator std::equal
  // also requires equal lengths: "TRUE" matches "true", "tru" does not.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

bool typed_in(std::string_view text, TrialRow& row) {
  row.edited_by_typing = same_letters(text, "true");
  // Any text other than true or false in any case fails, and leaves edited_by_typing false.
  return row.edited_by_typing || same_letters(text, "false");
}

bool ended_by_in(std::string_view text, TrialRow& row) {
  // Names must match exactly, with no case folding. Only the three written values are accepted.
  for (EndedBy e : {EndedBy::next_trial, EndedBy::shape_change, EndedBy::window_closed}) {
    if (ended_by_name(e) == text) {
      row.ended_by = e;
      return true;
    }
  }
  return false;
}

// The plan's cells are all empty (no plan) or all filled: plan_file, the first of them,
// makes the row's plan, the others fill it in.
bool plan_file_in(std::string_view text, TrialRow& row) {
  row.plan.reset();
  // The plan is created holding only its file. The plan columns after plan_file in kColumns fill
  // in the rest.
  if (!text.empty()) row.plan.emplace().file = std::string(text);
  return true;
}

template <auto member>
bool plan_text_in(std::string_view text, TrialRow& row) {
  // An empty cell is valid only without a plan, and a filled one only with a plan. A half-filled
  // set of plan cells thus fails on its first mismatch.
  if (text.empty() || !row.plan) return text.empty() && !row.plan;
  (*row.plan).*member = std::string(text);
  return true;
}

template <auto member>
bool plan_number_in(std::string_view text, TrialRow& row) {
  if (text.empty() || !row.plan) return text.empty() && !row.plan;
  return whole_number(text, (*row.plan).*member);
}

// The screen's cells, like the plan's, are all empty or all filled: screen_width_mm
// makes the row's screen, the others fill it in.
std::string decimal_or_empty(const std::optional<std::int64_t>& value, int places) {
  // An empty cell stands for none, matching what distance_in and the other readers accept as
  // empty.
  return value ? measure::decimal_text(*value, places) : std::string();
}

bool screen_width_in(std::string_view text, TrialRow& row) {
  // The screen is reset first so that it comes only from this row's text. A width that cannot be
  // read leaves no screen and fails the row.
  row.screen.reset();
  if (text.empty()) return true;
  const std::optional<std::int64_t> mm = measure::read_decimal(text, measure::kMillimetrePlaces);
  if (mm) row.screen.emplace().width_mm = *mm;
  return mm.has_value();
}

template <auto member, int places>
bool screen_decimal_in(std::string_view text, TrialRow& row) {
  // This follows the same all-or-none rule as the plan cells, with screen_width_mm as the cell
  // that makes the screen.
  if (text.empty() || !row.screen) return text.empty() && !row.screen;
  const std::optional<std::int64_t> value = measure::read_decimal(text, places);
  if (value) (*row.screen).*member = *value;
  return value.has_value();
}

bool screen_source_in(std::string_view text, TrialRow& row) {
  if (text.empty() || !row.screen) return text.empty() && !row.screen;
  row.screen->source = std::string(text);
  return true;
}

template <auto member, int places>
std::string screen_decimal(const TrialRow& row) {
  // The value is stored as an integer with `places` implied decimals, and is written back as
  // decimal text.
  return row.screen ? measure::decimal_text((*row.screen).*member, places) : std::string();
}

bool distance_in(std::string_view text, TrialRow& row) {
  row.viewing_distance_mm.reset();
  if (text.empty()) return true;
  row.viewing_distance_mm = measure::read_decimal(text, measure::kMillimetrePlaces);
  // The distance must be above zero. Zero or a negative value fails the read, although the member
  // keeps what was parsed.
  return row.viewing_distance_mm.has_value() && *row.viewing_distance_mm > 0;
}

std::optional<std::int64_t> angle_of(const TrialRow& row, std::optional<std::int64_t> pixels) {
  // An angle needs the screen's pixel density and the viewing distance. Without either, or without
  // the pixel count, the angle is none.
  if (!pixels || !row.screen || !row.viewing_distance_mm) return std::nullopt;
  return measure::visual_angle(*pixels, row.screen->px_per_mm, *row.viewing_distance_mm);
}

// Every column of the record, in order: its name, the version that brought it, how a
// row's value is written (as a CSV field; none: the version the row is written in) and
// how it is read back (none: a value that follows from others). A new column is one
// line here, with the next version; kRecordVersion goes up with it.
struct Column {
  std::string_view name;
  int since;
  std::string (*value)(const TrialRow&);
  // Derived columns leave read null. The record_version column leaves both value and read null.
  bool (*read)(std::string_view, TrialRow&) = nullptr;
};

// The order here is the order of the file's columns. `since` never decreases down the table, so
// each version's columns are a prefix of the next version's.
constexpr Column kColumns[] = {
    {"observer", 1, [](const TrialRow& r) { return csv::field(r.observer); }, text_in<&TrialRow::observer>},
    {"session", 1, [](const TrialRow& r) { return iso8601_utc(r.session); }, time_in<&TrialRow::session>},
    {"trial", 1, [](const TrialRow& r) { return number(r.trial); }, trial_in},
    {"started_at", 1, [](const TrialRow& r) { return iso8601_utc(r.started_at); }, time_in<&TrialRow::started_at>},
    {"ended_at", 1, [](const TrialRow& r) { return iso8601_utc(r.ended_at); }, time_in<&TrialRow::ended_at>},
    {"duration_ms", 1, [](const TrialRow& r) { return number(r.duration.count()); }, duration_in},
    {"shape", 1, [](const TrialRow& r) { return std::string(shape_name(r.shape)); }, shape_in},
    {"test_length", 1, [](const TrialRow& r) { return number(r.test_length); }, number_in<&TrialRow::test_length>},
    {"figure_size", 1, [](const TrialRow& r) { return number(r.figure_size); }, number_in<&TrialRow::figure_size>},
    {"figure_size_at_end", 1, [](const TrialRow& r) { return number_or_empty(r.figure_size_at_end); },
     number_or_empty_in<&TrialRow::figure_size_at_end>},
    {"start_length", 1, [](const TrialRow& r) { return number(r.start_length); }, number_in<&TrialRow::start_length>},
    {"start_box", 1, [](const TrialRow& r) { return csv::field(r.start_box); }, text_in<&TrialRow::start_box>},
    {"final_length", 1, [](const TrialRow& r) { return number_or_empty(r.final_length); },
     number_or_empty_in<&TrialRow::final_length>},
    {"constant_error_px", 1, [](const TrialRow& r) { return number_or_empty(constant_error_px(r)); }},
    {"constant_error_pct", 1,
     [](const TrialRow& r) {
       const std::optional<std::int64_t> pct = constant_error_pct_thousandths(r);
       // The per cent is kept as thousandths and written as decimal text. A row without a final
       // length gets an empty cell.
       return pct ? measure::thousandths_text(*pct) : std::string();
     }},
    {"up_steps", 1, [](const TrialRow& r) { return number(r.up_steps); }, number_in<&TrialRow::up_steps>},
    {"down_steps", 1, [](const TrialRow& r) { return number(r.down_steps); }, number_in<&TrialRow::down_steps>},
    {"edited_by_typing", 1, [](const TrialRow& r) { return std::string(r.edited_by_typing ? "true" : "false"); },
     typed_in},
    {"ended_by", 1, [](const TrialRow& r) { return std::string(ended_by_name(r.ended_by)); }, ended_by_in},
    {"seed", 1, [](const TrialRow& r) { return number(r.seed); }, number_in<&TrialRow::seed>},
    {"image_width", 1, [](const TrialRow& r) { return number(r.image_width); }, number_in<&TrialRow::image_width>},
    {"image_height", 1, [](const TrialRow& r) { return number(r.image_height); }, number_in<&TrialRow::image_height>},
    {"dpi", 1, [](const TrialRow& r) { return number(r.dpi); }, number_in<&TrialRow::dpi>},
    {"program_version", 1, [](const TrialRow& r) { return csv::field(r.program_version); },
     text_in<&TrialRow::program_version>},
    // In every row, so that rows of files of different versions stay told apart once
    // they are put together.
    {"record_version", 2, nullptr},
    // Empty without a plan.
    {"plan_file", 3, [](const TrialRow& r) { return r.plan ? csv::field(r.plan->file) : std::string(); },
     plan_file_in},
    {"plan_sha256", 3, [](const TrialRow& r) { return r.plan ? r.plan->sha256 : std::string(); },
     plan_text_in<&PlanPlace::sha256>},
    {"plan_order", 3, [](const TrialRow& r) { return r.plan ? r.plan->order : std::string(); },
     plan_text_in<&PlanPlace::order>},
    {"plan_repetitions", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->repetitions) : std::string(); },
     plan_number_in<&PlanPlace::repetitions>},
    {"plan_trials", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->trials) : std::string(); },
     plan_number_in<&PlanPlace::trials>},
    {"plan_position", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->position) : std::string(); },
     plan_number_in<&PlanPlace::position>},
    {"plan_condition", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->condition) : std::string(); },
     plan_number_in<&PlanPlace::condition>},
    {"plan_repetition", 3, [](const TrialRow& r) { return r.plan ? number(r.plan->repetition) : std::string(); },
     plan_number_in<&PlanPlace::repetition>},
    // Empty where the screen's size is not known (the source says how it is).
    {"screen_width_mm", 4, screen_decimal<&measure::ScreenSize::width_mm, measure::kMillimetrePlaces>,
     screen_width_in},
    {"screen_height_mm", 4, screen_decimal<&measure::ScreenSize::height_mm, measure::kMillimetrePlaces>,
     screen_decimal_in<&measure::ScreenSize::height_mm, measure::kMillimetrePlaces>},
    {"px_per_mm", 4, screen_decimal<&measure::ScreenSize::px_per_mm, measure::kPixelsPerMmPlaces>,
     screen_decimal_in<&measure::ScreenSize::px_per_mm, measure::kPixelsPerMmPlaces>},
    {"screen_size_source", 4, [](const TrialRow& r) { return r.screen ? csv::field(r.screen->source) : std::string(); },
     screen_source_in},
    {"viewing_distance_mm", 4,
     [](const TrialRow& r) { return decimal_or_empty(r.viewing_distance_mm, measure::kMillimetrePlaces); },
     distance_in},
    {"test_length_deg", 4,
     [](const TrialRow& r) { return decimal_or_empty(test_length_deg(r), measure::kDegreePlaces); }},
    {"final_length_deg", 4,
     [](const TrialRow& r) { return decimal_or_empty(final_length_deg(r), measure::kDegreePlaces); }},
    {"figure_size_deg", 4,
     [](const TrialRow& r) { return decimal_or_empty(figure_size_deg(r), measure::kDegreePlaces); }},
};

constexpr int newest_version() {
  int newest = 0;
  for (const Column& column : kColumns) newest = std::max(newest, column.since);
  return newest;
}
// This stops a column from being added with a version above kRecordVersion. It also stops
// kRecordVersion from going up with no column of that version.
static_assert(newest_version() == kRecordVersion, "a new column comes with a new version");

// The columns of a version, each as `text` gives it, separated by commas.
template <typename Text>
std::string line_of(int version, std::string_view line_end, Text text) {
  std::string line;
  bool first = true;
  for (const Column& column : kColumns) {
    // Columns newer than the chosen version are left out, so a file is written in its own
    // version's columns.
    if (column.since > version) continue;
    if (!first) line += ',';
    first = false;
    line += text(column);
  }
  line += line_end;
  return line;
}

}  // namespace

// Names of every column up to and including the given version, in file order.
std::vector<std::string_view> column_names(int version) {
  std::vector<std::string_view> names;
  for (const Column& column : kColumns) {
    if (column.since <= version) names.push_back(column.name);
  }
  return names;
}

std::optional<int> version_of_columns(const std::vector<std::string>& names) {
  // The newest version is tried first. The names must match a version's list exactly, in order and
  // count, not merely begin with it.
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
  // The record_version cell gets the version the line is written in, not kRecordVersion.
  return line_of(version, line_end,
                 [&row, version](const Column& c) { return c.value ? c.value(row) : number(version); });
}

// The result is the index of the first field that is missing, extra or unreadable. It is none when
// the whole row reads.
std::optional<std::size_t> read_row(const std::vector<std::string>& fields, int version, TrialRow& row) {
  std::size_t k = 0;
  for (const Column& column : kColumns) {
    if (column.since > version) continue;
    if (k == fields.size()) return k;
    const std::string_view field = fields[k];
    // The record_version field must equal the version being read. Derived fields are accepted as
    // they are, and only the others are parsed.
    const bool read = column.value == nullptr ? field == number(version)
                      : column.read == nullptr ? true
                                               : column.read(field, row);
    if (!read) return k;
    ++k;
  }
  // More fields than the version has columns fail at the first extra one.
  if (k != fields.size()) return k;
  return std::nullopt;
}

bool read_column(std::string_view name, std::string_view text, TrialRow& row) {
  for (const Column& column : kColumns) {
    // An unknown name fails, and so does a derived column, which has no reader.
    if (column.name == name) return column.read != nullptr && column.read(text, row);
  }
  return false;
}

std::string iso8601_utc(TimePoint t) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(t).time_since_epoch().count();
  // Seconds are rounded toward the past so that the millisecond part is never negative. For
  // example, ms = −1 gives seconds = −1 and millis = 999.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int millis = static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000);
  std::tm utc{};
  // gmtime_r is the POSIX form that fills the caller's std::tm.
  gmtime_r(&seconds, &utc);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return buffer;
}

std::optional<TimePoint> from_iso8601_utc(std::string_view text) {
  // The form iso8601_utc writes, and no other: 2026-12-15T07:30:00.123Z.
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd.dddZ";
  // The fixed form rejects time zones, missing milliseconds and extra text before any number is
  // read.
  if (text.size() != kForm.size()) return std::nullopt;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
  }
  const auto part = [text](std::size_t from, std::size_t length) {
    int n = 0;
    // Each position has already been checked as a digit, so the text needs no other parsing.
    for (std::size_t i = from; i < from + length; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  using namespace std::chrono;
  const year_month_day day{year{part(0, 4)}, month{static_cast<unsigned>(part(5, 2))},
                           std::chrono::day{static_cast<unsigned>(part(8, 2))}};
  const int h = part(11, 2), m = part(14, 2), s = part(17, 2);
  // year_month_day::ok rejects dates such as February 30. Hours, minutes and seconds are bounded
  // by hand, so a leap second 60 fails.
  if (!day.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
  return sys_days(day) + hours(h) + minutes(m) + seconds(s) + milliseconds(part(20, 3));
}

std::string_view shape_name(std::int32_t shape) {
  const stimulus::Shape* row = stimulus::find_shape(shape);
  // A shape index that find_shape does not know is written as "none".
  return row != nullptr ? row->name : "none";
}

std::string_view ended_by_name(EndedBy ended_by) {
  switch (ended_by) {
    case EndedBy::next_trial: return "next_trial";
    case EndedBy::shape_change: return "shape_change";
    case EndedBy::window_closed: return "window_closed";
  }
  // This is reached only for a value outside the three enumerators, and gives an empty name.
  return "";
}

std::optional<std::int64_t> test_length_deg(const TrialRow& row) {
  // The test length is first turned into the pixels it covers, and that pixel count becomes the
  // angle.
  return angle_of(row, stimulus::line_pixels(row.test_length));
}

std::optional<std::int64_t> final_length_deg(const TrialRow& row) {
  return row.final_length ? angle_of(row, stimulus::line_pixels(*row.final_length)) : std::nullopt;
}

std::optional<std::int64_t> figure_size_deg(const TrialRow& row) {
  // A negative figure size has no angle.
  return row.figure_size < 0 ? std::nullopt : angle_of(row, row.figure_size);
}

bool finished(const TrialRow& row) {
  // A plan trial closed by the window is not finished even with a length, because resuming the
  // plan gives it again.
  return row.final_length.has_value() && !(row.plan && row.ended_by == EndedBy::window_closed);
}

std::optional<std::int64_t> constant_error_px(const TrialRow& row) {
  if (!row.final_length) return std::nullopt;
  // The subtraction is widened first, so it cannot overflow int32. For example, final 120 and test
  // 100 give 20.
  return std::int64_t{*row.final_length} - row.test_length;
}

std::optional<std::int64_t> constant_error_pct_thousandths(const TrialRow& row) {
  // Without a final length there is no error to give.
  if (!row.final_length) return std::nullopt;
  return measure::constant_error_pct_thousandths(*row.final_length, row.test_length);
}

}  // namespace record
