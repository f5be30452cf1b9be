// SPDX-License-Identifier: MIT
#pragma once
// A bitmap as a PNG file through libpng: 8-bit RGB, no alpha, no gamma, colour-profile
// or sRGB chunk, so that every viewer shows the stored values as they are.
#include <cstdint>
#include <vector>

#include "raster/bitmap.h"

namespace png {

// The exact bytes of the PNG file. Throws std::bad_alloc when memory runs out, and
// std::runtime_error when libpng refuses (an empty bitmap: PNG has no 0-pixel image).
std::vector<std::uint8_t> encode_png(const raster::Bitmap& bitmap);

}  // namespace png
