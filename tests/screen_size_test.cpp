// SPDX-License-Identifier: MIT
// The screen's size from what a display reports or an experimenter gives, and the visual
// angle: values worked out apart from the program, and the refusals of sizes no screen has.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "measure/decimal.h"
#include "measure/screen_size.h"
#include "measure/visual_angle.h"

namespace {

TEST(Decimal, WrittenAndReadWithoutALocale) {
  EXPECT_EQ(measure::decimal_text(37758, 4), "3.7758");
  EXPECT_EQ(measure::decimal_text(-500, 3), "-0.500");
  EXPECT_EQ(measure::decimal_text(570000, 3), "570.000");
  EXPECT_EQ(measure::decimal_text(7, 0), "7");
  const struct {
    const char* text;
    std::optional<std::int64_t> thousandths;
  } cases[] = {
      {"570", 570000}, {"344.16", 344160}, {".5", 500}, {"12.", 12000}, {"0.001", 1},
      {"0.0001", std::nullopt},  // more decimals than kept
      {"", std::nullopt},        {".", std::nullopt},      {"-5", std::nullopt},  {"+5", std::nullopt},
      {" 5", std::nullopt},      {"5,5", std::nullopt},    {"1e3", std::nullopt}, {"1.2.3", std::nullopt},
      {"1000000000000", 1000000000000000}, {"1000000000001", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(measure::read_decimal(c.text, 3), c.thousandths) << c.text;
}

TEST(ScreenSize, ReportedGivenOrRefusedWithItsReason) {
  using measure::ScreenSize;
  const struct {
    const char* what;
    measure::ScreenSizeOrWhy got;
    std::optional<ScreenSize> size;
    std::string why;
  } cases[] = {
      // An X server at 96 dpi: 1280 pixels are 338.667 mm, 3.7795 pixels per mm.
      {"96 dpi", measure::reported_screen_size(1280, 1024, 338.6666, 270.9333),
       ScreenSize{338667, 270933, 37795, "monitor"}, ""},
      {"a 24-inch monitor", measure::reported_screen_size(1920, 1200, 518, 324), ScreenSize{518000, 324000, 37066, "monitor"}, ""},
      {"no size", measure::reported_screen_size(1920, 1080, 0, 0), std::nullopt, "the screen reports no physical size"},
      {"a size in centimetres", measure::reported_screen_size(1920, 1080, 52, 29), std::nullopt,
       "the screen reports 52.000 x 29.000 mm for 1920 x 1080 pixels, a pixel pitch of 0.027 mm, not one of 0.05 to 2 mm"},
      {"a projector's made-up size", measure::reported_screen_size(1024, 768, 3000, 2250), std::nullopt,
       "the screen reports 3000.000 x 2250.000 mm for 1024 x 768 pixels, a pixel pitch of 2.930 mm, not one of 0.05 to 2 mm"},
      {"the height alone wrong", measure::reported_screen_size(1920, 1080, 520, 10), std::nullopt,
       "the screen reports 520.000 x 10.000 mm for 1920 x 1080 pixels, a pixel pitch of 0.009 mm, not one of 0.05 to 2 mm"},
      // Given: the height follows for square pixels.
      {"given", measure::given_screen_width(1600, 900, 400000), ScreenSize{400000, 225000, 40000, "given"}, ""},
      {"given too small", measure::given_screen_width(1920, 1080, 50000), std::nullopt,
       "a width of 50.000 mm for 1920 pixels across, a pixel pitch of 0.026 mm, not one of 0.05 to 2 mm"},
      {"a pitch", measure::screen_size_from_pitch(1536, 864, 37795, "virtual-chinrest"),
       ScreenSize{406403, 228602, 37795, "virtual-chinrest"}, ""},
      {"a pitch no screen has", measure::screen_size_from_pitch(1536, 864, 250000, "given"), std::nullopt,
       "25.0000 pixels per mm is no screen's: a pixel pitch of 0.05 to 2 mm is 0.5 to 20 pixels per mm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.size, c.size) << c.what;
    EXPECT_EQ(c.got.why, c.why) << c.what;
  }
}

// 2 atan(w / 2d) in thousandths of a degree, w = pixels / pixels per mm.
TEST(VisualAngle, OfAnExtentAtADistance) {
  const struct {
    std::int64_t pixels, px_per_mm, distance_mm;
    std::optional<std::int64_t> thousandths;
  } cases[] = {
      {61, 40000, 573000, 1525},      // 15.25 mm at 573 mm: 1.524798 deg
      {401, 37795, 600000, 10105},    // 10.105401 deg
      {0, 40000, 573000, 0},
      {400, 10000, 200000, 90000},    // 400 mm at 200 mm: exactly 90 deg
      {-1, 40000, 573000, std::nullopt},
      {61, 0, 573000, std::nullopt},
      {61, 40000, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(measure::visual_angle(c.pixels, c.px_per_mm, c.distance_mm), c.thousandths) << c.pixels;
  }
}

}  // namespace
