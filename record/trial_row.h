#pragma once
// One finished trial as a line of the record file: RFC 4180 CSV, UTF-8, "\n" line ends,
// one header line naming the columns. Plain C++, so the format is checked without a
// window.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace record {

using TimePoint = std::chrono::system_clock::time_point;

enum class EndedBy { next_trial, shape_change, window_closed };

struct TrialRow {
  std::string observer;
  TimePoint session;  // the program's start
  int trial = 0;      // 1, 2, ... within one run
  TimePoint started_at;
  TimePoint ended_at;
  std::int32_t shape = 0;  // the shape group's item index
  std::int32_t test_length = 0;
  std::int32_t figure_size = 0;                     // as the trial drew the test stimulus
  std::optional<std::int32_t> figure_size_at_end;   // as last read by the comparison; none if unreadable
  std::int32_t start_length = 0;
  std::string start_box;  // the box the start length came from
  std::int32_t final_length = 0;
  int up_steps = 0;
  int down_steps = 0;
  bool edited_by_typing = false;
  EndedBy ended_by = EndedBy::next_trial;
  std::uint32_t seed = 0;
  int image_width = 0;
  int image_height = 0;
  int dpi = 0;
  std::string program_version;
};

// The header line, "\n" included. An existing record file must start with exactly this.
std::string_view header_line();

// The row as one CSV record, "\n" included.
std::string format_row(const TrialRow& row);

// A field as RFC 4180 wants it: quoted, with its quotes doubled, when it holds a comma,
// a quote, a line break or a blank at either end; otherwise as it stands.
std::string csv_field(std::string_view text);

// 2026-12-15T07:30:00.123Z
std::string iso8601_utc(TimePoint t);

std::string_view shape_name(std::int32_t shape);  // the shape's name, or none
std::string_view ended_by_name(EndedBy ended_by);

// final - test, without the 32-bit wrap-around.
std::int64_t constant_error_px(const TrialRow& row);
// The same as per cent of the test length; none for a test length of 0.
std::optional<double> constant_error_pct(const TrialRow& row);

}  // namespace record
