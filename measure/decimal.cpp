// SPDX-License-Identifier: MIT
#include "measure/decimal.h"

#include <charconv>

namespace measure {

// Multiplies 1 by ten `places` times, so 0 places gives 1 and a negative count also gives 1;
// read_decimal relies on its argument never being negative.
std::int64_t scale_of(int places) {
  std::int64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  return scale;
}

std::string decimal_text(std::int64_t value, int places) {
  // The magnitude is taken in unsigned arithmetic, so even the most negative int64 is turned
  // positive without signed overflow.
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto scale = static_cast<std::uint64_t>(scale_of(places));
  char buffer[48];
  char* end = buffer;
  if (value < 0) *end++ = '-';
  end = std::to_chars(end, buffer + sizeof buffer, magnitude / scale).ptr;
  if (places > 0) {
    *end++ = '.';
    std::uint64_t fraction = magnitude % scale;
    // Fraction digits are filled from the right, keeping leading zeros: value 5 with 3 places has
    // whole part 0 and fraction 5, written "0.005".
    for (int i = places - 1; i >= 0; --i) {
      end[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    end += places;
  }
  return std::string(buffer, end);
}

// Whole and fraction digits are read as one integer and then scaled by the places the fraction
// left out: "344.16" with 3 places reads 34416, then times 10 gives 344160.
std::optional<std::int64_t> read_decimal(std::string_view text, int places) {
  constexpr std::int64_t kMost = 1'000'000'000'000;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Rejects "" and "."; "5." passes with an empty fraction and reads as 5 * 10^places.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (fraction.size() > static_cast<std::size_t>(places)) return std::nullopt;
  std::int64_t value = 0;
  for (std::string_view digits : {whole, fraction}) {
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      // Checked after every digit, so a long run of digits fails as soon as it passes the limit.
      if (value > kMost * scale_of(places)) return std::nullopt;
    }
  }
  // Never a negative exponent, since the fraction was checked to have at most `places` digits.
  value *= scale_of(places - static_cast<int>(fraction.size()));
  if (value > kMost * scale_of(places)) return std::nullopt;
  return value;
}

std::int64_t divide_rounded(std::int64_t numerator, std::int64_t denominator) {
  // The sign is moved onto the numerator so that the rounding below sees a positive divisor: -7 /
  // 2 has magnitude 7, 3 rest 1, and 2 * 1 >= 2 rounds it to 4, giving -4.
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  const std::int64_t magnitude = numerator < 0 ? -numerator : numerator;
  std::int64_t rounded = magnitude / denominator;
  if (2 * (magnitude % denominator) >= denominator) ++rounded;
  return numerator < 0 ? -rounded : rounded;
}

}  // namespace measure
