// SPDX-License-Identifier: MIT
#include "plan/pcg32.h"

namespace plan {

Pcg32::Pcg32(std::uint64_t seed, std::uint64_t stream) : increment_((stream << 1) | 1) {
  next();
  state_ += seed;
  next();
}

std::uint32_t Pcg32::next() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + increment_;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rotation = static_cast<std::uint32_t>(old >> 59);
  // Masking with 31 keeps the left shift below 32 when rotation is 0, where a shift by 32 would be
  // undefined.
  return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

std::uint32_t Pcg32::below(std::uint32_t bound) {
  // 0u - bound wraps to 2^32 - bound, whose remainder is 2^32 mod bound: for bound 3 that is 1, so
  // only a draw of 0 is redrawn.
  const std::uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    const std::uint32_t r = next();
    if (r >= threshold) return r % bound;
  }
}

}  // namespace plan
