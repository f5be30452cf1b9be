// SPDX-License-Identifier: MIT
#pragma once
// Decimal numbers kept as integers: a value with `places` decimals is held as value *
// 10^places. The record's millimetres, pixels per millimetre and degrees are written and
// read this way, so that no locale and no floating-point printing reaches their digits,
// and the desktop and the WebAssembly build give the same text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace measure {

// 10^places, for 0 <= places <= 9.
std::int64_t scale_of(int places);

// The value as a decimal with exactly `places` decimals: (-80938, 3) -> "-80.938",
// (37758, 4) -> "3.7758", (570000, 3) -> "570.000", (-500, 3) -> "-0.500".
std::string decimal_text(std::int64_t value, int places);

// A plain decimal as a person types it, in units of 10^-places: ("570", 3) -> 570000,
// ("344.16", 3) -> 344160, (".5", 3) -> 500. None for a sign, blanks, an exponent,
// more than `places` decimals, a comma, or a value beyond 10^12.
std::optional<std::int64_t> read_decimal(std::string_view text, int places);

// numerator / denominator rounded half away from zero; denominator != 0.
std::int64_t divide_rounded(std::int64_t numerator, std::int64_t denominator);

}  // namespace measure
