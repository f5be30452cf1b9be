// SPDX-License-Identifier: MIT
#pragma once
// A push button that is never a default button. A mouse click, Enter or Space runs
// on_click through the dispatch boundary; the arrow keys move the focus along the
// window's control order; plain C clicks the window's close button. With the focus it
// shows the focus frame, however the focus came.
#include <functional>

#include <QPushButton>

namespace platform {

class PushButton : public QPushButton {
  Q_OBJECT
 public:
  explicit PushButton(QWidget* parent = nullptr);
  PushButton(const QString& text, QWidget* parent);

  std::function<void()> on_click;

 protected:
  void initStyleOption(QStyleOptionButton* option) const override;
  void keyPressEvent(QKeyEvent* event) override;
  // Runs on_click; the close button closes its window instead.
  virtual void clicked_by_user();
};

}  // namespace platform
