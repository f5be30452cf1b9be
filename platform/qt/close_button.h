// SPDX-License-Identifier: MIT
#pragma once
// The close button: caption "閉じる(&C)" (Alt+C from any control), an open door to the
// left of the caption. A click closes its window; no handler of the program runs.
#include <QIcon>

#include "platform/qt/push_button.h"

namespace platform {

// The 18 x 18 open-door picture.
QIcon open_door_icon();

class CloseButton : public PushButton {
  Q_OBJECT
 public:
  explicit CloseButton(QWidget* parent = nullptr);

  // What a click does: closes the window the button is in.
  void close_window();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void clicked_by_user() override;
};

}  // namespace platform
