// SPDX-License-Identifier: MIT
#include "app/screen_fit.h"

namespace baldwin {

namespace {

// Right and bottom edges are compared with <=, so a 1920-wide frame at left 0 fits a 1920-wide
// free area at left 0 exactly.
bool within(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

std::string size(const Rect& r) { return std::to_string(r.width) + " x " + std::to_string(r.height); }

}  // namespace

std::string screen_too_small_note(const Rect& frame, const Rect& free_area, int dpi) {
  // An empty string means that the frame fits and no note is printed.
  if (within(frame, free_area)) return std::string();
  std::string note = "baldwin: the screen is smaller than the window: the window takes " + size(frame) +
                     " pixels at (" + std::to_string(frame.left) + ", " + std::to_string(frame.top) +
                     "), the screen's free area is " + size(free_area) + ", so part of the window is off the screen; ";
  // Above the design resolution the layout grows with it, the stimuli do not.
  if (dpi != kDesignDpi) {
    // At the design resolution there is no dpi advice: the note then offers only a larger screen.
    note += "set the X resolution to " + std::to_string(kDesignDpi) + " dpi (now " + std::to_string(dpi) +
            "; Xft.dpi, the desktop's font scaling) for the window's designed size, or ";
  }
  // The note always ends with the larger screen, either on its own or after "or".
  return note + "use a larger screen";
}

}  // namespace baldwin
