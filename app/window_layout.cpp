// SPDX-License-Identifier: MIT
#include "app/window_layout.h"

#include <cstdint>

namespace baldwin {

namespace {

// n / d to the nearest integer, halves away from zero; d > 0.
int round_div(std::int64_t n, std::int64_t d) {
  // Rounds |n| / d as (2|n| + d) / (2d) and then puts the sign back, so halves go away from zero;
  // for n = -27, d = 2 this is (54 + 2) / 4 = 14, giving -14 for -13.5.
  const std::int64_t q = (2 * (n < 0 ? -n : n) + d) / (2 * d);
  return static_cast<int>(n < 0 ? -q : q);
}

}  // namespace

int scale_by_text_height(int value, int text_height) {
  // The product is taken in 64 bits so that value * text_height cannot overflow int; for value 400
  // and a height of 38 this is 15200 / 19 = 800.
  return round_div(std::int64_t{value} * text_height, kDesignTextHeight);
}

int window_font_height(int dpi) {
  // For a 144 dpi screen this is 19 * 144 / 96 = 28.5, which rounds to 29.
  return round_div(std::int64_t{kDesignTextHeight} * dpi, kDesignDpi);
}

Rect scale_rect(const Rect& r, int h) {
  const int left = scale_by_text_height(r.left, h);
  const int top = scale_by_text_height(r.top, h);
  // The edges are scaled, not the width and height, so controls whose edges meet in the stored
  // layout still meet after rounding.
  const int right = scale_by_text_height(r.left + r.width, h);
  const int bottom = scale_by_text_height(r.top + r.height, h);
  return {left, top, right - left, bottom - top};
}

WindowLayout scaled_layout(int h) {
  WindowLayout layout{kClientWidth, kClientHeight, {}, {}, {}};
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    layout.rects[i] = kControls[i].rect;
    layout.font_heights[i] = kControls[i].font_height;
  }
  for (std::size_t i = 0; i < layout.shape_item_rects.size(); ++i) layout.shape_item_rects[i] = shape_item_rect(i);
  // At the design height the stored values are returned as they are, with no rounding.
  if (h == kDesignTextHeight) return layout;
  layout.client_width = scale_by_text_height(kClientWidth, h);
  layout.client_height = scale_by_text_height(kClientHeight, h);
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    layout.rects[i] = scale_rect(layout.rects[i], h);
    layout.font_heights[i] = scale_by_text_height(layout.font_heights[i], h);
  }
  for (Rect& r : layout.shape_item_rects) r = scale_rect(r, h);
  return layout;
}

}  // namespace baldwin
