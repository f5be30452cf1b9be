#include "ellipse_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace raster {
namespace {

using u128 = unsigned __int128;

// Compares x1*x2 with y1*y2 exactly; the products may need up to 256 bits.
int compare_products(u128 x1, u128 x2, u128 y1, u128 y2) {
  struct U256 {
    u128 hi, lo;
  };
  auto mul = [](u128 x, u128 y) {
    const u128 mask = ~std::uint64_t{0};
    const u128 x0 = x & mask, x1 = x >> 64, y0 = y & mask, y1 = y >> 64;
    const u128 p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    const u128 mid = (p00 >> 64) + (p01 & mask) + (p10 & mask);
    U256 r;
    r.lo = (mid << 64) | (p00 & mask);
    r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return r;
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

// Largest k >= 0 with pred(k) true, given pred(0) true, pred monotone (true then
// false) and a floating estimate close to the answer.
template <typename Pred>
std::int64_t largest_true(long double estimate, std::int64_t cap, Pred pred) {
  std::int64_t k = 0;
  if (std::isfinite(estimate) && estimate > 0) {
    k = static_cast<std::int64_t>(std::min<long double>(estimate, static_cast<long double>(cap)));
  }
  while (k > 0 && !pred(k)) --k;
  while (k < cap && pred(k + 1)) ++k;
  return k;
}

}  // namespace

EllipseRows::EllipseRows(std::int64_t width, std::int64_t height)
    : width_(width), height_(height), a_(width - 1), b_(height - 1) {}

std::int64_t EllipseRows::step_up_limit(std::int64_t q) const {
  // Steps up at P (P >= 2) while 2b²(P-2)² <= a²(2b² - Q² - (Q+2)²).
  const u128 b2 = square(b_);
  const u128 used = square(q) + square(q + 2);
  if (used > 2 * b2) return kNone;
  const u128 room = 2 * b2 - used;
  auto fits = [&](std::int64_t k) { return compare_products(2 * b2, square(k), square(a_), room) <= 0; };
  const long double estimate = static_cast<long double>(a_) *
                               std::sqrt(static_cast<long double>(room) / (2.0L * static_cast<long double>(b2)));
  std::int64_t k = largest_true(estimate, a_ - 2, fits);
  if ((k - a_) % 2 != 0) --k;  // P keeps the parity of a
  return k < 0 ? kNone : k + 2;
}

std::int64_t EllipseRows::inside_limit(std::int64_t q) const {
  // Left of the stepping line at P while b²((P-1)² + 1) < a²(b² - Q²).
  const u128 b2 = square(b_), q2 = square(q);
  if (q2 >= b2) return kNone;
  const u128 room = b2 - q2;
  auto inside = [&](std::int64_t m) { return compare_products(b2, square(m) + 1, square(a_), room) < 0; };
  if (!inside(0)) return kNone;
  const long double estimate = std::sqrt(static_cast<long double>(square(a_)) * static_cast<long double>(room) /
                                         static_cast<long double>(b2));
  std::int64_t m = largest_true(estimate, a_ - 1, inside);
  if ((m - a_) % 2 == 0) --m;  // P = m + 1 keeps the parity of a
  // P = 0 would stand where P = 2 does, and that is already ruled out here.
  return m < 0 ? kNone : m + 1;
}

std::int64_t EllipseRows::outer_extent(std::int64_t q) const {
  const std::int64_t first_row = b_ & 1;
  if (q == first_row) return a_;
  const std::int64_t below = q - 2;
  const std::int64_t step_up = step_up_limit(below);
  if (step_up == kNone) return -1;
  // Where the tracer leaves the row below: its outer extent, which past the first row
  // the stepping line bounds, or the step-up limit, whichever is nearer the centre.
  const std::int64_t left_below = std::min({below == first_row ? a_ : inside_limit(below), step_up, a_});
  // Entering this row it moves at most one pixel further in.
  return std::max(std::min(inside_limit(q), left_below), left_below - 2);
}

std::int64_t EllipseRows::inset(std::int64_t row) const {
  if (row < 0 || row >= height_) return kEmptyRow;
  if (width_ <= 2) return 0;  // too narrow for a curve: the whole box
  const std::int64_t extent = outer_extent(std::abs(2 * row - b_));
  if (extent < 0) return kEmptyRow;
  return (a_ - extent) / 2;
}

}  // namespace raster
