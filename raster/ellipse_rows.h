// SPDX-License-Identifier: MIT
#pragma once
// Which pixels of each row belong to the ellipse inscribed in a box of w x h pixels.
//
// The outline is the one an error-stepping tracer (midpoint style, on the doubled grid
// so that even sizes have a centre between pixels) walks through the first quadrant,
// mirrored into the other three. The tracer takes a step in (left) when
//   f(P, Q+2) + f(P-2, Q+2) >= 0
// and a step up when
//   f(P-2, Q) + f(P-2, Q+2) <= 0,
// with f(P, Q) = b²P² + a²Q² - a²b², a = w - 1, b = h - 1, and P = 2x - a, Q = 2y - b
// measured from the centre. Walking it costs a step per pixel of the curve, which a box
// of 2^32 pixels cannot afford, so each row's outer extent is worked out on its own from
// two thresholds of that row (the largest P that still steps up, the largest P inside
// the stepping line), solved with exact integer arithmetic.
#include <cstdint>
#include <vector>

namespace raster {

class EllipseRows {
 public:
  // Box size in pixels, each 1 .. 2^32 - 1.
  EllipseRows(std::int64_t width, std::int64_t height);

  // How far a row (0 .. height-1, from the top of the box) is inset from the box's left
  // and right edges: the row covers columns inset .. width-1-inset of the box.
  // kEmptyRow when the ellipse has no pixel in that row (rows outside the box too).
  std::int64_t inset(std::int64_t row) const;
  // The insets of rows first .. last, the same as inset() row by row, in one pass.
  std::vector<std::int64_t> insets(std::int64_t first, std::int64_t last) const;

  static constexpr std::int64_t kEmptyRow = -1;

 private:
  struct Limits {
    std::int64_t step_up;  // largest P (parity of a, at most a) stepping up from the row
    std::int64_t inside;   // largest P (parity of a, at most a) inside its stepping line
  };
  // Limits of row Q; `near` is a row's limits close by (or nullptr), a cheap start.
  Limits limits(std::int64_t q, const Limits* near) const;
  std::int64_t extent(std::int64_t q, const Limits& here, const Limits& below) const;

  static constexpr std::int64_t kNone = INT64_MIN / 4;

  std::int64_t width_;
  std::int64_t height_;
  std::int64_t a_;
  std::int64_t b_;
};

}  // namespace raster
