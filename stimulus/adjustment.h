// SPDX-License-Identifier: MIT
#pragma once
// The rules of the control that adjusts the comparison's length: how its text reads as
// a value, how a value is shown, and what one step does.
#include <cstdint>
#include <string>
#include <string_view>

namespace stimulus {

// The adjustment control's value: its text by the integer reading, 0 when that fails.
std::int32_t adjustment_value(std::string_view text);
// The text a value is shown as: plain decimal, "-" for a negative value.
std::string adjustment_text(std::int32_t value);
// The text after one step up (+1) or down (-1) from the text shown, wrapping around at
// the ends of the 32-bit range.
std::string adjustment_step(std::string_view text, int direction);

}  // namespace stimulus
