// SPDX-License-Identifier: MIT
#pragma once
// A true-colour bitmap of fixed size, all white when made. Rows from 0 at the top.
#include <cstdint>
#include <vector>

#include "colour.h"

namespace raster {

class Bitmap {
 public:
  // Throws std::bad_alloc when the pixels cannot be had; a size of 0 gives an empty bitmap.
  Bitmap(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  Pixel pixel(int x, int y) const { return pixels_[index(x, y)]; }
  void set_pixel(int x, int y, Pixel p) { pixels_[index(x, y)] = p; }
  // Columns first..last of row y, both inside the bitmap and first <= last.
  void fill_run(int y, int first, int last, Pixel p);
  void fill(Pixel p);
  // Whole rows first..last, which lie one after another in memory.
  void fill_rows(int first, int last, Pixel p);

  const Pixel* row(int y) const { return pixels_.data() + index(0, y); }
  const Pixel* data() const { return pixels_.data(); }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_;
  int height_;
  std::vector<Pixel> pixels_;
};

}  // namespace raster
