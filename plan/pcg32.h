// SPDX-License-Identifier: MIT
#pragma once
// The random order of a plan's trials must be the same on every machine and with every
// compiler, so it is drawn here rather than with the standard library's distributions
// and std::shuffle, whose results each library chooses.
#include <cstdint>
#include <span>
#include <utility>

namespace plan {

// PCG32 (XSH RR output, 64-bit state) as published by M. E. O'Neill (pcg-random.org),
// seeded as its pcg32_srandom_r.
class Pcg32 {
 public:
  Pcg32(std::uint64_t seed, std::uint64_t stream);
  std::uint32_t next();
  // 0 to bound - 1 (bound > 0), each equally likely: a draw below 2^32 mod bound is
  // thrown away, as pcg32_boundedrand_r does.
  std::uint32_t below(std::uint32_t bound);

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_;
};

// Fisher-Yates, from the last item down: item i changes place with one of 0 to i.
template <class T>
void shuffle(std::span<T> items, Pcg32& random) {
  for (std::size_t i = items.size(); i > 1; --i) {
    const std::size_t j = random.below(static_cast<std::uint32_t>(i));
    std::swap(items[i - 1], items[j]);
  }
}

}  // namespace plan
