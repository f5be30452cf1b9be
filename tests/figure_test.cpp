// SPDX-License-Identifier: MIT
#include "stimulus/figure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "stimulus/adjustment.h"
#include "stimulus/trial_random.h"

namespace {

using stimulus::Box;
using stimulus::NotAnInteger;
using stimulus::read_integer;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Decimal and hexadecimal forms are both accepted here. Up to any number of leading spaces, then
// an optional sign before decimal digits, or one of the prefixes $, 0x, 0X, x or X before
// case-free hex digits. A hex reading is taken as a 32-bit pattern, so $80000000 gives kMin and
// $FFFFFFFF gives -1.
TEST(ReadInteger, AcceptedForms) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Leading zeros do not count against the length limits: a decimal of 25 characters still reads
  // as kMin, and ten hex digits of which eight are significant still read as -1.
  const Case cases[] = {
      {"60", 60},           {" 60", 60},          {"   60", 60},        {"+60", 60},
      {"060", 60},          {"$3C", 60},          {"$3c", 60},         {"0x3c", 60},
      {"0X3C", 60},         {"x3C", 60},          {"X3c", 60},         {"-0", 0},
      {"0", 0},             {"+0", 0},            {"$0", 0},           {"-60", -60},
      {" -7", -7},          {"2147483647", kMax}, {"-2147483648", kMin},
      {"+2147483647", kMax}, {"-000000000000002147483648", kMin},
      {"$7FFFFFFF", kMax},  {"$80000000", kMin},  {"$FFFFFFFF", -1},   {"0xfffffffe", -2},
      // Leading zeros are not significant digits.
      {"$0000000000FFFFFFFF", -1}, {"0x000000001", 1},
      {"$aBcDeF", 0xABCDEF},
  };
  for (const Case& c : cases) {
    // The quoted text names the case that failed, since a table has no other label.
    EXPECT_EQ(read_integer(c.text), c.value) << '"' << c.text << '"';
  }
}

// Each of these texts is refused. Refusals include blanks after the digits, tabs and newlines,
// non-ASCII digits and spaces, a prefix or sign alone, a sign before a hex prefix, doubled signs,
// and decimals one past either end. Hex with more than eight significant digits is refused too.
// The message quotes the text exactly and text() returns it unchanged.
TEST(ReadInteger, RefusedFormsNameTheTextAsTyped) {
  const char* cases[] = {
      "", " ", "   ", "60 ", "6.0", "\xEF\xBC\x96\xEF\xBC\x90" /* full-width 60 */,
      "\xE3\x80\x80\x36\x30" /* ideographic space, 60 */, "\t60", "60\n", "$", "x", "X", "0x", "+", "-",
      "-$3C", "+0x3c", "-x1", "--1", "+-1", "- 1", "1 000", "60x", "$3G", "0x-1", "1e3",
      "00x3C", "$ 3C", "2147483648", "-2147483649", "99999999999999999999",
      "$100000000", "0x1FFFFFFFF", "$123456789",
  };
  for (const char* text : cases) {
    try {
      read_integer(text);
      // ADD_FAILURE is not fatal, so the loop still checks the remaining texts after one is
      // wrongly accepted.
      ADD_FAILURE() << "accepted \"" << text << '"';
    } catch (const NotAnInteger& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' は整数ではありません");
      EXPECT_EQ(e.text(), text);
    }
  }
}

TEST(ReadInteger, MessageKeepsBlanksAndEmptyText) {
  // The message is built from the text alone, so blanks and the empty text appear between the
  // quotes as given.
  EXPECT_STREQ(NotAnInteger("").what(), "'' は整数ではありません");
  EXPECT_STREQ(NotAnInteger(" 6.0 ").what(), "' 6.0 ' は整数ではありません");
  // A NUL inside the text is no digit either, and the text keeps it.
  const std::string with_nul("6\0" "0", 3);
  try {
    read_integer(with_nul);
    ADD_FAILURE();
  } catch (const NotAnInteger& e) {
    EXPECT_EQ(e.text(), with_nul);
  }
}

TEST(HalfEven, TiesGoToTheEvenNeighbour) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {31, 16}, {61, 30}, {81, 40}, {79, 40}, {151, 76}, {1, 0}, {-1, 0}, {-3, -2},
      {0, 0},   {2, 1},   {-2, -1}, {3, 2},   {-5, -2},
      {kMax, 1073741824}, {kMax - 1, 1073741823}, {kMin, -1073741824},
      {kMin + 1, -1073741824},
  };
  for (auto [n, half] : cases) EXPECT_EQ(stimulus::half_even(n), half) << n;
}

