// SPDX-License-Identifier: MIT
#pragma once
// The test stimulus as a 24-bit BMP file, put in place by the safe write.
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/safe_save.h"
#include "raster/bitmap.h"

namespace bmp {

// The exact bytes of the BMP file: 14-byte file header, 40-byte info header, then the
// rows bottom-up, three bytes (blue, green, red) a pixel, each row padded with zeros to
// a multiple of 4 bytes. Throws std::length_error when the file would pass 4 GiB.
std::vector<std::uint8_t> encode_bmp(const raster::Bitmap& bitmap);

// Bytes a row of the given width takes in the file: 4 * ceil(24 * width / 32).
std::uint64_t bmp_row_bytes(int width);

// encode_bmp, then write_file_safely.
void save_bmp(const std::string& path, const raster::Bitmap& bitmap,
              fileio::FileIo& io = fileio::system_file_io());

}  // namespace bmp
