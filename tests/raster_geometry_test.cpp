// SPDX-License-Identifier: MIT
// The raster's rules where no measured record reaches: ellipses of any size, shapes
// partly or far outside the bitmap, coordinates at the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "raster/canvas.h"
#include "raster/ellipse_rows.h"
#include "support/ellipse_tracer.h"

namespace {

using raster::Canvas;
using raster::EllipseRows;

void expect_rows_match_tracer(std::int64_t w, std::int64_t h) {
  const EllipseRows rows(w, h);
  const auto traced = test_support::traced_insets(w, h);
  for (std::int64_t y = 0; y < h; ++y) {
    ASSERT_EQ(rows.inset(y), traced[static_cast<std::size_t>(y)]) << w << " x " << h << " row " << y;
  }
}

TEST(EllipseRows, MatchesTheStepwiseTracerForEverySmallBox) {
  for (std::int64_t w = 3; w <= 160; ++w) {
    for (std::int64_t h = 1; h <= 160; ++h) expect_rows_match_tracer(w, h);
  }
}

TEST(EllipseRows, MatchesTheStepwiseTracerForLargeAndFlatBoxes) {
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<std::int64_t> side(3, 40000);
  for (int i = 0; i < 60; ++i) expect_rows_match_tracer(side(random), side(random));
  for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{100000, 3}, {3, 100000}, {65537, 65536}, {50001, 7}}) {
    expect_rows_match_tracer(w, h);
  }
}

TEST(EllipseRows, BoxesTwoPixelsWideOrLessAreFilledWhole) {
  for (std::int64_t w : {1, 2}) {
    const EllipseRows rows(w, 9);
    for (std::int64_t y = 0; y < 9; ++y) EXPECT_EQ(rows.inset(y), 0);
  }
}

// Draws with a distinct pen and brush so that the three kinds of pixel can be told apart.
Canvas draw(int width, int height, bool ellipse, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  Canvas c(width, height);
  c.set_pen_colour(raster::clRed);
  c.set_brush_colour(0x00FF0000);
  if (ellipse) c.ellipse(x1, y1, x2, y2);
  else c.rectangle(x1, y1, x2, y2);
  return c;
}

TEST(RasterClipping, APartlyVisibleShapeShowsExactlyItsUnclippedPixels) {
  // The same shapes drawn whole on a large bitmap and shifted on a small one.
  for (bool ellipse : {true, false}) {
    const Canvas whole = draw(1500, 1100, ellipse, 0, 0, 1500, 1100);
    for (auto [dx, dy] : {std::pair{-600, -350}, {-1300, 20}, {150, -900}, {-1,-1}}) {
      const Canvas part = draw(400, 400, ellipse, dx, dy, dx + 1500, dy + 1100);
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
          const int wx = x - dx, wy = y - dy;
          const auto want = (wx >= 0 && wx < 1500 && wy >= 0 && wy < 1100) ? whole.bitmap().pixel(wx, wy) : raster::kWhitePixel;
          ASSERT_EQ(part.bitmap().pixel(x, y), want) << (ellipse ? "ellipse" : "rectangle") << " shift " << dx << "," << dy
                                                     << " at " << x << "," << y;
        }
      }
    }
  }
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(RasterClipping, BoxesAtTheEndsOfTheRangeAreDrawnWhereTheyReach) {
  // Which pixels take the pen; every other pixel of the bitmap takes the brush.
  struct Case {
    bool ellipse;
    std::int32_t x1, y1, x2, y2;
    bool (*on_pen)(int x, int y);
  };
  const Case cases[] = {
      // The bitmap lies deep inside.
      {true, kMin, kMin, kMax, kMax, [](int, int) { return false; }},
      {false, kMin, kMin, kMax, kMax, [](int, int) { return false; }},
      // Near the left end of a huge ellipse's middle the outline is one column wide.
      {true, 0, kMin, kMax, kMax, [](int x, int) { return x == 0; }},
      // Near its top the outline is one row wide, many thousands of pixels long.
      {true, kMin, 0, kMax, kMax, [](int, int y) { return y == 0; }},
      // A rectangle's edges where they fall inside, corners given either way round.
      {false, 0, 0, kMax, kMax, [](int x, int y) { return x == 0 || y == 0; }},
      {false, 400, 400, kMin, kMin, [](int x, int y) { return x == 399 || y == 399; }},
  };
  const auto pen = raster::make_pixel(255, 0, 0), brush = raster::make_pixel(0, 0, 255);
  for (const auto& c : cases) {
    const Canvas canvas = draw(400, 400, c.ellipse, c.x1, c.y1, c.x2, c.y2);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 400; ++x) {
        ASSERT_EQ(canvas.bitmap().pixel(x, y), c.on_pen(x, y) ? pen : brush)
            << (c.ellipse ? "ellipse " : "rectangle ") << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2 << " at " << x
            << "," << y;
      }
    }
  }
}

