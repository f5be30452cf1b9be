// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/stimulus_pixels.h"
#include "raster/canvas.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/figure.h"
#include "stimulus/shape.h"
#include "stimulus/test_stimulus.h"

namespace {

using raster::Canvas;
using raster::kBlackPixel;
using raster::kWhitePixel;
using raster::Pixel;
using test_support::default_test_stimulus_pixel;
using test_support::kRedPixel;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The first pixel that differs from the expectation, or "" when all agree.
std::string first_difference(const Canvas& canvas, const std::function<Pixel(int, int)>& expected) {
  const raster::Bitmap& bitmap = canvas.bitmap();
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (bitmap.pixel(x, y) != expected(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d) is %08X, expected %08X", x, y, bitmap.pixel(x, y),
                      expected(x, y));
        return text;
      }
    }
  }
  return "";
}

bool on_ring(int x, int y) { return x == 0 || y == 0 || x == 399 || y == 399; }

using test_support::cleared_pixel;

std::vector<int> black_columns(const Canvas& canvas, int y) {
  std::vector<int> columns;
  for (int x = 0; x < canvas.width(); ++x) {
    if (canvas.bitmap().pixel(x, y) == kBlackPixel) columns.push_back(x);
  }
  return columns;
}

TEST(TestStimulus, DefaultSquareHasExactPixels) {
  Canvas fresh(400, 400);
  stimulus::draw_test_stimulus(fresh, "60", "80", stimulus::kSquare);
  EXPECT_EQ(first_difference(fresh, default_test_stimulus_pixel), "");

  // Over an earlier trial the clearing rectangle leaves nothing of it behind.
  Canvas reused(400, 400);
  stimulus::draw_test_stimulus(reused, "150", "1000", stimulus::kCircle);
  stimulus::draw_test_stimulus(reused, "60", "80", stimulus::kSquare);
  EXPECT_EQ(first_difference(reused, default_test_stimulus_pixel), "");
}

