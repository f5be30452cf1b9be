// SPDX-License-Identifier: MIT
#pragma once
// 400 x 400 24-bit BMP files worked out by hand: the 54 header bytes, a whole file from
// a pixel rule, and a pixel read back.
#include <cstddef>

#include "raster/colour.h"
#include "support/file_bytes.h"

namespace test_support {

// File header (size 480054, pixels at 54) and info header (400 x 400, one plane,
// 24 bits, no compression, 480000 bytes of pixels).
inline const Bytes kBmpHeader400 = {
    0x42, 0x4D, 0x36, 0x53, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
    0x28, 0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x01, 0x00,
    0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x53, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// The file of a pixel rule: bottom row first, blue-green-red.
template <typename PixelAt>
Bytes bmp_file_400(PixelAt pixel_at) {
  Bytes bytes = kBmpHeader400;
  bytes.reserve(480054);
  for (int y = 399; y >= 0; --y) {
    for (int x = 0; x < 400; ++x) {
      const raster::Pixel p = pixel_at(x, y);
      bytes.insert(bytes.end(), {raster::blue_of(p), raster::green_of(p), raster::red_of(p)});
    }
  }
  return bytes;
}

// The pixel (x, y) of a 400 x 400 file.
inline raster::Pixel bmp_pixel_400(const Bytes& bmp, int x, int y) {
  const std::size_t at = 54 + static_cast<std::size_t>(399 - y) * 1200 + 3 * static_cast<std::size_t>(x);
  return raster::make_pixel(bmp[at + 2], bmp[at + 1], bmp[at]);
}

}  // namespace test_support
