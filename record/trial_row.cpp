#include "record/trial_row.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "stimulus/shape.h"

namespace record {

namespace {

constexpr std::string_view kHeader =
    "observer,session,trial,started_at,ended_at,duration_ms,shape,test_length,figure_size,"
    "figure_size_at_end,start_length,start_box,final_length,constant_error_px,"
    "constant_error_pct,up_steps,down_steps,edited_by_typing,ended_by,seed,image_width,"
    "image_height,dpi,program_version\n";

std::string number(std::int64_t n) { return std::to_string(n); }

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace

std::string_view header_line() { return kHeader; }

std::string csv_field(std::string_view text) {
  const bool plain =
      text.find_first_of(",\"\r\n") == std::string_view::npos &&
      (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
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

std::int64_t constant_error_px(const TrialRow& row) {
  return std::int64_t{row.final_length} - row.test_length;
}

std::optional<double> constant_error_pct(const TrialRow& row) {
  if (row.test_length == 0) return std::nullopt;
  return 100.0 * static_cast<double>(constant_error_px(row)) / row.test_length;
}

std::string format_row(const TrialRow& row) {
  using namespace std::chrono;
  const std::optional<double> pct = constant_error_pct(row);
  const std::string fields[] = {
      csv_field(row.observer),
      iso8601_utc(row.session),
      number(row.trial),
      iso8601_utc(row.started_at),
      iso8601_utc(row.ended_at),
      number(duration_cast<milliseconds>(row.ended_at - row.started_at).count()),
      std::string(shape_name(row.shape)),
      number(row.test_length),
      number(row.figure_size),
      row.figure_size_at_end ? number(*row.figure_size_at_end) : std::string(),
      number(row.start_length),
      csv_field(row.start_box),
      number(row.final_length),
      number(constant_error_px(row)),
      pct ? fixed(*pct, 3) : std::string(),
      number(row.up_steps),
      number(row.down_steps),
      row.edited_by_typing ? "true" : "false",
      std::string(ended_by_name(row.ended_by)),
      number(row.seed),
      number(row.image_width),
      number(row.image_height),
      number(row.dpi),
      csv_field(row.program_version),
  };
  std::string line;
  for (const std::string& field : fields) {
    if (&field != &fields[0]) line += ',';
    line += field;
  }
  line += '\n';
  return line;
}

}  // namespace record
