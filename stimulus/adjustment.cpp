// SPDX-License-Identifier: MIT
#include "stimulus/adjustment.h"

#include "stimulus/figure.h"

namespace stimulus {

// Text that does not read as an integer counts as 0.
std::int32_t adjustment_value(std::string_view text) { return read_integer_or_none(text).value_or(0); }

std::string adjustment_text(std::int32_t value) { return std::to_string(value); }

// Adding in unsigned arithmetic wraps without signed overflow: 2147483647 plus 1 becomes
// -2147483648, and a direction of -1 subtracts one.
std::string adjustment_step(std::string_view text, int direction) {
  const std::uint32_t from = static_cast<std::uint32_t>(adjustment_value(text));
  const std::uint32_t to = from + static_cast<std::uint32_t>(direction);
  return adjustment_text(static_cast<std::int32_t>(to));
}

}  // namespace stimulus
