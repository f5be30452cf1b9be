#pragma once
// What the test stimulus with the default boxes (L 60, S 80, square) looks like on a
// 400 x 400 canvas, worked out by hand rather than by the drawing code.
#include "platform/raster/colour.h"

namespace testing_support {

inline constexpr raster::Pixel kRed = raster::make_pixel(255, 0, 0);

inline raster::Pixel default_test_stimulus_pixel(int x, int y) {
  if (x == 0 || y == 0 || x == 399 || y == 399) return raster::kBlackPixel;  // the clNone ring
  const bool figure_rows = y >= 160 && y <= 239;
  if (figure_rows && ((x >= 90 && x <= 169) || (x >= 231 && x <= 310))) return kRed;
  if (y == 200 && x >= 170 && x <= 230) return raster::kBlackPixel;
  return raster::kWhitePixel;
}

}  // namespace testing_support
