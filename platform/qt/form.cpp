// SPDX-License-Identifier: MIT
#include "platform/qt/form.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>

#include "platform/qt/close_button.h"
#include "platform/qt/radio_group.h"

namespace platform {

// The Form that is the widget's top-level window; null for a null widget or for a window that is
// not a Form.
Form* form_of(const QWidget* widget) {
  return widget ? qobject_cast<Form*>(widget->window()) : nullptr;
}

Form::Form(QWidget* parent) : QWidget(parent) {}

void Form::set_frame_position(QPoint screen_position) { move(screen_position); }

void Form::set_client_size(QSize size) { resize(size); }

void Form::set_control_order(std::vector<QWidget*> controls) { controls_ = std::move(controls); }

// The controls in their set order, each radio group followed by all its items, so that a focused
// item has a place of its own.
std::vector<QWidget*> Form::focus_order() const {
  std::vector<QWidget*> order;
  for (QWidget* c : controls_) {
    order.push_back(c);
    if (auto* group = qobject_cast<RadioGroup*>(c)) {
      for (int i = 0; i < group->count(); ++i) order.push_back(group->item(i));
    }
  }
  return order;
}

namespace {
bool can_take_focus(const QWidget* w, const QWidget* window) {
  return w->isVisibleTo(window) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}
}  // namespace

// Tab stops in control order. A radio group gives only its selected item, and none when nothing is
// selected (index below 0) or when the group or the item cannot take focus. Other controls need
// Tab in their focus policy.
std::vector<QWidget*> Form::tab_sequence() const {
  std::vector<QWidget*> stops;
  for (QWidget* c : controls_) {
    if (auto* group = qobject_cast<RadioGroup*>(c)) {
      const int i = group->item_index();
      if (i >= 0 && can_take_focus(group, this) && can_take_focus(group->item(i), this))
        stops.push_back(group->item(i));
    } else if ((c->focusPolicy() & Qt::TabFocus) && can_take_focus(c, this)) {
      stops.push_back(c);
    }
  }
  return stops;
}

// Climbs from w through its parents, stopping at the form, to the first widget in the focus order,
// so focus inside a control's child maps to that control; returns null when none is found.
QWidget* Form::control_of(QWidget* w) const {
  const std::vector<QWidget*> order = focus_order();
  for (; w && w != this; w = w->parentWidget()) {
    if (std::find(order.begin(), order.end(), w) != order.end()) return w;
  }
  return nullptr;
}

QWidget* Form::active_control() const { return control_of(focusWidget()); }

void Form::focus_next_tab_stop(bool forward) {
  const std::vector<QWidget*> stops = tab_sequence();
  if (stops.empty()) return;
  const std::vector<QWidget*> order = focus_order();
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  const auto here = std::find(order.begin(), order.end(), active_control());
  // With no active control in the order, forward goes to the first stop and backward to the last.
  QWidget* target = forward ? stops.front() : stops.back();
  if (here != order.end()) {
    const std::ptrdiff_t start = here - order.begin();
    for (std::ptrdiff_t k = 1; k <= n; ++k) {
      // Wraps both ways: with n = 5 and start 0, one step back gives (-1 % 5 + 5) % 5 = 4, the
      // last entry. k runs up to n, so a lone stop comes back to itself.
      QWidget* w = order[static_cast<std::size_t>(((start + (forward ? k : -k)) % n + n) % n)];
      if (std::find(stops.begin(), stops.end(), w) != stops.end()) {
        target = w;
        break;
      }
    }
  }
  target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void Form::focus_adjacent_control(QWidget* from, bool forward) {
  const std::vector<QWidget*> order = focus_order();
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  const auto here = std::find(order.begin(), order.end(), control_of(from));
  if (here == order.end()) return;
  const std::ptrdiff_t start = here - order.begin();
  // Unlike Tab, this takes any control that can take focus. k stops below n, so the starting
  // control is never chosen. Nothing happens when from maps to no control.
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    QWidget* w = order[static_cast<std::size_t>(((start + (forward ? k : -k)) % n + n) % n)];
    if (can_take_focus(w, this)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

void Form::set_close_button(CloseButton* button) { close_button_ = button; }

void Form::click_close_button() {
  if (close_button_) close_button_->click();
}

void Form::set_active_control(QWidget* control) {
  if (!control) return;
  // On an inactive window this names the control that gets the focus on activation.
  control->setFocus(Qt::OtherFocusReason);
}

bool Form::focusNextPrevChild(bool next) {
  // Without a control order, Qt's own chain decides; otherwise Tab and Shift+Tab follow
  // tab_sequence, and true tells Qt the move is done.
  if (controls_.empty()) return QWidget::focusNextPrevChild(next);
  focus_next_tab_stop(next);
  return true;
}

void Form::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Accepted and dropped, so these keys stop at the form.
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace platform