TEST(TestStimulus, DefaultCircleStaysInsideTheSquaresBoxes) {
  Canvas canvas(400, 400);
  stimulus::draw_test_stimulus(canvas, "60", "80", stimulus::kCircle);
  int red = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const Pixel p = canvas.bitmap().pixel(x, y);
      const Pixel square = default_test_stimulus_pixel(x, y);
      if (square != kRedPixel) {
        ASSERT_EQ(p, square) << x << ", " << y;
        continue;
      }
      ASSERT_TRUE(p == kRedPixel || p == kWhitePixel) << x << ", " << y;
      if (p == kRedPixel) ++red;
      // Both discs are the same shape, 141 columns apart.
      if (x < 200) {
        ASSERT_EQ(p, canvas.bitmap().pixel(x + 141, y)) << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(canvas.bitmap().pixel(90, 160), kWhitePixel);   // box corner
  EXPECT_EQ(canvas.bitmap().pixel(130, 200), kRedPixel);         // middle
  EXPECT_EQ(canvas.bitmap().pixel(90, 200), kRedPixel);          // leftmost column reached
  EXPECT_GT(red, 2 * 4800);                                 // pi * 40^2 is about 5027
  EXPECT_LT(red, 2 * 5300);
}

TEST(TestStimulus, OtherShapeIndexDrawsOnlyTheLine) {
  for (std::int32_t shape : {2, -1, kMax, kMin}) {
    Canvas canvas(400, 400);
    stimulus::draw_test_stimulus(canvas, "60", "80", shape);
    EXPECT_EQ(first_difference(canvas,
                               [](int x, int y) {
                                 Pixel p = default_test_stimulus_pixel(x, y);
                                 return p == kRedPixel ? kWhitePixel : p;
                               }),
              "")
        << "shape " << shape;
  }
}

TEST(TestStimulus, FailedReadLeavesTheClearedCanvas) {
  // L is read before S, and neither before the clearing rectangle.
  struct Case {
    const char* length;
    const char* size;
    const char* named;
  };
  const Case cases[] = {
      {"6.0", "80", "6.0"}, {"60", "abc", "abc"}, {"", "", ""}, {"60 ", "x", "60 "}, {"$3C", " ", " "},
  };
  for (const Case& c : cases) {
    Canvas canvas(400, 400);
    stimulus::draw_test_stimulus(canvas, "60", "80", stimulus::kSquare);
    try {
      stimulus::draw_test_stimulus(canvas, c.length, c.size, stimulus::kSquare);
      ADD_FAILURE() << "no failure for " << c.length << " / " << c.size;
    } catch (const stimulus::NotAnInteger& e) {
      EXPECT_EQ(e.text(), c.named);
    }
    EXPECT_EQ(first_difference(canvas, cleared_pixel), "") << c.length << " / " << c.size;
    EXPECT_EQ(canvas.pen_colour(), raster::clBlack);
    EXPECT_EQ(canvas.brush_colour(), raster::clWhite);
  }
}

// The comparison with squares for L >= 0, worked out from the placement rules.
Pixel comparison_squares(int length, int x, int y) {
  if (on_ring(x, y)) return kBlackPixel;
  const int x_left = length == 60 ? 170 : length == 150 ? 124 : length == 30 ? 184 : -1;
  const int x_right = x_left + length + 1;
  if (y == 200 && x >= x_left && x < x_right) return kBlackPixel;
  if (y >= 160 && y <= 239) {
    const bool edge_row = y == 160 || y == 239;
    const bool in_left = x >= x_left - 80 && x < x_left;
    const bool in_right = x >= x_right && x < x_right + 80;
    if ((in_left || in_right) &&
        (edge_row || x == x_left - 80 || x == x_left - 1 || x == x_right || x == x_right + 79)) {
      return kBlackPixel;
    }
  }
  return kWhitePixel;
}

TEST(ComparisonStimulus, WorkedExamplesHaveExactPixels) {
  for (int length : {150, 60, 30}) {
    Canvas canvas(400, 400);
    stimulus::draw_comparison_stimulus(canvas, length, "80", stimulus::kSquare);
    EXPECT_EQ(first_difference(canvas, [length](int x, int y) { return comparison_squares(length, x, y); }), "")
        << "L=" << length;
  }
}

TEST(ComparisonStimulus, RowOfTheLineForShortNegativeAndLongLines) {
  std::vector<int> whole_row;
  for (int x = 0; x < 400; ++x) whole_row.push_back(x);
  struct Case {
    std::int32_t length;
    std::vector<int> black;
  };
  const Case cases[] = {
      {0, {0, 120, 199, 200, 201, 280, 399}},
      {-1, {0, 120, 199, 200, 279, 399}},
      // The right square, drawn last, hides the leftward line and the left outline.
      {-50, {0, 144, 175, 254, 399}},
      {399, whole_row},
      {400, whole_row},
      {1000, whole_row},
      {10000, whole_row},
      {100000, whole_row},
  };
  for (const Case& c : cases) {
    Canvas canvas(400, 400);
    stimulus::draw_comparison_stimulus(canvas, c.length, "80", stimulus::kSquare);
    EXPECT_EQ(black_columns(canvas, 200), c.black) << "L=" << c.length;
    if (c.length >= 399) {
      // Both figures lie wholly outside: only the frame and the line are black.
      EXPECT_EQ(first_difference(canvas, [](int x, int y) { return y == 200 ? kBlackPixel : cleared_pixel(x, y); }), "")
          << "L=" << c.length;
    }
  }
}

TEST(ComparisonStimulus, FigureCutAtTheEdgeCoversTheFrame) {
  Canvas canvas(400, 400);
  stimulus::draw_comparison_stimulus(canvas, 300, "80", stimulus::kSquare);
  for (int y = 0; y < 400; ++y) {
    const Pixel expected = (y >= 161 && y <= 238) ? kWhitePixel : kBlackPixel;
    EXPECT_EQ(canvas.bitmap().pixel(0, y), expected) << "row " << y;
    EXPECT_EQ(canvas.bitmap().pixel(399, y), expected) << "row " << y;
  }
}

TEST(ComparisonStimulus, FailedSizeLeavesOnlyTheFrame) {
  Canvas canvas(400, 400);
  stimulus::draw_comparison_stimulus(canvas, 150, "80", stimulus::kCircle);
  try {
    stimulus::draw_comparison_stimulus(canvas, 150, "abc", stimulus::kSquare);
    ADD_FAILURE() << "no failure";
  } catch (const stimulus::NotAnInteger& e) {
    EXPECT_STREQ(e.what(), "'abc' は整数ではありません");
  }
  EXPECT_EQ(first_difference(canvas, cleared_pixel), "");
}

TEST(ComparisonStimulus, OtherShapeIndexDrawsFrameAndLine) {
  Canvas canvas(400, 400);
  stimulus::draw_comparison_stimulus(canvas, 60, "80", 2);
  EXPECT_EQ(first_difference(canvas,
                             [](int x, int y) {
                               return (y == 200 && x >= 170 && x <= 230) ? kBlackPixel : cleared_pixel(x, y);
                             }),
            "");
}

TEST(ComparisonStimulus, CirclesCoverTheTestStimulusDiscs) {
  // Same geometry: each black outline pixel of the comparison is red in the test stimulus.
  Canvas test(400, 400), comparison(400, 400);
  stimulus::draw_test_stimulus(test, "61", "81", stimulus::kCircle);
  stimulus::draw_comparison_stimulus(comparison, 61, "81", stimulus::kCircle);
  int outline = 0;
  for (int y = 1; y < 399; ++y) {
    for (int x = 1; x < 399; ++x) {
      if (y == 200 && x >= 169 && x <= 230) continue;  // the line
      if (comparison.bitmap().pixel(x, y) == kBlackPixel) {
        ++outline;
        ASSERT_EQ(test.bitmap().pixel(x, y), kRedPixel) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(outline, 2 * 150);
  // A disc's middle is white in the comparison.
  EXPECT_EQ(comparison.bitmap().pixel(129, 200), kWhitePixel);
}

TEST(Stimuli, ExtremeParametersDrawBothFiguresInTheSamePlace) {
  // Both stimuli paint the same line and boxes in the same order, so wherever the
  // comparison shows black (frame, line, outline) the test stimulus is not white.
  const std::int32_t extremes[] = {kMin, kMin + 1, -2, -1, 0, 1, kMax - 1, kMax};
  Canvas test(400, 400), comparison(400, 400);  // reused, as the window reuses its images
  for (std::int32_t l : extremes) {
    for (std::int32_t s : extremes) {
      for (std::int32_t shape : {0, 1, 2}) {
        stimulus::draw_test_stimulus(test, std::to_string(l), std::to_string(s), shape);
        stimulus::draw_comparison_stimulus(comparison, l, std::to_string(s), shape);
        // The comparison as the test's white would leave it: black turned white.
        const raster::Bitmap &under = test.bitmap(), &over = comparison.bitmap();
        const auto seen_through_test = [&](int x, int y) {
          return under.pixel(x, y) == kWhitePixel ? kWhitePixel : over.pixel(x, y);
        };
        EXPECT_EQ(first_difference(comparison, seen_through_test), "")
            << "L " << l << ", S " << s << ", shape " << shape;
      }
    }
  }
  // With L = S = 2^31 - 1 each square's box holds the whole image, so its fill covers
  // everything, the frame included.
  stimulus::draw_test_stimulus(test, "2147483647", "2147483647", stimulus::kSquare);
  stimulus::draw_comparison_stimulus(comparison, kMax, "2147483647", stimulus::kSquare);
  EXPECT_EQ(first_difference(test, [](int, int) { return kRedPixel; }), "");
  EXPECT_EQ(first_difference(comparison, [](int, int) { return kWhitePixel; }), "");
}

// The browser redraws the comparison after each step only where changed_region says it
// can differ: on the image of the previous length, that must give every pixel of the new
// drawing. Steps of one pixel either way, jumps, lines that turn leftwards, figures cut
// off or larger than the image, the ends of the 32-bit range, other image sizes.
TEST(ComparisonStimulus, RedrawingOnlyTheChangedRegionGivesTheWholeDrawing) {
  struct Case {
    int width, height;
    std::int32_t size, shape;
    std::vector<std::int32_t> lengths;
  };
  const Case cases[] = {
      {400, 400, 80, stimulus::kSquare, {150, 151, 152, 151, 150, 149, 30, 31, 29}},
      {400, 400, 81, stimulus::kCircle, {60, 61, 62, 63, 62, 61, 0, -1, -2, -1, 0, 1}},
      {400, 400, 79, stimulus::kCircle, {-60, -59, -61, 300, 301, 399, 400, 401, 398}},
      {401, 333, 120, stimulus::kSquare, {30, 31, 32, 33, 34, 35, 350, 351}},
      {400, 400, 1000, stimulus::kCircle, {10, 11, 12, 11}},
      {400, 400, -20, stimulus::kSquare, {5, 6, 7, 6}},
      {400, 400, 80, 2, {40, 41, 42, 41}},  // no figures: the line alone
      {400, 400, 0, stimulus::kSquare, {40, 41, 42, 41, -3, -4}},  // empty figures
      {400, 400, kMax, stimulus::kCircle, {kMax, kMin, kMin + 1, kMax - 1, kMax}},
      {400, 400, 80, stimulus::kSquare, {kMax, kMin, kMin + 1, kMax, kMax - 1}},
      {50, 30, 80, stimulus::kCircle, {60, 61, 62}},  // the centre outside the image
  };
  for (const Case& c : cases) {
    Canvas stepped(c.width, c.height);
    const std::string size = std::to_string(c.size);
    stimulus::draw_comparison_stimulus(stepped, c.lengths[0], size, c.shape);
    for (std::size_t i = 1; i < c.lengths.size(); ++i) {
      const std::int32_t before = c.lengths[i - 1], after = c.lengths[i];
      const stimulus::Region region =
          stimulus::changed_region(stimulus::place_figure(before, c.size), stimulus::place_figure(after, c.size));
      stepped.set_clip(region.x1, region.y1, region.x2, region.y2);
      stimulus::draw_comparison_stimulus(stepped, after, size, c.shape);
      stepped.clear_clip();
      Canvas whole(c.width, c.height);
      stimulus::draw_comparison_stimulus(whole, after, size, c.shape);
      const raster::Bitmap& want = whole.bitmap();
      EXPECT_EQ(first_difference(stepped, [&](int x, int y) { return want.pixel(x, y); }), "")
          << c.width << "x" << c.height << " S " << c.size << " shape " << c.shape << ": L " << before << " -> " << after;
      // A step of one pixel moves one end: the region holds one figure's box and a pixel of line
      // (where the placement's sums do not wrap around).
      if (std::llabs(std::int64_t{after} - before) == 1 && std::llabs(after) < (1 << 30)) {
        const std::int64_t side = std::abs(std::int64_t{c.size}) + 2;
        EXPECT_LE(region.x2 - region.x1, side) << "L " << before << " -> " << after;
      }
    }
  }
}

}  // namespace
