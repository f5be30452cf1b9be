// SPDX-License-Identifier: MIT
#pragma once
// The constant error in per cent of the test length, as the record and the web plugin
// give it. One rule, in integers only, so that every machine, compiler, locale and the
// WebAssembly build give the same digits: 100000 * (final - test) / test rounded half
// away from zero, as thousandths of a per cent, written with three decimals. No
// dependencies, and nothing that throws where the value is computed.
#include <cstdint>
#include <optional>
#include <string>

namespace measure {

// The constant error of a setting in thousandths of a per cent of the test length:
// 100000 * (final_length - test_length) / test_length, rounded half away from zero.
// None for a test length of 0.
std::optional<std::int64_t> constant_error_pct_thousandths(std::int32_t final_length, std::int32_t test_length);

// Thousandths as a decimal with three places: "-80.938", "0.313", "150.000",
// "-0.500", "0.000".
std::string thousandths_text(std::int64_t thousandths);

}  // namespace measure
