// SPDX-License-Identifier: MIT
#include "app/physical_screen.h"

#include <QRect>
#include <QScreen>
#include <QSizeF>
#include <QWidget>

namespace baldwin {

// With no screen for the window it returns none before writing anything; otherwise it returns the
// computed size, or none after the one-line warning.
std::optional<measure::ScreenSize> physical_screen(const QWidget& window, const Options& options, std::ostream& err) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return std::nullopt;
  // With the scaling of high-resolution screens off, the geometry is in device pixels,
  // which are the stimulus's.
  const QRect pixels = screen->geometry();
  // A width given by --screen-width-mm takes precedence over the physical size the screen reports;
  // both paths start from the screen's pixel width and height.
  const measure::ScreenSizeOrWhy size =
      options.screen_width_mm
          ? measure::given_screen_width(pixels.width(), pixels.height(), *options.screen_width_mm)
          : measure::reported_screen_size(pixels.width(), pixels.height(), screen->physicalSize().width(),
                                          screen->physicalSize().height());
  // The hint to pass --screen-width-mm is added only when it was not given, since a given width
  // that still fails needs no such advice.
  if (!size.size) {
    err << "baldwin: warning: " << size.why
        << "; the record's screen_width_mm, screen_height_mm, px_per_mm and angles stay empty"
        << (options.screen_width_mm ? "" : " (measure the width of the picture and give it with --screen-width-mm)")
        << std::endl;
  }
  return size.size;
}

}  // namespace baldwin
