// SPDX-License-Identifier: MIT
#pragma once
// The spin edit: a one-line integer field with an up and a down arrow button at its
// right end. Its text is its only state; the value is read from the text every time.
//
// Geometry, in the inner area (inside the 2-pixel sunken border) of a field W x H:
// the arrow column is 15 pixels wide with its left edge at W - 20 and runs from the
// top down to H - 5, the up arrow taking the upper half; the text area is the inner
// area less its rightmost 17 pixels.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QFont>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "platform/qt/line_edit.h"

namespace platform {

class SpinEdit;

// How a spin edit reads its text and steps: the owner's rules, handed in (UTF-8 texts).
struct SpinRules {
  // The value a text stands for; never fails.
  std::function<std::int32_t(std::string_view text)> value;
  // The text a value is shown as.
  std::function<std::string(std::int32_t value)> text;
  // The text after one step up (+1) or down (-1) from the text shown.
  std::function<std::string(std::string_view text, int direction)> step;
};

// The height a spin edit takes for a font: cell height + min(16, cell height) / 4 + 6
// (37 for a 27-pixel em). 16 is the height of the desktop's system font.
int spin_edit_height(const QFont& font, int system_text_height = 16);

// The beep of a refused character. Test seam: while a sink is set, it is called instead
// of QApplication::beep(); an empty function restores the beep.
void set_beep_sink(std::function<void()> sink);

// The text field of a spin edit: filters typed characters and steps on Up and Down.
class SpinText : public LineEdit {
  Q_OBJECT
 public:
  explicit SpinText(SpinEdit* owner);

  // Whether a typed character gets in: digits, "+", "-", the locale's decimal
  // separator, and control characters other than carriage return.
  static bool accepts(QChar c);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  SpinEdit* owner_;
};

// One arrow button. A left press focuses the spin edit; a release over the button is
// one step; held over the button it repeats, first after 400 ms, then every 100 ms.
class SpinArrow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 100;

  SpinArrow(SpinEdit* owner, int direction);

  int direction() const { return direction_; }
  // State of a press, kept visible for the tests of the repetition: whether the left
  // button is held on this arrow, and the timer that drives the repetition.
  bool held() const { return held_; }
  const QTimer& repeat_timer() const { return timer_; }
  // One tick of the repetition timer (the timer calls it; tests may too).
  void repeat_tick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void end_press();

  SpinEdit* owner_;
  int direction_;
  bool held_ = false;
  bool over_ = false;
  QTimer timer_;
};

class SpinEdit : public QWidget {
  Q_OBJECT
 public:
  explicit SpinEdit(SpinRules rules, QWidget* parent = nullptr);

  QString text() const;
  // Replaces the text; when it differs, on_change runs once, directly (a failure
  // reaches the caller).
  void set_text(const QString& text);

  // The text read by the rules. Never fails.
  std::int32_t value() const;
  // Writes the value's text by the rules; on_change as for set_text.
  void set_value(std::int32_t value);
  // One step up (+1) or down (-1) by the rules; on_change as for set_text.
  void step(int direction);

  // Runs after every change of the text, with the new text in place. Changes the user
  // makes run it through the dispatch boundary.
  std::function<void()> on_change;

  // Told of each change the user makes, before on_change runs: a step, or an edit of
  // the text by typing, pasting, cutting or undoing. The record's up_steps, down_steps
  // and edited_by_typing columns are counted from it; the control works without it.
  enum class UserEdit { step_up, step_down, typing };
  std::function<void(UserEdit)> on_user_edit;

  // The parts, for tests (and a benchmark) that drive them one by one.
  SpinText* editor() const { return editor_; }
  SpinArrow* up_button() const { return up_; }
  SpinArrow* down_button() const { return down_; }

  // Where the parts lie, in the control's own coordinates.
  QRect text_rect() const;
  QRect up_rect() const;
  QRect down_rect() const;

  // Sets the height to spin_edit_height(font()), keeping left, top and width.
  void fit_height();

  // A step the user asked for (key, arrow button): through the dispatch boundary.
  bool user_step(int direction);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void text_changed_by_editor();
  void layout_parts();

  SpinRules rules_;
  SpinText* editor_;
  SpinArrow* up_;
  SpinArrow* down_;
  bool programmatic_ = false;
};

}  // namespace platform
