// SPDX-License-Identifier: MIT
#pragma once
// Colour values as the window code passes them around: $00BBGGRR, red in the lowest byte.
#include <cstdint>

namespace raster {

using Colour = std::int32_t;

inline constexpr Colour clBlack = 0x00000000;
inline constexpr Colour clWhite = 0x00FFFFFF;
inline constexpr Colour clRed = 0x000000FF;
inline constexpr Colour clNone = 0x1FFFFFFF;

// A pixel as the bitmap holds it: 0xFFRRGGBB (the alpha byte is always set, so the
// pixels can be shown as they are by an RGB32 image).
using Pixel = std::uint32_t;

inline constexpr Pixel make_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}
inline constexpr std::uint8_t red_of(Pixel p) { return static_cast<std::uint8_t>(p >> 16); }
inline constexpr std::uint8_t green_of(Pixel p) { return static_cast<std::uint8_t>(p >> 8); }
inline constexpr std::uint8_t blue_of(Pixel p) { return static_cast<std::uint8_t>(p); }

inline constexpr Pixel kWhitePixel = make_pixel(255, 255, 255);
inline constexpr Pixel kBlackPixel = make_pixel(0, 0, 0);

// The one conversion a colour passes on its way to the raster: values of 0 or more
// pass unchanged; a negative value names the system colour in its lowest byte.
std::uint32_t to_raster_colour(Colour colour);

// What the raster paints for a raster colour value. A zero high byte is plain RGB;
// 0x02 asks for the nearest RGB, which on a true-colour bitmap is the RGB itself; any
// other high byte makes the low word a palette index, and a true-colour bitmap has no
// palette, so it paints black. That is why clNone ($1FFFFFFF) paints black.
Pixel pixel_of(std::uint32_t raster_colour);

}  // namespace raster
