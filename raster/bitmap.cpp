// SPDX-License-Identifier: MIT
#include "bitmap.h"

#include <algorithm>
#include <new>

namespace raster {

// Negative sizes are clamped to 0, so a bitmap of -5 by 10 holds no pixels.
Bitmap::Bitmap(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // Multiplied in unsigned 64 bits, so 65536 by 65536 gives 2^32 instead of overflowing int.
  const auto count = static_cast<unsigned long long>(width_) * static_cast<unsigned long long>(height_);
  if (count > pixels_.max_size()) throw std::bad_alloc();
  pixels_.assign(static_cast<std::size_t>(count), kWhitePixel);
}

void Bitmap::fill_run(int y, int first, int last, Pixel p) {
  Pixel* begin = pixels_.data() + index(first, y);
  std::fill(begin, begin + (last - first + 1), p);
}

void Bitmap::fill_rows(int first, int last, Pixel p) {
  // The range ends at the start of row last + 1; for the bottom row that is one past the final
  // pixel.
  std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(index(0, first)),
            pixels_.begin() + static_cast<std::ptrdiff_t>(index(0, last + 1)), p);
}

void Bitmap::fill(Pixel p) { std::fill(pixels_.begin(), pixels_.end(), p); }

}  // namespace raster
