// SPDX-License-Identifier: MIT
#include "measure/visual_angle.h"

#include <cmath>
#include <numbers>

namespace measure {

// Zero pixels give 0; only this function uses floating point, and llround rounds halves away from
// zero.
std::optional<std::int64_t> visual_angle(std::int64_t pixels, std::int64_t px_per_mm, std::int64_t distance_mm) {
  if (pixels < 0 || px_per_mm <= 0 || distance_mm <= 0) return std::nullopt;
  // Both lengths in millimetres.
  const double width = static_cast<double>(pixels) * 10'000.0 / static_cast<double>(px_per_mm);
  const double distance = static_cast<double>(distance_mm) / 1'000.0;
  const double degrees = 2.0 * std::atan(width / (2.0 * distance)) * 180.0 / std::numbers::pi;
  return std::llround(degrees * 1000.0);
}

}  // namespace measure
