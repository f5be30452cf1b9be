// SPDX-License-Identifier: MIT
#include "export/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>

namespace png {

namespace {

struct Output {
  std::vector<std::uint8_t>* bytes;
  bool out_of_memory = false;
};

bool mentions_memory(const char* message) {
  return message != nullptr && (std::strstr(message, "emory") != nullptr);
}

// libpng reports a failure by a long jump; no exception may pass through its frames,
// so the callbacks catch and jump, and only plain data lives across the jump. The jump
// is taken after the catch block: one out of it would leave the exception caught for
// ever.
void append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  try {
    out->bytes->insert(out->bytes->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    out->out_of_memory = true;
  }
  if (out->out_of_memory) png_error(png, "out of memory");
}

void no_flush(png_structp) {}

void stay_quiet(png_structp, png_const_charp) {}

// libpng's own text goes nowhere: the caller says what failed.
[[noreturn]] void fail(png_structp png, png_const_charp message) {
  if (mentions_memory(message)) static_cast<Output*>(png_get_error_ptr(png))->out_of_memory = true;
  png_longjmp(png, 1);
}

// Rows converted one at a time into `row`, which holds 3 * width bytes.
bool encode_rows(png_structp png, png_infop info, const raster::Bitmap& bitmap, png_bytep row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // libpng stops at a million pixels a side unless told; every size the renderer takes
  // fits the format's own limit.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width()),
               static_cast<png_uint_32>(bitmap.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Stimuli are long runs of one colour: the fastest deflate on unfiltered rows makes
  // files of a few KB five times faster than libpng's defaults, which ruled a set's time.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < bitmap.height(); ++y) {
    const raster::Pixel* src = bitmap.row(y);
    png_bytep out = row;
    for (const raster::Pixel* end = src + bitmap.width(); src != end; ++src, out += 3) {
      out[0] = raster::red_of(*src);
      out[1] = raster::green_of(*src);
      out[2] = raster::blue_of(*src);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const raster::Bitmap& bitmap) {
  if (bitmap.width() <= 0 || bitmap.height() <= 0) throw std::runtime_error("a PNG image needs at least one pixel");
  std::vector<std::uint8_t> bytes;
  std::vector<png_byte> row(static_cast<std::size_t>(bitmap.width()) * 3);
  Output out{&bytes};

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, fail, stay_quiet);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  png_set_write_fn(png, &out, append, no_flush);
  const bool done = encode_rows(png, info, bitmap, row.data());
  png_destroy_write_struct(&png, &info);
  if (!done) {
    if (out.out_of_memory) throw std::bad_alloc();
    throw std::runtime_error("libpng could not encode the image");
  }
  return bytes;
}

}  // namespace png
