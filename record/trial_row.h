// SPDX-License-Identifier: MIT
#pragma once
// One finished trial as a line of the record file: RFC 4180 CSV, UTF-8, one header line
// naming the columns. The columns are declared once, in trial_row.cpp, each with the
// version of the record that brought it; a file keeps the version its header names, so
// that new columns never put a row under a header that does not describe it. Plain C++,
// so the format is checked without a window.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/screen_size.h"

namespace record {

using TimePoint = std::chrono::system_clock::time_point;

enum class EndedBy { next_trial, shape_change, window_closed };

// Where a trial of a planned run stands in its plan: what ties its row to the plan file
// and lets a broken-off run go on.
struct PlanPlace {
  std::string file;    // the plan file's name, without its folder
  std::string sha256;  // of the plan file's bytes
  std::string order;   // random or sequential
  int repetitions = 0;  // for conditions without their own
  int trials = 0;       // in the whole run
  int position = 0;     // 1, 2, ... in the run's order
  int condition = 0;    // the condition's row under the plan's header
  int repetition = 0;   // 1, 2, ...
  bool operator==(const PlanPlace&) const = default;
};

struct TrialRow {
  std::string observer;
  TimePoint session;  // the program's start
  int trial = 0;      // 1, 2, ... within one run
  TimePoint started_at;
  TimePoint ended_at;
  // On a monotonic clock, not ended_at - started_at: a clock set during a trial (by hand,
  // by the network's time) changes the times, not the duration.
  std::chrono::milliseconds duration{0};
  std::int32_t shape = 0;  // the shape group's item index; kNoShape when it is none
  std::int32_t test_length = 0;
  std::int32_t figure_size = 0;                     // as the trial drew the test stimulus
  std::optional<std::int32_t> figure_size_at_end;   // as last read by the comparison; none if unreadable
  std::int32_t start_length = 0;
  std::string start_box;  // the box the start length came from, or "plan" for a plan row's own
  std::optional<std::int32_t> final_length;  // none when the box did not hold a whole number
  int up_steps = 0;
  int down_steps = 0;
  bool edited_by_typing = false;
  EndedBy ended_by = EndedBy::next_trial;
  std::uint32_t seed = 0;
  int image_width = 0;
  int image_height = 0;
  int dpi = 0;
  std::string program_version;
  std::optional<PlanPlace> plan;  // none without a plan
  // The screen's physical size, none where it is unknown; the eye's distance from it in
  // thousandths of a millimetre, none where not given. With both, the row has its angles.
  std::optional<measure::ScreenSize> screen;
  std::optional<std::int64_t> viewing_distance_mm;
};

// The shape of a row whose shape group had no item of ours.
inline constexpr std::int32_t kNoShape = -1;

// The version of the columns this program writes into a new file; 1 is the record
// before the columns were versioned (no record_version column).
inline constexpr int kRecordVersion = 4;
// The first version with the columns of a plan.
inline constexpr int kPlanRecordVersion = 3;
// The first version with the screen's size, the viewing distance and the angles.
inline constexpr int kViewingRecordVersion = 4;

// The column names of a version, in order.
std::vector<std::string_view> column_names(int version = kRecordVersion);

// The version whose columns these are; none for names that are no version's.
std::optional<int> version_of_columns(const std::vector<std::string>& names);

// The header line of a version, line end included.
std::string header_line(int version = kRecordVersion, std::string_view line_end = "\n");

// The row as one CSV record in the columns of a version, line end included.
std::string format_row(const TrialRow& row, int version = kRecordVersion,
                       std::string_view line_end = "\n");

// Reads the fields of a row written in the columns of a version back into `row`, each
// by its column. Returns the first field (from 0) that holds no value its column
// writes, or none when every field was read. Fields that follow from others (the
// constant error) are not read.
std::optional<std::size_t> read_row(const std::vector<std::string>& fields, int version, TrialRow& row);

// Reads one field into `row` by its column's name, as read_row reads it: for a table
// that shares some of the record's columns (the web plugin's data). False for a text the
// column never holds, and for a name that is no column with a value of its own.
bool read_column(std::string_view name, std::string_view text, TrialRow& row);

// 2026-12-15T07:30:00.123Z
std::string iso8601_utc(TimePoint t);
// That text back; none for any other.
std::optional<TimePoint> from_iso8601_utc(std::string_view text);

std::string_view shape_name(std::int32_t shape);  // the shape's name, or none
std::string_view ended_by_name(EndedBy ended_by);

// Whether the row is of a finished trial, one that analyses count: it has a setting (a
// final length), and, if it is a plan's, the observer ended it. A plan's trial that the
// closing window broke off (a close, a signal, a logout) is given again by --resume;
// without a plan a closed window ends the run's last trial, which counts.
bool finished(const TrialRow& row);

// The visual angles of the test line, the comparison line as set and the figure size,
// in thousandths of a degree (measure::visual_angle): a line's angle spans the pixels it
// covers (stimulus::line_pixels, length + 1), the figure's its size in pixels. None
// without a screen size and a viewing distance, or a final length for the second.
std::optional<std::int64_t> test_length_deg(const TrialRow& row);
std::optional<std::int64_t> final_length_deg(const TrialRow& row);
std::optional<std::int64_t> figure_size_deg(const TrialRow& row);

// final - test, without the 32-bit wrap-around; none without a final length.
std::optional<std::int64_t> constant_error_px(const TrialRow& row);
// The same in thousandths of a per cent of the test length, as the record writes it
// (measure::constant_error_pct_thousandths); none without a final length or for a test
// length of 0.
std::optional<std::int64_t> constant_error_pct_thousandths(const TrialRow& row);

}  // namespace record
