// SPDX-License-Identifier: MIT
#pragma once
// The ellipse tracer walked step by step through the first quadrant (one step per pixel
// of the curve): the slow, obvious form of the rule the raster computes row by row.
#include <cstdint>
#include <vector>

namespace test_support {

// Each row's inset from the box's sides, -1 for a row the ellipse leaves empty.
inline std::vector<std::int64_t> traced_insets(std::int64_t w, std::int64_t h) {
  using i128 = __int128;
  const i128 a = w - 1, b = h - 1;
  auto f = [&](i128 p, i128 q) { return b * b * p * p + a * a * q * q - a * a * b * b; };
  std::vector<std::int64_t> inset(static_cast<std::size_t>(h), -1);
  if (w <= 2) return std::vector<std::int64_t>(static_cast<std::size_t>(h), 0);
  i128 p = a, q = 2 * (h / 2) - b;
  while (p >= 0) {
    const auto y = static_cast<std::size_t>((q + b) / 2);
    const auto in = static_cast<std::int64_t>((a - p) / 2);
    if (inset[y] < 0 || in < inset[y]) inset[y] = inset[static_cast<std::size_t>(h) - 1 - y] = in;
    const bool step_left = f(p, q + 2) + f(p - 2, q + 2) >= 0;
    const bool step_up = f(p - 2, q) + f(p - 2, q + 2) <= 0;
    if (!step_left && !step_up) break;  // never happens; keeps a broken walk finite
    if (step_up) q += 2;
    if (step_left) p -= 2;
  }
  return inset;
}

}  // namespace test_support
