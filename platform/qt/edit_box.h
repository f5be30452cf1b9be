// SPDX-License-Identifier: MIT
#pragma once
// A single-line edit box with a sunken border. No character is filtered; the rest is
// the shared text field's (LineEdit). Enter and Escape do nothing.
#include <QFont>

#include "platform/qt/line_edit.h"

namespace platform {

// The height an edit box takes for a font: its cell height plus 8 (27 at a 19-pixel em).
int edit_box_height(const QFont& font);

class EditBox : public LineEdit {
  Q_OBJECT
 public:
  explicit EditBox(QWidget* parent = nullptr);
  EditBox(const QString& text, QWidget* parent);

  // Sets the height to edit_box_height(font()), keeping left, top and width.
  void fit_height();
};

}  // namespace platform
