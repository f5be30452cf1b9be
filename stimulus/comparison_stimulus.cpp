// SPDX-License-Identifier: MIT
#include "stimulus/comparison_stimulus.h"

#include "stimulus/figure.h"

namespace stimulus {

void draw_comparison_stimulus(raster::Canvas& canvas, std::int32_t length,
                              std::string_view size_text, std::int32_t shape) {
  canvas.set_brush_colour(raster::clWhite);
  canvas.set_pen_colour(raster::clBlack);
  canvas.rectangle(0, 0, canvas.width(), canvas.height());
  canvas.set_pen_colour(raster::clBlack);
  // A bad size ends the drawing here, leaving the empty frame.
  const std::int32_t size = read_integer(size_text);
  canvas.set_brush_colour(raster::clWhite);
  const FigurePlacement placement = place_figure(length, size);
  draw_line(canvas, placement);
  draw_inducing_figures(canvas, placement, shape);
}

std::int32_t adjustment_value(std::string_view text) { return read_integer_or_none(text).value_or(0); }

std::string adjustment_text(std::int32_t value) { return std::to_string(value); }

std::string adjustment_step(std::string_view text, int direction) {
  const std::uint32_t from = static_cast<std::uint32_t>(adjustment_value(text));
  const std::uint32_t to = from + static_cast<std::uint32_t>(direction);
  return adjustment_text(static_cast<std::int32_t>(to));
}

}  // namespace stimulus
