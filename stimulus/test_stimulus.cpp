// SPDX-License-Identifier: MIT
#include "stimulus/test_stimulus.h"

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

}  // namespace stimulus
