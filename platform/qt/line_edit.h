// SPDX-License-Identifier: MIT
#pragma once
// The text field of both the edit box and the spin edit: no length limit, text gets in
// by typing or pasting only, and the whole text is selected when the focus arrives from
// the keyboard or from the program; a mouse click places the caret, and coming back to
// the window (or from a popup) keeps the selection the user left.
#include <QLineEdit>

namespace platform {

class LineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit LineEdit(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool keep_selection_on_return_ = false;
};

}  // namespace platform
