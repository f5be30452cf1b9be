// SPDX-License-Identifier: MIT
#pragma once
// The error box: the one way a failure reaches the user.
#include <functional>

#include <QString>

namespace platform {

// Appends an ASCII full stop unless the message is empty or ends in a character whose
// code is 0x2E or lower (control characters, the blank, "!" to ".").
QString with_full_stop(const QString& message);

// Releases any mouse capture, then shows with_full_stop(message) as plain text in an
// application-modal box (caption = the application name, stop icon, one OK button) and
// activates the previously active window again once it is closed. A text too long for
// the screen that shows the window wraps and scrolls inside a box that fits on it; a
// very long one (a pasted page) is laid out only as far as it shows, so the box opens
// at once whatever the length.
void show_error(const QString& message);

// Test seam: while set, show_error hands caption and text to the sink instead of
// opening the box. An empty function restores the box.
using ErrorSink = std::function<void(const QString& caption, const QString& text)>;
void set_error_sink(ErrorSink sink);

}  // namespace platform
