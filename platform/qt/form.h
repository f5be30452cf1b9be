// SPDX-License-Identifier: MIT
#pragma once
// The top-level window base. It keeps what the window-wide keys need to know: the tab
// sequence, the order in which the arrow keys on buttons and the group frame move the
// focus, which button is the close button (buttons and radio items click it on a plain
// C; Alt+C is that button's own accelerator), and which control gets the focus when
// the window is activated. Enter and Escape do nothing on it: there is no default and
// no cancel button, and closing never asks.
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "platform/qt/close_button.h"

namespace platform {

class Form : public QWidget {
  Q_OBJECT
 public:
  explicit Form(QWidget* parent = nullptr);

  // Puts the top-left corner of the window frame at a screen position.
  void set_frame_position(QPoint screen_position);
  void set_client_size(QSize size);

  // Every control in tab order, tab stops or not (a radio group stands for its frame
  // followed by its items).
  void set_control_order(std::vector<QWidget*> controls);
  // The controls in that order with radio groups expanded to frame and items.
  std::vector<QWidget*> focus_order() const;
  // The current tab stops in order: visible and enabled controls that take the focus
  // from Tab; of a radio group only the selected item.
  std::vector<QWidget*> tab_sequence() const;

  // Focus to the next or previous tab stop after the focused control, wrapping.
  void focus_next_tab_stop(bool forward);
  // Focus to the next or previous control of focus_order() after `from` that can take
  // the focus (visible, enabled), tab stop or not, wrapping.
  void focus_adjacent_control(QWidget* from, bool forward);

  void set_close_button(CloseButton* button);
  CloseButton* close_button() const { return close_button_; }
  // What plain C on a button or radio item does.
  void click_close_button();

  // The control that holds the focus: now, if the window is active; otherwise from the
  // moment the window is activated.
  void set_active_control(QWidget* control);
  // The registered control that holds (or will get) the focus; null if none.
  QWidget* active_control() const;

 protected:
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The registered control (or radio item / group) that contains w.
  QWidget* control_of(QWidget* w) const;

  std::vector<QWidget*> controls_;
  QPointer<CloseButton> close_button_;
};

// The Form a widget lives in, or null.
Form* form_of(const QWidget* widget);

}  // namespace platform
