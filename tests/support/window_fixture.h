// SPDX-License-Identifier: MIT
#pragma once
// The real window on the offscreen platform, opened as the program opens it, with the
// error box replaced by a recorder. Keys and clicks go to the window's QWindow, so they
// take the road a real key or click takes: focus routing, shortcuts, the widget under
// the pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/qt/dispatch.h"
#include "platform/qt/error_box.h"
#include "platform/qt/radio_group.h"
#include "stimulus/trial_random.h"

namespace test_support {

inline constexpr QRgb kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000;

struct Recorded {
  QString caption;
  QString text;
};

// What an image control shows, as painted.
inline QImage shown(QWidget* image) {
  return image->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
inline QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Length of the black run on row 200 through column 200: the line's pixels plus the two
// facing outlines of the squares (L + 3 for the comparison with squares).
inline int centre_run(const QImage& image) {
  if (at(image, 200, 200) != kBlack) return 0;
  int left = 200, right = 200;
  while (left > 0 && at(image, left - 1, 200) == kBlack) --left;
  while (right < image.width() - 1 && at(image, right + 1, 200) == kBlack) ++right;
  return right - left + 1;
}

// The generator's state after n draws from `state`.
inline std::uint32_t advanced(std::uint32_t state, int n) {
  stimulus::TrialRandom random(state);
  for (int i = 0; i < n; ++i) random.next_choice();
  return random.state();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_error_sink([this](const QString& caption, const QString& text) {
      errors.push_back({caption, text});
    });
  }
  void TearDown() override {
    form.reset();
    platform::set_error_sink({});
  }

  // Creation, the first trial, then the window on screen and active. The generator
  // is set to `state` after the first trial, so the later ones are known.
  void open(std::uint32_t state = 0, int dpi = 96) {
    form = std::make_unique<TForm1>(dpi);
    before_create(*form);
    start_up(*form);
    form->set_random_state(state);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QApplication::processEvents();
  }
  // Runs between creation and FormCreate, as a stored layout with other texts would.
  virtual void before_create(TForm1&) {}

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(form->windowHandle(), k, modifiers);
    QApplication::processEvents();
  }
  void type(const std::string& text) {
    for (char c : text) QTest::keyClick(form->windowHandle(), c);
    QApplication::processEvents();
  }
  // A left click at the middle of a control (or at `pos` in it), delivered to the window.
  void click(QWidget* control, QPoint pos = QPoint(-1, -1)) {
    if (pos.x() < 0) pos = control->rect().center();
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(form.get(), pos));
    QApplication::processEvents();
  }

  // The control holding the focus, by its name; a shape item as RadioGroup1.<index>.
  QString focus_name() const {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
      if (auto* item = qobject_cast<platform::RadioItem*>(w)) {
        return QStringLiteral("RadioGroup1.%1").arg(item->index());
      }
      if (w->parentWidget() == form.get()) return w->objectName();
    }
    return QStringLiteral("(none)");
  }

  // Number of trials run since the generator had `state` (at most 10).
  int trials_since(std::uint32_t state) const {
    for (int n = 0; n <= 10; ++n) {
      if (advanced(state, n) == form->random_state()) return n;
    }
    return -1;
  }

  std::unique_ptr<TForm1> form;
  std::vector<Recorded> errors;
};

}  // namespace test_support
