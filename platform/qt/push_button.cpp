// SPDX-License-Identifier: MIT
#include "platform/qt/push_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>

#include "platform/qt/dispatch.h"
#include "platform/qt/form.h"

namespace platform {

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { clicked_by_user(); });
}

PushButton::PushButton(const QString& text, QWidget* parent) : PushButton(parent) { setText(text); }

void PushButton::clicked_by_user() {
  // A copy: the handler may replace on_click while it runs.
  const std::function<void()> handler = on_click;
  run_guarded(handler);
}

void PushButton::initStyleOption(QStyleOptionButton* option) const {
  QPushButton::initStyleOption(option);
  // The style draws the frame only after focus moves by keyboard; a save made with the
  // mouse moves it too, and the frame is then the save's only sign of success.
  if (hasFocus()) option->state |= QStyle::State_KeyboardFocusChange;
}

void PushButton::keyPressEvent(QKeyEvent* event) {
  const bool ctrl_or_alt =
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      click();
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up:
      if (!ctrl_or_alt) {
        if (Form* form = form_of(this)) {
          event->accept();
          form->focus_adjacent_control(
              this, event->key() == Qt::Key_Right || event->key() == Qt::Key_Down);
          return;
        }
      }
      break;
    case Qt::Key_C:
      if (!ctrl_or_alt) {
        if (Form* form = form_of(this)) {
          event->accept();
          form->click_close_button();
          return;
        }
      }
      break;
    default:
      break;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace platform
