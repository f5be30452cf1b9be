// SPDX-License-Identifier: MIT
// Random drawing operations with random 32-bit coordinates on a small bitmap. Besides
// what the sanitizers catch, every ellipse small enough to walk is checked against the
// step-by-step tracer, and every small shape against the same shape drawn whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "raster/canvas.h"
#include "raster/ellipse_rows.h"
#include "support/ellipse_tracer.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::int32_t take32() {
    std::uint32_t v = 0;
    const std::size_t n = size < 4 ? size : 4;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return static_cast<std::int32_t>(v);
  }
};

// Coordinates mostly near the bitmap, sometimes anywhere in the 32-bit range.
std::int32_t coordinate(Input& in) {
  const std::int32_t raw = in.take32();
  return (raw & 3) == 0 ? raw : (raw >> 2) % 300;
}

void check_against_whole(const raster::Canvas& part, bool ellipse, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                         std::int32_t y2) {
  const std::int64_t left = std::min(x1, x2), top = std::min(y1, y2);
  const std::int64_t w = std::llabs(std::int64_t{x2} - x1), h = std::llabs(std::int64_t{y2} - y1);
  if (w == 0 || h == 0 || w > 300 || h > 300) return;
  raster::Canvas whole(static_cast<int>(w), static_cast<int>(h));
  whole.set_pen_colour(part.pen_colour());
  whole.set_brush_colour(part.brush_colour());
  if (ellipse) whole.ellipse(0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  else whole.rectangle(0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  for (int y = 0; y < part.height(); ++y) {
    for (int x = 0; x < part.width(); ++x) {
      const std::int64_t wx = x - left, wy = y - top;
      const bool in_box = wx >= 0 && wy >= 0 && wx < w && wy < h;
      const auto want = in_box ? whole.bitmap().pixel(static_cast<int>(wx), static_cast<int>(wy)) : raster::kWhitePixel;
      if (part.bitmap().pixel(x, y) != want) std::abort();
    }
  }
}

// A white bitmap of the same size with the same pen and brush, so that a comparison
// sees only the next shape.
raster::Canvas fresh(const raster::Canvas& old) {
  raster::Canvas c(old.width(), old.height());
  c.set_pen_colour(old.pen_colour());
  c.set_brush_colour(old.brush_colour());
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const int width = 1 + static_cast<int>(static_cast<std::uint32_t>(in.take32()) % 64);
  const int height = 1 + static_cast<int>(static_cast<std::uint32_t>(in.take32()) % 64);
  raster::Canvas canvas(width, height);
  // The same operations painted at once (read only at the end) and one by one (read
  // after each) must give the same pixels.
  raster::Canvas at_once(width, height), one_by_one(width, height);
  while (in.size > 0) {
    const std::int32_t op = in.take32() & 7;
    const std::int32_t x1 = coordinate(in), y1 = coordinate(in), x2 = coordinate(in), y2 = coordinate(in);
    switch (op) {
      case 0: canvas.set_pen_colour(x1); break;
      case 1: canvas.set_brush_colour(x1); break;
      case 2:
        canvas = fresh(canvas);
        canvas.rectangle(x1, y1, x2, y2);
        check_against_whole(canvas, false, x1, y1, x2, y2);
        break;
      case 3:
        canvas = fresh(canvas);
        canvas.ellipse(x1, y1, x2, y2);
        check_against_whole(canvas, true, x1, y1, x2, y2);
        break;
      case 4: canvas.move_to(x1, y1); break;
      case 5: canvas.line_to(x1, y1); break;
      default: {
        // Row geometry of boxes of any size, against the tracer where it is cheap.
        const std::int64_t w = 1 + (static_cast<std::uint32_t>(x1) % 5000), h = 1 + (static_cast<std::uint32_t>(y1) % 5000);
        const raster::EllipseRows rows(w, h);
        const auto traced = test_support::traced_insets(w, h);
        for (std::int64_t y = 0; y < h; ++y) {
          if (rows.inset(y) != traced[static_cast<std::size_t>(y)]) std::abort();
        }
        raster::EllipseRows huge(std::int64_t{1} + static_cast<std::uint32_t>(x2), std::int64_t{1} + static_cast<std::uint32_t>(y2));
        (void)huge.inset(static_cast<std::uint32_t>(y1));
        break;
      }
    }
    for (raster::Canvas* c : {&at_once, &one_by_one}) {
      switch (op) {
        case 0: c->set_pen_colour(x1); break;
        case 1: c->set_brush_colour(x1); break;
        case 2: c->rectangle(x1, y1, x2, y2); break;
        case 3: c->ellipse(x1, y1, x2, y2); break;
        case 4: c->move_to(x1, y1); break;
        case 5: c->line_to(x1, y1); break;
        default: break;
      }
    }
    (void)one_by_one.bitmap();
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (at_once.bitmap().pixel(x, y) != one_by_one.bitmap().pixel(x, y)) std::abort();
    }
  }
  return 0;
}
