// SPDX-License-Identifier: MIT
#include "platform/qt/edit_box.h"

#include <limits>

#include <QFocusEvent>
#include <QFontMetrics>

namespace platform {

int edit_box_height(const QFont& font) { return QFontMetrics(font).height() + 8; }

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
  setFrame(true);
  setMaxLength(std::numeric_limits<int>::max());
  setAcceptDrops(false);  // text gets in by typing or pasting only
  setFocusPolicy(Qt::StrongFocus);
}

EditBox::EditBox(const QString& text, QWidget* parent) : EditBox(parent) { setText(text); }

void EditBox::fit_height() { resize(width(), edit_box_height(font())); }

void EditBox::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Coming back to a window (or from a popup) keeps the selection the user left.
  const bool returning = keep_selection_on_return_ &&
                         (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason);
  keep_selection_on_return_ = false;
  QLineEdit::focusInEvent(event);
  if (reason != Qt::MouseFocusReason && !returning) selectAll();
}

void EditBox::focusOutEvent(QFocusEvent* event) {
  keep_selection_on_return_ =
      event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
  QLineEdit::focusOutEvent(event);
}

}  // namespace platform
