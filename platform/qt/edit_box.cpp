// SPDX-License-Identifier: MIT
#include "platform/qt/edit_box.h"

#include <QFontMetrics>

namespace platform {

int edit_box_height(const QFont& font) { return QFontMetrics(font).height() + 8; }

EditBox::EditBox(QWidget* parent) : LineEdit(parent) { setFrame(true); }

// Delegates first, so the frame is set before the text.
EditBox::EditBox(const QString& text, QWidget* parent) : EditBox(parent) { setText(text); }

// resize leaves the position alone, so the width stays and only the height follows the current
// font.
void EditBox::fit_height() { resize(width(), edit_box_height(font())); }

}  // namespace platform
