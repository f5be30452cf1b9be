// SPDX-License-Identifier: MIT
#include "stimulus/test_stimulus.h"

#include <chrono>

#include "stimulus/figure.h"

namespace stimulus {

void draw_test_stimulus(raster::Canvas& canvas, std::string_view length_text,
                        std::string_view size_text, std::int32_t shape) {
  canvas.set_brush_colour(raster::clWhite);
  canvas.set_pen_colour(raster::clNone);
  canvas.rectangle(0, 0, canvas.width(), canvas.height());
  canvas.set_pen_colour(raster::clBlack);
  // Both reads come before the line, so a bad size leaves the canvas cleared.
  const std::int32_t length = read_integer(length_text);
  const std::int32_t size = read_integer(size_text);
  const FigurePlacement placement = place_figure(length, size);
  draw_line(canvas, placement);
  canvas.set_brush_colour(raster::clRed);
  canvas.set_pen_colour(raster::clRed);
  draw_inducing_figures(canvas, placement, shape);
}

int TrialRandom::next_choice() {
  state_ = state_ * 134775813u + 1u;
  return static_cast<int>(state_ >> 31);
}

std::uint32_t seed_from_time_of_day(int hour, int minute, int second, int millisecond) {
  return ((static_cast<std::uint32_t>(hour) * 60u + static_cast<std::uint32_t>(minute)) * 60u +
          static_cast<std::uint32_t>(second)) * 1000u +
         static_cast<std::uint32_t>(millisecond);
}

std::uint32_t seed_from_clock() {
  using namespace std::chrono;
  // The system clock counts UTC without leap seconds, so a day is exactly 86 400 000 ms.
  const auto since_epoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  auto of_day = since_epoch.count() % 86400000;
  if (of_day < 0) of_day += 86400000;
  return static_cast<std::uint32_t>(of_day);
}

}  // namespace stimulus