TEST(HalfEven, AgreesWithFloatingPointRoundToEven) {
  // Independent reference: the default rounding mode of nearbyint is ties-to-even.
  auto check = [](std::int64_t n) {
    const auto v = static_cast<std::int32_t>(n);
    // Every int32 divided by 2.0 is exact in a double, so nearbyint only ever rounds a .5
    // fraction.
    ASSERT_EQ(stimulus::half_even(v), static_cast<std::int32_t>(std::nearbyint(v / 2.0))) << v;
  };
  // The middle range covers small values of both signs, and the two end ranges are where halving
  // could overflow.
  for (std::int64_t n = -70000; n <= 70000; ++n) check(n);
  for (std::int64_t n = kMin; n < kMin + 5000; ++n) check(n);
  for (std::int64_t n = kMax - 5000; n <= kMax; ++n) check(n);
}

// These cases show x_left = 200 - half_even(L + 1), x_right = x_left + L + 1, and y_top = 200 -
// half_even(S). The left box ends at x_left and the right box starts at x_right, each S wide. For
// L = 30, half_even(31) = 16 gives 184, and x_right is 184 + 31 = 215. For L = -5, half_even(-4) =
// -2 gives 202, and x_right is 198.
TEST(PlaceFigure, WorkedPlacementsForSize80) {
  struct Case {
    std::int32_t length, x_left, x_right;
    Box left, right;
  };
  const Case cases[] = {
      {60, 170, 231, {90, 160, 170, 240}, {231, 160, 311, 240}},
      {30, 184, 215, {104, 160, 184, 240}, {215, 160, 295, 240}},
      {150, 124, 275, {44, 160, 124, 240}, {275, 160, 355, 240}},
      {61, 169, 231, {89, 160, 169, 240}, {231, 160, 311, 240}},
      {0, 200, 201, {120, 160, 200, 240}, {201, 160, 281, 240}},
      {-1, 200, 200, {120, 160, 200, 240}, {200, 160, 280, 240}},
      {-5, 202, 198, {122, 160, 202, 240}, {198, 160, 278, 240}},
  };
  for (const Case& c : cases) {
    const stimulus::FigurePlacement p = stimulus::place_figure(c.length, 80);
    EXPECT_EQ(p.x_left, c.x_left) << "L=" << c.length;
    EXPECT_EQ(p.x_right, c.x_right) << "L=" << c.length;
    EXPECT_EQ(p.y_top, 160) << "L=" << c.length;
    EXPECT_EQ(p.left_box, c.left) << "L=" << c.length;
    EXPECT_EQ(p.right_box, c.right) << "L=" << c.length;
  }
}

TEST(PlaceFigure, VerticalPlacement) {
  // S -> yT and the rows the figures cover (Y2 is left out).
  const std::int32_t cases[][3] = {{80, 160, 240}, {81, 160, 241}, {79, 160, 239}, {1, 200, 201}};
  // For S = 81, half_even(81) = 40 gives y_top 160 and y2 = 160 + 81 = 241. For S = 1,
  // half_even(1) = 0 gives 200 and 201.
  for (const auto& c : cases) {
    const stimulus::FigurePlacement p = stimulus::place_figure(60, c[0]);
    EXPECT_EQ(p.y_top, c[1]) << "S=" << c[0];
    EXPECT_EQ(p.left_box.y1, c[1]) << "S=" << c[0];
    EXPECT_EQ(p.left_box.y2, c[2]) << "S=" << c[0];
    EXPECT_EQ(p.right_box.y2, c[2]) << "S=" << c[0];
  }
}

// All sums here wrap modulo 2^32. For L = kMax, L + 1 wraps to kMin, whose half is -1073741824, so
// x_left = 200 + 1073741824 = 1073742024. Then x_right = x_left + 2^31 wraps to -1073741624, the
// same as y_top = 200 - 1073741824.
TEST(PlaceFigure, ExtremeValuesWrapAround) {
  // Worked out by hand at 32 bits; under UBSan this also shows no signed overflow.
  EXPECT_EQ(stimulus::place_figure(kMax, kMax),
            (stimulus::FigurePlacement{1073742024, -1073741624, -1073741624,
                                       {-1073741623, -1073741624, 1073742024, 1073742023},
                                       {-1073741624, -1073741624, 1073742023, 1073742023}}));
  EXPECT_EQ(stimulus::place_figure(kMin, kMin),
            (stimulus::FigurePlacement{1073742024, -1073741623, 1073742024,
                                       {-1073741624, 1073742024, 1073742024, -1073741624},
                                       {-1073741623, 1073742024, 1073742025, -1073741624}}));
  // Eight edge values for each of L and S give 64 pairs, checked only by the wrapped differences,
  // not by exact positions.
  const std::int32_t extremes[] = {kMin, kMin + 1, -2, -1, 0, 1, kMax - 1, kMax};
  for (std::int32_t l : extremes) {
    for (std::int32_t s : extremes) {
      const stimulus::FigurePlacement p = stimulus::place_figure(l, s);
      // xR - xL == L + 1 and the box sides == S, all modulo 2^32.
      EXPECT_EQ(static_cast<std::uint32_t>(p.x_right) - static_cast<std::uint32_t>(p.x_left),
                static_cast<std::uint32_t>(l) + 1u);
      EXPECT_EQ(static_cast<std::uint32_t>(p.right_box.x2) - static_cast<std::uint32_t>(p.right_box.x1),
                static_cast<std::uint32_t>(s));
      EXPECT_EQ(static_cast<std::uint32_t>(p.left_box.y2) - static_cast<std::uint32_t>(p.left_box.y1),
                static_cast<std::uint32_t>(s));
    }
  }
}

