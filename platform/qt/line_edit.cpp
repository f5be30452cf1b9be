// SPDX-License-Identifier: MIT
#include "platform/qt/line_edit.h"

#include <limits>

#include <QFocusEvent>

namespace platform {

namespace {
// These are the reasons under which the focus comes back rather than being moved: the window is
// reactivated, or a popup closes.
bool is_focus_return(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
}  // namespace

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(std::numeric_limits<int>::max());
  setAcceptDrops(false);  // text gets in by typing or pasting only
  setFocusPolicy(Qt::StrongFocus);
}

void LineEdit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // The selection is kept only if the last focus loss was itself such a departure. The flag is
  // cleared here, so a later Tab into the field selects everything again.
  const bool returning = keep_selection_on_return_ && is_focus_return(reason);
  keep_selection_on_return_ = false;
  QLineEdit::focusInEvent(event);
  if (reason != Qt::MouseFocusReason && !returning) selectAll();
}

void LineEdit::focusOutEvent(QFocusEvent* event) {
  // This is set on every loss, so a loss by Tab or click clears it.
  keep_selection_on_return_ = is_focus_return(event->reason());
  QLineEdit::focusOutEvent(event);
}

}  // namespace platform
