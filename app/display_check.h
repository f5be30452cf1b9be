// SPDX-License-Identifier: MIT
#pragma once
// Where no window can be shown, Qt would print a misleading note about reinstalling
// and abort with a core dump. The program says plainly what it needs instead.

namespace baldwin {

inline constexpr int kExitNoDisplay = 1;

// Call begin_display_check() after prepare_platform_environment() and right before the
// QApplication is created, end_display_check() right after. In between, the program
// exits with kExitNoDisplay and one line on standard error when the window system
// will be X11 and DISPLAY is unset, or when Qt cannot reach the display it was given;
// when Qt fails for another reason (a platform plugin that is missing or cannot load),
// with Qt's messages and a last line that gives Qt's reason. Qt's messages meanwhile
// are held back and printed at the end, so that a display failure shows only the one
// line.
void begin_display_check();
void end_display_check();

}  // namespace baldwin
