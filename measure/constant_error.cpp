// SPDX-License-Identifier: MIT
#include "measure/constant_error.h"

#include "measure/decimal.h"

namespace measure {

std::optional<std::int64_t> constant_error_pct_thousandths(std::int32_t final_length, std::int32_t test_length) {
  if (test_length == 0) return std::nullopt;
  // |final - test| < 2^32, so 100000 times it stays far inside 64 bits.
  return divide_rounded((std::int64_t{final_length} - test_length) * 100000, test_length);
}

std::string thousandths_text(std::int64_t thousandths) { return decimal_text(thousandths, 3); }

}  // namespace measure
