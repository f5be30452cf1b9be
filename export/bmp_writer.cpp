// SPDX-License-Identifier: MIT
#include "export/bmp_writer.h"

#include <limits>
#include <stdexcept>

namespace bmp {

namespace {

// A 14-byte file header plus a 40-byte info header: the pixel data starts at offset 54.
constexpr std::size_t kHeaderBytes = 14 + 40;

// Lowest byte first: put_le(out, 0x12345678, 4) appends 78 56 34 12.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::uint64_t bmp_row_bytes(int width) {
  const std::uint64_t w = width > 0 ? static_cast<std::uint64_t>(width) : 0;
  // The row is rounded up to whole 32-bit words and computed in 64 bits so it cannot overflow:
  // width 5 gives (120 + 31) / 32 * 4 = 16 bytes, 15 of pixels and 1 of padding.
  return (w * 24 + 31) / 32 * 4;
}

std::vector<std::uint8_t> encode_bmp(const raster::Bitmap& bitmap) {
  // A negative size is written as 0, so the header and the row loop agree.
  const int width = bitmap.width() > 0 ? bitmap.width() : 0;
  const int height = bitmap.height() > 0 ? bitmap.height() : 0;
  const std::uint64_t row_bytes = bmp_row_bytes(width);
  const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(height);
  const std::uint64_t file_bytes = kHeaderBytes + pixel_bytes;
  // The file header holds the file size in 32 bits.
  if (file_bytes > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("image too large for a BMP file");
  }

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(file_bytes));
  out.push_back('B');
  out.push_back('M');
  put_le(out, static_cast<std::uint32_t>(file_bytes), 4);
  put_le(out, 0, 2);
  put_le(out, 0, 2);
  put_le(out, kHeaderBytes, 4);

  // Info header size, then planes 1, 24 bits a pixel, compression 0 for none, the pixel byte
  // count, and four zero fields.
  put_le(out, 40, 4);
  put_le(out, static_cast<std::uint32_t>(width), 4);
  put_le(out, static_cast<std::uint32_t>(height), 4);  // positive: rows bottom-up
  put_le(out, 1, 2);
  put_le(out, 24, 2);
  put_le(out, 0, 4);
  put_le(out, static_cast<std::uint32_t>(pixel_bytes), 4);
  for (int i = 0; i < 4; ++i) put_le(out, 0, 4);

  // Rows are filled in place, the padding left as the zeros of the resize; appending byte
  // by byte took twice as long.
  out.resize(static_cast<std::size_t>(file_bytes));
  std::uint8_t* dst = out.data() + kHeaderBytes;
  // The first row written is the bitmap's bottom row; dst steps a whole padded row at a time.
  for (int y = height - 1; y >= 0; --y, dst += row_bytes) {
    // Pointers, not indexes: 3 * x would pass the int range on a wide enough row.
    const raster::Pixel* src = bitmap.row(y);
    std::uint8_t* out_pixel = dst;
    for (const raster::Pixel* end = src + width; src != end; ++src, out_pixel += 3) {
      // Each pixel is stored in blue, green, red order.
      out_pixel[0] = raster::blue_of(*src);
      out_pixel[1] = raster::green_of(*src);
      out_pixel[2] = raster::red_of(*src);
    }
  }
  return out;
}

void save_bmp(const std::string& path, const raster::Bitmap& bitmap, fileio::FileIo& io) {
  // The whole file is encoded in memory first, so a length_error comes before anything is written.
  const std::vector<std::uint8_t> bytes = encode_bmp(bitmap);
  fileio::write_file_safely(path, bytes, io);
}

}  // namespace bmp
