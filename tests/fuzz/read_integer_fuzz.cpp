// SPDX-License-Identifier: MIT
// The integer reading against a plain second reading written from the rules, and the
// halving against floating point, for any text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "stimulus/figure.h"

namespace {

// This reference applies the rules directly. After leading spaces, it reads either a hex prefix
// with one to eight significant hex digits as a 32-bit pattern, or an optional sign with decimal
// digits that fit in int32. A sign before a hex prefix falls through to the decimal path and is
// refused there.
std::optional<std::int64_t> reference_reading(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::string_view prefixes[] = {"0x", "0X", "$", "x", "X"};
  for (std::string_view prefix : prefixes) {
    if (!text.starts_with(prefix)) continue;
    std::string_view digits = text.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
      return std::nullopt;
    }
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 8) return std::nullopt;
    // Converting to int32 keeps the two's complement pattern, so FFFFFFFF gives -1.
    const auto bits = static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
    return static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // At most ten significant digits keeps stoll in range before the int32 check; "-0" becomes 0.
  if (text.size() > 10) return std::nullopt;
  const std::int64_t magnitude = std::stoll(std::string(text));
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> expected = reference_reading(text);
  std::optional<std::int32_t> got;
  try {
    got = stimulus::read_integer(text);
  } catch (const stimulus::NotAnInteger& e) {
    // what() ends at a NUL in the text, as any C string does.
    const std::string message = "'" + text + "' は整数ではありません";
    // A refusal must carry the exact message and the untouched text, NUL bytes included.
    if (std::strcmp(e.what(), message.c_str()) != 0 || e.text() != text) std::abort();
  }
  // Both readers must agree on acceptance first, then on the value.
  if (got.has_value() != expected.has_value()) std::abort();
  if (!got) return 0;
  if (*got != *expected) std::abort();
  // Every value's decimal form reads back as that value.
  if (stimulus::read_integer(std::to_string(*got)) != *got) std::abort();
  if (stimulus::half_even(*got) != static_cast<std::int32_t>(std::nearbyint(*got / 2.0))) std::abort();
  (void)stimulus::place_figure(*got, ~*got);
  return 0;
}
