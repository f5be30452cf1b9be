// SPDX-License-Identifier: MIT
#pragma once
// A single-line edit box with a sunken border. No character is filtered and the length
// is not limited. The whole text is selected when the focus arrives from the keyboard or
// from the program; a mouse click places the caret. Enter and Escape do nothing.
#include <QFont>
#include <QLineEdit>

namespace platform {

// The height an edit box takes for a font: its cell height plus 8 (27 at a 19-pixel em).
int edit_box_height(const QFont& font);

class EditBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit EditBox(QWidget* parent = nullptr);
  EditBox(const QString& text, QWidget* parent);

  // Sets the height to edit_box_height(font()), keeping left, top and width.
  void fit_height();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool keep_selection_on_return_ = false;
};

}  // namespace platform
