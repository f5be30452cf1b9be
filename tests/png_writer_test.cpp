// SPDX-License-Identifier: MIT
#include "export/png_writer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Read back through libpng's own reader: the same pixels, as 8-bit RGB.
TEST(EncodePng, ReadsBackAsTheSamePixels) {
  raster::Bitmap bitmap(3, 2);
  bitmap.set_pixel(0, 0, raster::make_pixel(0x10, 0x20, 0x30));
  bitmap.set_pixel(2, 0, raster::make_pixel(0xFF, 0x00, 0x00));
  bitmap.set_pixel(1, 1, raster::make_pixel(0x00, 0x00, 0x00));
  const Bytes png = png::encode_png(bitmap);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb, (Bytes{0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,  // y = 0
                        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
}

// Past libpng's default of a million pixels a side, up to the renderer's limit.
TEST(EncodePng, WideAndTallImagesAreWritten) {
  for (auto [width, height] : {std::pair{1'000'001, 1}, std::pair{1, 1'000'001}}) {
    const Bytes png = png::encode_png(raster::Bitmap(width, height));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(be32(png, 16), static_cast<std::uint32_t>(width));
    EXPECT_EQ(be32(png, 20), static_cast<std::uint32_t>(height));
  }
  EXPECT_THROW(png::encode_png(raster::Bitmap(0, 5)), std::runtime_error);
}

}  // namespace
