// SPDX-License-Identifier: MIT
#include "ellipse_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace raster {
namespace {

using u128 = unsigned __int128;

// Compares x1*x2 with y1*y2 exactly; the products of a huge box need up to 256 bits.
int compare_products(u128 x1, u128 x2, u128 y1, u128 y2) {
  constexpr u128 kLimb = ~std::uint64_t{0};
  if (x1 <= kLimb && x2 <= kLimb && y1 <= kLimb && y2 <= kLimb) {
    const u128 x = x1 * x2, y = y1 * y2;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  struct U256 {
    u128 hi, lo;
  };
  auto mul = [](u128 x, u128 y) {
    const u128 x0 = x & kLimb, xh = x >> 64, y0 = y & kLimb, yh = y >> 64;
    const u128 p00 = x0 * y0, p01 = x0 * yh, p10 = xh * y0, p11 = xh * yh;
    const u128 mid = (p00 >> 64) + (p01 & kLimb) + (p10 & kLimb);
    return U256{p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64), (mid << 64) | (p00 & kLimb)};
  };
  const U256 x = mul(x1, x2), y = mul(y1, y2);
  if (x.hi != y.hi) return x.hi < y.hi ? -1 : 1;
  if (x.lo != y.lo) return x.lo < y.lo ? -1 : 1;
  return 0;
}

u128 square(std::int64_t v) {
  const u128 m = static_cast<u128>(v < 0 ? -v : v);
  return m * m;
}

// Largest k in 0..cap with holds(k), where holds is true up to some point and false
// beyond, and holds(0) is true. Starts from `start` (a neighbouring row's answer, or
// -1 for none) and falls back on the square root `estimate` when that is far off.
template <typename Holds, typename Estimate>
std::int64_t largest_holding(std::int64_t start, std::int64_t cap, Holds holds, Estimate estimate) {
  std::int64_t k = std::clamp<std::int64_t>(start, 0, cap);
  for (int tries = 0; start >= 0 && tries < 4; ++tries) {
    const bool here = holds(k);
    if (here && (k == cap || !holds(k + 1))) return k;
    k += here ? 1 : -1;
  }
  const long double e = estimate();
  k = std::isfinite(e) && e > 0 ? static_cast<std::int64_t>(std::min<long double>(e, static_cast<long double>(cap))) : 0;
  while (k > 0 && !holds(k)) --k;
  while (k < cap && holds(k + 1)) ++k;
  return k;
}

}  // namespace

EllipseRows::EllipseRows(std::int64_t width, std::int64_t height)
    : width_(width), height_(height), a_(width - 1), b_(height - 1) {}

EllipseRows::Limits EllipseRows::limits(std::int64_t q, const Limits* near) const {
  const u128 b2 = square(b_), a2 = square(a_);
  Limits result{kNone, kNone};

  // Steps up at P >= 2 while 2b²(P-2)² <= a²(2b² - Q² - (Q+2)²); P = 0 and 1 stand
  // where P = 4 and 3 do, so they never add a row.
  const u128 used = square(q) + square(q + 2);
  if (used <= 2 * b2) {
    const u128 room = 2 * b2 - used;
    auto holds = [&](std::int64_t k) { return compare_products(2 * b2, square(k), a2, room) <= 0; };
    auto estimate = [&] {
      return static_cast<long double>(a_) * std::sqrt(static_cast<long double>(room) / (2.0L * static_cast<long double>(b2)));
    };
    const std::int64_t start = near && near->step_up != kNone ? near->step_up - 2 : -1;
    std::int64_t k = largest_holding(start, a_ - 2, holds, estimate);
    if ((k - a_) % 2 != 0) --k;  // P keeps the parity of a
    if (k >= 0) result.step_up = k + 2;
  }

  // Inside the stepping line at P while b²((P-1)² + 1) < a²(b² - Q²); P = 0 stands
  // where P = 2 does.
  const u128 q2 = square(q);
  if (q2 < b2) {
    const u128 room = b2 - q2;
    auto holds = [&](std::int64_t m) { return compare_products(b2, square(m) + 1, a2, room) < 0; };
    if (holds(0)) {
      auto estimate = [&] {
        return std::sqrt(static_cast<long double>(a2) * static_cast<long double>(room) / static_cast<long double>(b2));
      };
      const std::int64_t start = near && near->inside != kNone ? near->inside - 1 : -1;
      std::int64_t m = largest_holding(start, a_ - 1, holds, estimate);
      if ((m - a_) % 2 == 0) --m;  // P = m + 1 keeps the parity of a
      if (m >= 0) result.inside = m + 1;
    }
  }
  return result;
}

// Outer extent P of the traced row Q, or a negative value when the tracer never gets
// there; `below` holds the limits of row Q - 2.
std::int64_t EllipseRows::extent(std::int64_t q, const Limits& here, const Limits& below) const {
  const std::int64_t first = b_ & 1;
  if (q == first) return a_;
  if (below.step_up == kNone) return -1;  // the tracer left before this row
  // Where it leaves the row below: its outer extent, which past the first row the
  // stepping line bounds, or the step-up limit, whichever is nearer the centre.
  const std::int64_t leave = std::min({q - 2 == first ? a_ : below.inside, below.step_up, a_});
  // Entering this row it moves at most one pixel further in.
  return std::max(std::min(here.inside, leave), leave - 2);
}

std::vector<std::int64_t> EllipseRows::insets(std::int64_t first, std::int64_t last) const {
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max<std::int64_t>(last - first + 1, 0)), kEmptyRow);
  const std::int64_t from = std::max<std::int64_t>(first, 0), to = std::min(last, height_ - 1);
  if (from > to) return out;
  if (width_ <= 2) {  // too narrow for a curve: the whole box
    std::fill(out.begin() + (from - first), out.begin() + (to - first + 1), 0);
    return out;
  }
  // The rows' distances from the centre, Q = |2y - b|, span q_low .. q_high; each Q
  // needs its own limits and those of Q - 2, worked out once, nearest the centre first.
  const std::int64_t q_from = 2 * from - b_, q_to = 2 * to - b_;
  const std::int64_t q_high = std::max(std::llabs(q_from), std::llabs(q_to));
  const std::int64_t q_low = (q_from <= 0 && q_to >= 0) ? (b_ & 1) : std::min(std::llabs(q_from), std::llabs(q_to));
  const std::int64_t q_start = std::max(q_low - 2, b_ & 1);
  std::vector<Limits> by_q(static_cast<std::size_t>((q_high - q_start) / 2 + 1));
  for (std::size_t i = 0; i < by_q.size(); ++i) {
    by_q[i] = limits(q_start + 2 * static_cast<std::int64_t>(i), i > 0 ? &by_q[i - 1] : nullptr);
  }
  for (std::int64_t y = from; y <= to; ++y) {
    const std::int64_t q = std::llabs(2 * y - b_);
    const auto i = static_cast<std::size_t>((q - q_start) / 2);
    const std::int64_t p = extent(q, by_q[i], i > 0 ? by_q[i - 1] : Limits{kNone, kNone});
    out[static_cast<std::size_t>(y - first)] = p < 0 ? kEmptyRow : (a_ - p) / 2;
  }
  return out;
}

std::int64_t EllipseRows::inset(std::int64_t row) const { return insets(row, row).front(); }

}  // namespace raster
