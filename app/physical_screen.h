// SPDX-License-Identifier: MIT
#pragma once
// The physical size of the screen a window is on, for the record: as the monitor reports
// it to the display (its EDID, through the X server), or as --screen-width-mm gives it.
#include <optional>
#include <ostream>

#include "app/command_line.h"
#include "measure/screen_size.h"

class QWidget;

namespace baldwin {

// None where the size is unknown or no screen's; then one line on err says why and what
// stays empty.
std::optional<measure::ScreenSize> physical_screen(const QWidget& window, const Options& options, std::ostream& err);

}  // namespace baldwin