TEST(RasterClipping, EmptyBoxesPaintNothingAnywhereInTheRange) {
  struct Case {
    std::int32_t x1, y1, x2, y2;
  };
  const Case cases[] = {
      {0, kMin, 10, kMin},  // height 0 at the top of the range: its bottom is below INT32_MIN
      {0, kMax, 10, kMax},
      {kMin, 0, kMin, 10},  // width 0
      {0, 5, 10, 5},
      {5, 5, 5, 5},
  };
  for (bool ellipse : {false, true}) {
    for (const auto& c : cases) {
      const Canvas canvas = draw(40, 40, ellipse, c.x1, c.y1, c.x2, c.y2);
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          ASSERT_EQ(canvas.bitmap().pixel(x, y), raster::kWhitePixel)
              << (ellipse ? "ellipse " : "rectangle ") << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2
              << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(RasterShapes, AOnePixelBoxTakesThePenColour) {
  for (bool ellipse : {true, false}) {
    const Canvas c = draw(20, 20, ellipse, 5, 7, 6, 8);
    EXPECT_EQ(c.bitmap().pixel(5, 7), raster::make_pixel(255, 0, 0));
    EXPECT_EQ(c.bitmap().pixel(6, 7), raster::kWhitePixel);
    EXPECT_EQ(c.bitmap().pixel(5, 8), raster::kWhitePixel);
  }
}

TEST(RasterColours, ConversionToPixels) {
  struct Case {
    raster::Colour colour;
    raster::Pixel pixel;
  };
  const Case cases[] = {
      {raster::clBlack, raster::make_pixel(0, 0, 0)},
      {raster::clWhite, raster::make_pixel(255, 255, 255)},
      {raster::clRed, raster::make_pixel(255, 0, 0)},
      {0x00804020, raster::make_pixel(0x20, 0x40, 0x80)},
      {raster::clNone, raster::make_pixel(0, 0, 0)},           // a palette index with no palette
      {0x02123456, raster::make_pixel(0x56, 0x34, 0x12)},      // nearest RGB
      {static_cast<raster::Colour>(0xFF000005), raster::make_pixel(255, 255, 255)},  // system colour: window
      {static_cast<raster::Colour>(0xFF000008), raster::make_pixel(0, 0, 0)},        // system colour: window text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raster::pixel_of(raster::to_raster_colour(c.colour)), c.pixel) << std::hex << c.colour;
  }
}

TEST(RasterState, LaterOperationsPaintOverEarlierOnes) {
  // Drawn without reading in between, so the canvas paints them all at once.
  Canvas c(12, 12);
  c.rectangle(0, 0, 12, 12);
  c.move_to(-5, 5);
  c.line_to(15, 5);
  c.set_pen_colour(raster::clRed);
  c.set_brush_colour(0x0000FF00);
  c.rectangle(3, 3, 8, 8);
  c.set_pen_colour(raster::clBlack);
  c.move_to(6, 5);
  c.line_to(7, 5);
  const auto k = raster::kBlackPixel, w = raster::kWhitePixel, r = raster::make_pixel(255, 0, 0),
             g = raster::make_pixel(0, 255, 0);
  const std::vector<raster::Pixel> row4 = {k, w, w, r, g, g, g, r, w, w, w, k};
  const std::vector<raster::Pixel> row5 = {k, k, k, r, g, g, k, r, k, k, k, k};
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(c.bitmap().pixel(x, 4), row4[static_cast<std::size_t>(x)]) << "row 4, column " << x;
    EXPECT_EQ(c.bitmap().pixel(x, 5), row5[static_cast<std::size_t>(x)]) << "row 5, column " << x;
  }
}

TEST(RasterState, PenBrushAndPositionPersistBetweenOperations) {
  Canvas c(10, 10);
  c.set_pen_colour(raster::clRed);
  c.move_to(1, 1);
  c.line_to(4, 1);
  c.line_to(4, 4);  // continues from where the last line ended
  EXPECT_EQ(c.current_x(), 4);
  EXPECT_EQ(c.current_y(), 4);
  EXPECT_EQ(c.bitmap().pixel(3, 1), raster::make_pixel(255, 0, 0));
  EXPECT_EQ(c.bitmap().pixel(4, 1), raster::make_pixel(255, 0, 0));
  EXPECT_EQ(c.bitmap().pixel(4, 3), raster::make_pixel(255, 0, 0));
  EXPECT_EQ(c.bitmap().pixel(4, 4), raster::kWhitePixel);
}

// A clipped drawing changes only the clip, where it gives the pixels of the same drawing
// unclipped; the pixels outside keep what they held. The operations reach the clip's edges
// from every side, run through it, and cover the bitmap.
TEST(RasterClipping, AClippedDrawingRepaintsOnlyItsClipAsTheWholeDrawingWould) {
  const auto shapes = [](Canvas& c) {
    c.set_pen_colour(raster::clBlack);
    c.set_brush_colour(raster::clWhite);
    c.rectangle(0, 0, c.width(), c.height());
    c.set_pen_colour(raster::clRed);
    c.set_brush_colour(0x0000FF00);
    c.ellipse(5, 7, 46, 30);
    c.rectangle(30, 20, 60, 44);
    c.ellipse(-1000, 25, 1000, 2000);  // wider and taller than the bitmap
    c.set_pen_colour(0x00FF0000);  // blue
    c.move_to(-3, 21);
    c.line_to(70, 21);
    c.move_to(2, 1);
    c.line_to(49, 40);
    c.set_brush_colour(0x00FFFF00);
    c.rectangle(kMin, 38, kMax, 41);  // full-width rows
  };
  const auto fill = [](Canvas& c) {
    c.set_brush_colour(0x00808080);
    c.rectangle(kMin, kMin, kMax, kMax);  // the brush alone over everything
    c.set_pen_colour(raster::clBlack);
    c.move_to(70, 21);
    c.line_to(-3, 21);
  };
  for (const auto& draw : {std::function<void(Canvas&)>(shapes), std::function<void(Canvas&)>(fill)}) {
    Canvas whole(60, 48);
    draw(whole);
    struct Clip {
      std::int64_t x1, y1, x2, y2;
    };
    const Clip clips[] = {{10, 10, 30, 25}, {0, 0, 60, 48}, {25, 0, 26, 48}, {0, 21, 60, 22}, {59, 47, 61, 49},
                          {40, 30, 12, 15} /* corners swapped */, {-5, -5, 100, 3}, {20, 20, 20, 30} /* empty */,
                          {kMin, kMin, kMax, kMax}};
    for (const Clip& k : clips) {
      // Every pixel starts with a colour of its own.
      Canvas part(60, 48);
      for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 60; ++x) {
          part.set_pen_colour(static_cast<raster::Colour>((77 << 16) | (y * 4 << 8) | x * 4));
          part.rectangle(x, y, x + 1, y + 1);
        }
      }
      const raster::Bitmap before = part.bitmap();
      part.set_clip(k.x1, k.y1, k.x2, k.y2);
      draw(part);
      part.clear_clip();
      for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 60; ++x) {
          const bool inside = x >= std::min(k.x1, k.x2) && x < std::max(k.x1, k.x2) && y >= std::min(k.y1, k.y2) &&
                              y < std::max(k.y1, k.y2);
          ASSERT_EQ(part.bitmap().pixel(x, y), inside ? whole.bitmap().pixel(x, y) : before.pixel(x, y))
              << "clip " << k.x1 << "," << k.y1 << "," << k.x2 << "," << k.y2 << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
