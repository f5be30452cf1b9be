// SPDX-License-Identifier: MIT
#include "measure/constant_error.h"

#include <charconv>

namespace measure {

std::optional<std::int64_t> constant_error_pct_thousandths(std::int32_t final_length, std::int32_t test_length) {
  if (test_length == 0) return std::nullopt;
  // |final - test| < 2^32, so 100000 times it stays far inside 64 bits.
  std::int64_t numerator = (std::int64_t{final_length} - test_length) * 100000;
  std::int64_t denominator = test_length;
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  const std::int64_t magnitude = numerator < 0 ? -numerator : numerator;
  std::int64_t rounded = magnitude / denominator;
  if (2 * (magnitude % denominator) >= denominator) ++rounded;
  return numerator < 0 ? -rounded : rounded;
}

std::string thousandths_text(std::int64_t thousandths) {
  // The sign, whole per cents and three digits, each an integer: no locale reaches them.
  const std::uint64_t magnitude =
      thousandths < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(thousandths) : static_cast<std::uint64_t>(thousandths);
  char buffer[32];
  char* end = buffer;
  if (thousandths < 0) *end++ = '-';
  end = std::to_chars(end, buffer + sizeof buffer, magnitude / 1000).ptr;
  const unsigned fraction = static_cast<unsigned>(magnitude % 1000);
  *end++ = '.';
  *end++ = static_cast<char>('0' + fraction / 100);
  *end++ = static_cast<char>('0' + fraction / 10 % 10);
  *end++ = static_cast<char>('0' + fraction % 10);
  return std::string(buffer, end);
}

}  // namespace measure