// The step multiplies the state by 134775813 and adds 1, modulo 2^32. From 0 the state becomes 1
// and then 134775814, so the sequence and the state after each call are fixed by the seed.
TEST(TrialRandom, FromStateZeroChoosesTheKnownSequence) {
  stimulus::TrialRandom random(0);
  const int expected[] = {0, 0, 1, 0, 0, 1};
  for (int choice : expected) EXPECT_EQ(random.next_choice(), choice);
  stimulus::TrialRandom again(0);
  again.next_choice();
  again.next_choice();
  EXPECT_EQ(again.state(), 134775814u);  // 1 * 134775813 + 1
}

TEST(TrialRandom, StateWrapsAtThirtyTwoBits) {
  stimulus::TrialRandom random(0xFFFFFFFFu);
  // (2^32 - 1) * 134775813 + 1 == 2^32 * 134775813 - 134775812, i.e. -134775812 mod 2^32.
  EXPECT_EQ(random.next_choice(), 1);
  // 0u - x writes -x modulo 2^32 without a negative unsigned literal.
  EXPECT_EQ(random.state(), 0u - 134775812u);
}

// The seed is the milliseconds since midnight, in [0, 86399999]. 12h 34min 56s 789ms gives
// 43200000 + 2040000 + 56000 + 789 = 45296789.
TEST(TrialRandom, SeedIsMillisecondsSinceMidnight) {
  using namespace std::chrono;
  const sys_days day = 2026y / December / 15;
  EXPECT_EQ(stimulus::seed_at(day), 0u);
  EXPECT_EQ(stimulus::seed_at(day + 12h + 34min + 56s + 789ms), 45296789u);
  EXPECT_EQ(stimulus::seed_at(day + 23h + 59min + 59s + 999ms), 86399999u);
  // Before 1970 the count since the epoch is negative; the time of day is not.
  EXPECT_EQ(stimulus::seed_at(sys_days(1969y / December / 31) + 23h + 59min + 59s + 999ms), 86399999u);

  auto now_of_day = [] {
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 86400000);
  };
  std::uint32_t before = 0, seed = 0, after = 0;
  // The seed is bracketed by two readings of the clock. Midnight passing between them makes after
  // smaller than before, and the loop then tries again.
  do {  // again if midnight passed meanwhile, which it cannot do twice
    before = now_of_day();
    seed = stimulus::seed_from_clock();
    after = now_of_day();
  } while (after < before);
  EXPECT_GE(seed, before);
  EXPECT_LE(seed, after);
}

// A text that read_integer accepts gives its value; any refused text, including a trailing blank,
// gives 0 instead of an exception.
TEST(Adjustment, ValueIsTheReadingOrZero) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"150", 150}, {" 7", 7},  {"+150", 150}, {"0150", 150}, {"$1E", 30}, {"-3", -3},
      {"", 0},      {"-", 0},   {"+", 0},      {"1.5", 0},    {"abc", 0},  {"7 ", 0},
  };
  for (auto [text, value] : cases) EXPECT_EQ(stimulus::adjustment_value(text), value) << text;
}

// The text is plain signed decimal with no sign or prefix for positives, so "$1E" comes back as
// "30".
TEST(Adjustment, TextIsPlainDecimal) {
  EXPECT_EQ(stimulus::adjustment_text(30), "30");
  EXPECT_EQ(stimulus::adjustment_text(0), "0");
  EXPECT_EQ(stimulus::adjustment_text(-1), "-1");
  EXPECT_EQ(stimulus::adjustment_text(kMin), "-2147483648");
  EXPECT_EQ(stimulus::adjustment_text(stimulus::adjustment_value("$1E")), "30");
}

// A step adds the direction to the reading, with 32-bit wraparound, so kMax + 1 gives kMin. A text
// that is not an integer counts as 0, so "1.5" stepped up gives "1" and "" stepped down gives
// "-1".
TEST(Adjustment, StepsWrapAndStartFromZeroOnNonIntegers) {
  struct Case {
    const char* text;
    int direction;
    const char* result;
  };
  const Case cases[] = {
      {"150", 1, "151"},  {"150", -1, "149"},         {"0", -1, "-1"},
      {"-1", -1, "-2"},   {"-", 1, "1"},              {"", -1, "-1"},
      {"1.5", 1, "1"},    {"+150", 1, "151"},         {"$3C", -1, "59"},
      {"2147483647", 1, "-2147483648"},               {"-2147483648", -1, "2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stimulus::adjustment_step(c.text, c.direction), c.result)
        << '"' << c.text << "\" " << c.direction;
  }
}

}  // namespace
