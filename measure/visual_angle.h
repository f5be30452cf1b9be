// SPDX-License-Identifier: MIT
#pragma once
// The visual angle of a stimulus extent: how large it is on the observer's eye, from its
// pixels, the screen's pixels per millimetre (screen_size.h) and the viewing distance.
#include <cstdint>
#include <optional>

namespace measure {

// Degrees are kept in thousandths (decimal.h).
inline constexpr int kDegreePlaces = 3;

// The angle `pixels` side by side subtend for an eye at `distance_mm` (thousandths)
// straight in front of their middle: 2 atan(w / 2d), w = pixels / px_per_mm
// (ten-thousandths), in thousandths of a degree rounded half away from zero. None for a
// negative extent or without a pitch and a distance.
std::optional<std::int64_t> visual_angle(std::int64_t pixels, std::int64_t px_per_mm, std::int64_t distance_mm);

}  // namespace measure
