// SPDX-License-Identifier: MIT
#include "measure/screen_size.h"

#include <cmath>

#include "measure/decimal.h"

namespace measure {

namespace {

// Pixels times this over thousandths of a millimetre gives pixels per mm in ten-thousandths: 1920
// * 10^7 / 527000 rounds to 36433, that is 3.6433.
constexpr std::int64_t kPitchScale = 10'000'000;  // 10^(kPixelsPerMmPlaces + kMillimetrePlaces)

// Both bounds are inclusive.
bool plausible(std::int64_t px_per_mm) { return px_per_mm >= kFewestPixelsPerMm && px_per_mm <= kMostPixelsPerMm; }

std::string pixels_text(int width_px, int height_px) {
  return std::to_string(width_px) + " x " + std::to_string(height_px) + " pixels";
}

std::string mm_text(std::int64_t mm) { return decimal_text(mm, kMillimetrePlaces); }

// "…, a pixel pitch of 2.344 mm, not one of 0.05 to 2 mm"
std::string implausible(std::int64_t pixels, std::int64_t mm) {
  // Thousandths of a millimetre over pixels is the pitch directly in thousandths of a millimetre
  // per pixel.
  return ", a pixel pitch of " + decimal_text(divide_rounded(mm, pixels), kMillimetrePlaces) +
         " mm, not one of 0.05 to 2 mm";
}

}  // namespace

ScreenSizeOrWhy reported_screen_size(int width_px, int height_px, double width_mm, double height_mm) {
  if (width_px <= 0 || height_px <= 0) return {std::nullopt, "the screen has no pixels"};
  // Negated comparisons also reject NaN, and the upper bound keeps the product below within
  // llround's range.
  if (!(width_mm > 0.0) || !(height_mm > 0.0) || !(width_mm < 1e9) || !(height_mm < 1e9)) {
    return {std::nullopt, "the screen reports no physical size"};
  }
  ScreenSize size;
  // The only rounding of floating-point input; every later step is in integers.
  size.width_mm = std::llround(width_mm * 1000.0);
  size.height_mm = std::llround(height_mm * 1000.0);
  size.source = kReported;
  const std::string reported = "the screen reports " + mm_text(size.width_mm) + " x " + mm_text(size.height_mm) +
                               " mm for " + pixels_text(width_px, height_px);
  // A reported width under 0.0005 mm rounds to 0 here; the zero test comes first so the division
  // never sees it.
  if (size.width_mm == 0 || !plausible(divide_rounded(kPitchScale * width_px, size.width_mm))) {
    return {std::nullopt, reported + implausible(width_px, size.width_mm)};
  }
  if (size.height_mm == 0 || !plausible(divide_rounded(kPitchScale * height_px, size.height_mm))) {
    return {std::nullopt, reported + implausible(height_px, size.height_mm)};
  }
  // The pitch stored comes from the width alone; the height was only checked for plausibility.
  size.px_per_mm = divide_rounded(kPitchScale * width_px, size.width_mm);
  return {size, {}};
}

ScreenSizeOrWhy given_screen_width(int width_px, int height_px, std::int64_t width_mm) {
  if (width_px <= 0 || height_px <= 0) return {std::nullopt, "the screen has no pixels"};
  // For a width of zero or less the division is skipped and the reason gives no pitch.
  if (width_mm <= 0 || !plausible(divide_rounded(kPitchScale * width_px, width_mm))) {
    return {std::nullopt, "a width of " + mm_text(width_mm) + " mm for " + std::to_string(width_px) +
                              " pixels across" + (width_mm <= 0 ? std::string() : implausible(width_px, width_mm))};
  }
  ScreenSize size;
  size.width_mm = width_mm;
  size.px_per_mm = divide_rounded(kPitchScale * width_px, width_mm);
  // The height follows from the rounded pitch, as for square pixels: 1080 px at 36433 gives
  // 296435, that is 296.435 mm.
  size.height_mm = divide_rounded(kPitchScale * height_px, size.px_per_mm);
  size.source = kGiven;
  return {size, {}};
}

ScreenSizeOrWhy screen_size_from_pitch(int width_px, int height_px, std::int64_t px_per_mm, std::string source) {
  if (width_px <= 0 || height_px <= 0) return {std::nullopt, "the screen has no pixels"};
  if (!plausible(px_per_mm)) {
    return {std::nullopt, decimal_text(px_per_mm, kPixelsPerMmPlaces) +
                              " pixels per mm is no screen's: a pixel pitch of 0.05 to 2 mm is 0.5 to 20 pixels per mm"};
  }
  ScreenSize size;
  size.px_per_mm = px_per_mm;
  // Both sides follow from the one pitch, so the pixels are taken as square.
  size.width_mm = divide_rounded(kPitchScale * width_px, px_per_mm);
  size.height_mm = divide_rounded(kPitchScale * height_px, px_per_mm);
  size.source = std::move(source);
  return {size, {}};
}

}  // namespace measure
