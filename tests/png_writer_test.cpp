// SPDX-License-Identifier: MIT
#include "export/png_writer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <random>
#include <vector>

namespace {
// Allocations through new above this many bytes fail, while a test sets it.
std::size_t g_fail_new_above = SIZE_MAX;
}  // namespace

// new and delete over malloc and free, replaced together so that every allocation of the
// program pairs up (the compiler cannot see that they do).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (size > g_fail_new_above) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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

// The output buffer cannot grow: a bad_alloc, and no exception left caught behind it
// (a long jump out of a catch block never ends the catch).
TEST(EncodePng, OutOfMemoryIsABadAllocThatLeavesNothingCaught) {
  // Noise does not compress: its file passes the limit below.
  raster::Bitmap noise(64, 512);
  std::mt19937 random(7);
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) noise.set_pixel(x, y, static_cast<raster::Pixel>(random()) | 0xFF000000u);
  }
  for (int run = 0; run < 2; ++run) {
    g_fail_new_above = 16 * 1024;
    bool threw = false;
    try {
      (void)png::encode_png(noise);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    g_fail_new_above = SIZE_MAX;
    EXPECT_TRUE(threw);
    EXPECT_EQ(std::current_exception(), nullptr) << "run " << run;
  }
}

}  // namespace
