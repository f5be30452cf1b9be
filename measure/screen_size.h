// SPDX-License-Identifier: MIT
#pragma once
// The physical size of the screen a stimulus is shown on, and with it the size of one
// stimulus pixel: what turns pixels into millimetres and, with the viewing distance,
// into degrees (visual_angle.h). A size is taken only when its pixel pitch is one a real
// screen has; otherwise the reason is given and nothing is made up.
#include <cstdint>
#include <optional>
#include <string>

namespace measure {

// Millimetres are kept in thousandths, pixels per millimetre in ten-thousandths
// (decimal.h).
inline constexpr int kMillimetrePlaces = 3;
inline constexpr int kPixelsPerMmPlaces = 4;

// A pixel pitch a screen can have: 0.05 to 2 mm per pixel, that is 0.5 to 20 pixels per
// millimetre.
inline constexpr std::int64_t kFewestPixelsPerMm = 5'000;
inline constexpr std::int64_t kMostPixelsPerMm = 200'000;

struct ScreenSize {
  std::int64_t width_mm = 0;   // thousandths
  std::int64_t height_mm = 0;  // thousandths
  std::int64_t px_per_mm = 0;  // ten-thousandths; across the screen, along the stimulus lines
  std::string source;          // how the size became known: kReported, kGiven, or the web's own
  bool operator==(const ScreenSize&) const = default;
};

inline constexpr const char* kReported = "monitor";  // as the monitor tells the display
inline constexpr const char* kGiven = "given";       // by the experimenter

// A size, or why there is none ("the screen reports no physical size", ...).
struct ScreenSizeOrWhy {
  std::optional<ScreenSize> size;
  std::string why;
};

// The size the display reports for a screen of width_px x height_px pixels.
ScreenSizeOrWhy reported_screen_size(int width_px, int height_px, double width_mm, double height_mm);

// A width measured by hand (thousandths of a millimetre); the height follows for square
// pixels.
ScreenSizeOrWhy given_screen_width(int width_px, int height_px, std::int64_t width_mm);

// A pitch measured otherwise (ten-thousandths of pixels per millimetre), the screen's
// millimetres following from its pixels.
ScreenSizeOrWhy screen_size_from_pitch(int width_px, int height_px, std::int64_t px_per_mm, std::string source);

}  // namespace measure
