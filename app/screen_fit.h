// SPDX-License-Identifier: MIT
#pragma once
// The window keeps its designed size on any screen. Where that does not fit on the
// screen, part of it is out of reach, and the user is told so and what to do. No Qt
// here, so the note is checked for any screen without one.
#include <string>

#include "app/window_layout.h"

namespace baldwin {

// The one line for standard error when the window's frame, where it opens, does not lie
// within the free area of its screen; empty when it does. dpi: the resolution the
// layout was adapted to.
std::string screen_too_small_note(const Rect& frame, const Rect& free_area, int dpi);

}  // namespace baldwin
