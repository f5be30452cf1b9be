// SPDX-License-Identifier: MIT
#pragma once
// What the stimuli look like on a 400 x 400 canvas, worked out by hand rather than by
// the drawing code: the cleared image, and the test stimulus with the default boxes
// (L 60, S 80, square).
#include "raster/colour.h"

namespace test_support {

inline constexpr raster::Pixel kRedPixel = raster::make_pixel(255, 0, 0);

// White inside the black ring both stimuli clear to.
inline raster::Pixel cleared_pixel(int x, int y) {
  return x == 0 || y == 0 || x == 399 || y == 399 ? raster::kBlackPixel : raster::kWhitePixel;
}

inline raster::Pixel default_test_stimulus_pixel(int x, int y) {
  const bool figure_rows = y >= 160 && y <= 239;
  if (figure_rows && ((x >= 90 && x <= 169) || (x >= 231 && x <= 310))) return kRedPixel;
  if (y == 200 && x >= 170 && x <= 230) return raster::kBlackPixel;
  return cleared_pixel(x, y);
}

}  // namespace test_support
