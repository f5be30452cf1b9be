// SPDX-License-Identifier: MIT
// The physical sizes of a trial for the browser: from the screen's pixels per millimetre
// and the viewing distance (given to the plugin or measured in the page), the screen's
// size in millimetres and the visual angles of the test line, the setting and the figure,
// by the record's own code and written as the record writes those columns. A pitch that
// no screen has gives no size, with the reason, and nothing is made up.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/field.h"
#include "csv/reader.h"
#include "measure/decimal.h"
#include "measure/screen_size.h"
#include "measure/visual_angle.h"
#include "record/trial_row.h"

#define BALDWIN_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

std::string viewing_columns;

// A measured number in units of 10^-places; none for one that is not a finite positive
// number of sensible size.
std::optional<std::int64_t> in_units(double value, int places) {
  if (!(value > 0.0) || !(value < 1e9)) return std::nullopt;
  return std::llround(value * static_cast<double>(measure::scale_of(places)));
}

}  // namespace

// The row's columns screen_width_mm, screen_height_mm, px_per_mm, screen_size_source,
// viewing_distance_mm, test_length_deg, final_length_deg and figure_size_deg, as a header
// line and a line of values at baldwin_viewing_text; a third line says why a pitch or a
// distance that was given is not in them (empty where all are). The screen is
// `screen_width` x `screen_height` CSS pixels, `css_px_per_mm` CSS pixels to the
// millimetre, and `device_ratio` device pixels (the figures' pixels) to the CSS pixel; NaN
// for a value not known. `from_page_measure`: the pitch and the distance were measured in
// the page (virtual-chinrest), not given.
BALDWIN_EXPORT("baldwin_viewing")
std::int32_t baldwin_viewing(double screen_width, double screen_height, double css_px_per_mm, double device_ratio,
                             double distance_mm, std::int32_t from_page_measure, std::int32_t test_length,
                             std::int32_t final_length, std::int32_t figure_size) {
  record::TrialRow row;
  row.test_length = test_length;
  row.final_length = final_length;
  row.figure_size = figure_size;
  std::string why;
  if (!std::isnan(css_px_per_mm)) {
    const std::optional<std::int64_t> pitch = in_units(css_px_per_mm * device_ratio, measure::kPixelsPerMmPlaces);
    const double width = std::round(screen_width * device_ratio), height = std::round(screen_height * device_ratio);
    if (!pitch) {
      why = "pixels per mm must be a positive number";
    } else if (!(width >= 1 && width < 1e6 && height >= 1 && height < 1e6)) {
      why = "the screen has no pixels";
    } else {
      measure::ScreenSizeOrWhy size =
          measure::screen_size_from_pitch(static_cast<int>(width), static_cast<int>(height), *pitch,
                                          from_page_measure != 0 ? "virtual-chinrest" : measure::kGiven);
      row.screen = std::move(size.size);
      why = std::move(size.why);
    }
  }
  if (!std::isnan(distance_mm)) {
    row.viewing_distance_mm = in_units(distance_mm, measure::kMillimetrePlaces);
    if (!row.viewing_distance_mm) {
      why += std::string(why.empty() ? "" : "; ") + "the viewing distance must be a positive number of millimetres";
    }
  }
  // The record's own fields for these columns, the ones its version of the screen's
  // size brought, as it writes them.
  const std::vector<std::string_view> names = record::column_names(record::kViewingRecordVersion);
  const std::size_t first = record::column_names(record::kViewingRecordVersion - 1).size();
  const std::string line = record::format_row(row, record::kViewingRecordVersion);
  csv::Reader reader(line);
  const std::optional<csv::Record> fields = reader.next();
  std::string header, values;
  for (std::size_t i = first; fields && i < names.size() && i < fields->fields.size(); ++i) {
    if (!header.empty()) {
      header += ',';
      values += ',';
    }
    header += names[i];
    values += csv::field(fields->fields[i]);
  }
  viewing_columns = header + "\n" + values + "\n" + why;
  return static_cast<std::int32_t>(viewing_columns.size());
}

BALDWIN_EXPORT("baldwin_viewing_text")
const char* baldwin_viewing_text() { return viewing_columns.data(); }
