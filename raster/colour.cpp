// SPDX-License-Identifier: MIT
#include "colour.h"

#include <array>

namespace raster {
namespace {

// The desktop's system colours by number, in $00BBGGRR. Drawing here never uses them;
// they only give negative colour values a defined meaning.
constexpr std::array<std::uint32_t, 31> kSystemColours = {
    0x00C8D0D4,  // scroll bar
    0x00A56E3A,  // desktop
    0x006A240A,  // active caption
    0x00808080,  // inactive caption
    0x00C8D0D4,  // menu
    0x00FFFFFF,  // window
    0x00000000,  // window frame
    0x00000000,  // menu text
    0x00000000,  // window text
    0x00FFFFFF,  // caption text
    0x00C8D0D4,  // active border
    0x00C8D0D4,  // inactive border
    0x00808080,  // application workspace
    0x006A240A,  // highlight
    0x00FFFFFF,  // highlight text
    0x00C8D0D4,  // button face
    0x00808080,  // button shadow
    0x00808080,  // grey text
    0x00000000,  // button text
    0x00C8D0D4,  // inactive caption text
    0x00FFFFFF,  // button highlight
    0x00404040,  // 3D dark shadow
    0x00C8D0D4,  // 3D light
    0x00000000,  // info text
    0x00E1FFFF,  // info background
    0x00B5B5B5,  // hot light (unused number)
    0x00CC6600,  // hot light
    0x00F0CAA6,  // gradient active caption
    0x00C0C0C0,  // gradient inactive caption
    0x00D77800,  // menu highlight
    0x00F0F0F0,  // menu bar
};

}  // namespace

std::uint32_t to_raster_colour(Colour colour) {
  if (colour >= 0) return static_cast<std::uint32_t>(colour);
  const std::uint32_t index = static_cast<std::uint32_t>(colour) & 0xFFu;
  return index < kSystemColours.size() ? kSystemColours[index] : 0;
}

Pixel pixel_of(std::uint32_t raster_colour) {
  const std::uint32_t kind = raster_colour >> 24;
  if (kind == 0x00 || kind == 0x02) {
    return make_pixel(static_cast<std::uint8_t>(raster_colour), static_cast<std::uint8_t>(raster_colour >> 8),
                      static_cast<std::uint8_t>(raster_colour >> 16));
  }
  return kBlackPixel;
}

}  // namespace raster
