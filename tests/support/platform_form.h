// SPDX-License-Identifier: MIT
#pragma once
// A small window with one control of each kind, and input sent the way the window
// system sends it: keys to the window (reaching whatever has the focus), mouse events
// at window positions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QString>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "platform/qt/close_button.h"
#include "platform/qt/edit_box.h"
#include "platform/qt/error_box.h"
#include "platform/qt/form.h"
#include "platform/qt/push_button.h"
#include "platform/qt/radio_group.h"
#include "platform/qt/spin_edit.h"
#include "stimulus/adjustment.h"

namespace test_support {

// The window's rules for its spin edit.
inline platform::SpinRules adjustment_rules() {
  return {stimulus::adjustment_value, stimulus::adjustment_text, stimulus::adjustment_step};
}

Q_DECL_UNUSED inline QFont design_font(int pixels) {
  QFont font(QStringLiteral("Ume P Gothic"));
  font.setPixelSize(pixels);
  return font;
}

// Order of the controls: close, button, hidden, edit, spin, edit2, group (frame, items),
// like the real window: the group comes last, so Left on the close button reaches its
// last item.
class TestForm : public platform::Form {
 public:
  TestForm() {
    setFont(design_font(19));
    set_client_size(QSize(600, 300));
    close = new platform::CloseButton(this);
    close->setGeometry(10, 10, 109, 37);
    button = new platform::PushButton(QStringLiteral("次の試行"), this);
    button->setGeometry(130, 10, 153, 41);
    button->on_click = [this] { ++button_clicks; };
    edit = new platform::EditBox(QStringLiteral("60"), this);
    edit->setGeometry(10, 60, 57, 27);
    hidden = new platform::PushButton(QStringLiteral("hidden"), this);
    hidden->setGeometry(300, 10, 100, 30);
    hidden->hide();
    spin = new platform::SpinEdit(adjustment_rules(), this);
    spin->setFont(design_font(27));
    spin->setGeometry(100, 60, 73, 37);
    spin->set_text(QStringLiteral("150"));
    spin->on_change = [this] { changes.push_back(spin->text()); };
    group = new platform::RadioGroup(QStringLiteral("誘導図形"),
                                     {QStringLiteral("正方形"), QStringLiteral("円")}, this);
    group->setGeometry(200, 60, 185, 45);
    group->set_item_geometry(0, QRect(8, 20, 87, 21));
    group->set_item_geometry(1, QRect(95, 20, 87, 21));
    group->set_item_index(0);
    group->on_click = [this] { group_clicks.push_back(group->item_index()); };
    edit2 = new platform::EditBox(QStringLiteral("abc"), this);
    edit2->setGeometry(10, 120, 201, 27);
    set_control_order({close, button, hidden, edit, spin, edit2, group});
    set_close_button(close);
  }

  platform::CloseButton* close;
  platform::PushButton* button;
  platform::EditBox* edit;
  platform::PushButton* hidden;
  platform::SpinEdit* spin;
  platform::RadioGroup* group;
  platform::EditBox* edit2;

  int button_clicks = 0;
  std::vector<QString> changes;   // spin text at each change event
  std::vector<int> group_clicks;  // item index at each click event
};

// Shows the window and waits until it is the active one, so keys reach its focus widget.
inline void show_active(QWidget* window) {
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

inline void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(window->windowHandle(), k, mods);
}

// One key press as the window system sends it, auto-repeat flag included.
inline void key_press_raw(QWidget* window, Qt::Key k, Qt::KeyboardModifiers mods, const QString& text,
                          bool autorepeat) {
  qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, k, mods, text, autorepeat);
  QCoreApplication::processEvents();
}

inline void type(QWidget* window, const std::string& ascii) {
  for (char c : ascii) QTest::keyClick(window->windowHandle(), c);
}

// Mouse input at a point of a widget, delivered through the window.
inline QPoint at(QWidget* widget, QPoint local) { return widget->mapTo(widget->window(), local); }
inline void mouse_press(QWidget* widget, QPoint local, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mousePress(widget->window()->windowHandle(), b, Qt::NoModifier, at(widget, local));
}
inline void mouse_release(QWidget* widget, QPoint local, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mouseRelease(widget->window()->windowHandle(), b, Qt::NoModifier, at(widget, local));
}
inline void mouse_move(QWidget* widget, QPoint local) {
  QTest::mouseMove(widget->window()->windowHandle(), at(widget, local));
}
inline void mouse_click(QWidget* widget, QPoint local, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mouseClick(widget->window()->windowHandle(), b, Qt::NoModifier, at(widget, local));
}

// Records what the error box would show, for the test's lifetime.
class ErrorRecorder {
 public:
  struct Shown {
    QString caption;
    QString text;
  };
  ErrorRecorder() {
    platform::set_error_sink([this](const QString& caption, const QString& text) {
      shown.push_back({caption, text});
    });
  }
  ~ErrorRecorder() { platform::set_error_sink({}); }
  std::vector<Shown> shown;
};

// A window on screen and active, with errors recorded; each test starts from a fresh one.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TestForm;
    show_active(form);
  }
  void TearDown() override {
    delete form;
    QCoreApplication::processEvents();
  }
  QWidget* focus() const { return QApplication::focusWidget(); }

  ErrorRecorder errors;
  TestForm* form = nullptr;
};

}  // namespace test_support
