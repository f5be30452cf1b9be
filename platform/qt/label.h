// SPDX-License-Identifier: MIT
#pragma once
// One line of text on the window background, as wide and high as its text.
#include <QLabel>

namespace platform {

class Label : public QLabel {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);
  Label(const QString& text, QWidget* parent);

  // Both keep the left and top edges and resize the label to its text in its font.
  void set_text(const QString& text);
  void fit_to_text();

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace platform
