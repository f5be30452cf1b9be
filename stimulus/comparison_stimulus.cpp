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

}  // namespace stimulus
