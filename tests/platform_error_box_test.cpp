// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/qt/dispatch.h"
#include "support/platform_form.h"

namespace platform_test {
namespace {

using namespace test_support;

// A "." is added unless the text is empty or its last UTF-16 code unit is at most 0x2E, so "a\n",
// "(x)" and "done." stay as they are, while "what?", "x/", the full-width "。" and the emoji, which
// ends in a low surrogate, each get one.
TEST(ErrorBox, FullStopUnlessEmptyOrEndingInACodeUpTo0x2E) {
  struct {
    QString in, out;
  } const cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"'x' は整数ではありません", "'x' は整数ではありません."},
      {"1", "1."},
      {"done.", "done."},
      {"what?", "what?."},  // '?' is 0x3F
      {"hm!", "hm!"},
      {"a-", "a-"},
      {"a,", "a,"},
      {"a ", "a "},
      {"a\n", "a\n"},
      {"(x)", "(x)"},   // ')' is 0x29
      {"x/", "x/."},    // '/' is 0x2F
      {"全角。", "全角。."},
      {QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80.")},
  };
  // The input is streamed into the failure message, so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(platform::with_full_stop(c.in), c.out) << c.in.toStdString();
}

// run_guarded returns true when the handler finishes and false when anything escapes it;
// std::bad_alloc gets a fixed text of its own, and even a thrown int gets some text.
TEST(Dispatch, WhatLeavesAHandlerIsShownWithTheApplicationTitle) {
  ErrorRecorder errors;
  EXPECT_TRUE(platform::run_guarded([] {}));
  EXPECT_TRUE(platform::run_guarded({}));
  EXPECT_FALSE(platform::run_guarded([] { throw std::runtime_error("'abc' は整数ではありません"); }));
  EXPECT_FALSE(platform::run_guarded([] { throw std::bad_alloc(); }));
  EXPECT_FALSE(platform::run_guarded([] { throw 42; }));
  // Only the three throws report, so index 0 is the runtime_error, 1 the bad_alloc and 2 the int.
  ASSERT_EQ(errors.shown.size(), 3u);
  EXPECT_EQ(errors.shown[0].text, QStringLiteral("'abc' は整数ではありません."));
  EXPECT_EQ(errors.shown[0].caption, QCoreApplication::applicationName());
  EXPECT_EQ(errors.shown[1].text, QStringLiteral("システム リソースが足りません."));
  EXPECT_FALSE(errors.shown[2].text.isEmpty());
}

TEST(ErrorBox, MouseCaptureIsReleasedBeforeTheBoxOpens) {
  ErrorRecorder errors;
  TestForm form;
  show_active(&form);
  // Starts non-null, so the expectation below fails if the sink is never called.
  QWidget* seen_grabber = &form;
  // The sink samples the mouse grabber at the moment show_error hands over the text and caption.
  platform::set_error_sink([&](const QString&, const QString&) { seen_grabber = QWidget::mouseGrabber(); });
  form.button->grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), form.button);
  platform::show_error(QStringLiteral("x"));
  EXPECT_EQ(seen_grabber, nullptr);
}

// Shows the real box for `message`, runs `inspect` on it from inside the box's own event
// loop, then closes it with OK. False when no box appeared.
bool inspect_error_box(const QString& message, const std::function<void(QMessageBox&)>& inspect) {
  // show_error does not return until the box is closed, so the inspection runs from a 10 ms timer
  // that fires inside the box's nested event loop; found stays false when no visible modal
  // QMessageBox ever turns up.
  bool found = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Stopped first, so a later tick cannot inspect or click the same box a second time.
    poll.stop();
    found = true;
    QApplication::processEvents();  // laid out as shown
    inspect(*box);
    box->button(QMessageBox::Ok)->click();
  });
  // Started before show_error, because that call does not return until OK is clicked.
  poll.start();
  platform::show_error(message);
  return found;
}

// The real box, inspected from inside its own event loop and then closed.
TEST(ErrorBox, AModalStopBoxWithOneButtonShowingPlainText) {
  TestForm form;
  show_active(&form);
  // Leaves a caret without a selection, so the check at the end can tell whether getting the focus
  // back selected the text.
  mouse_click(form.edit, QPoint(4, 13));  // caret, nothing selected
  ASSERT_TRUE(form.edit->hasFocus());
  struct Seen {
    QString title, label_text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Each default differs from the expected value, so a field the lambda never set makes its
    // expectation fail.
    Qt::TextFormat format = Qt::RichText;
    Qt::WindowModality modality = Qt::NonModal;
    bool form_blocked = false;
  } seen;
  ASSERT_TRUE(inspect_error_box(QStringLiteral("<b>x</b>"), [&](QMessageBox& box) {
    seen.title = box.windowTitle();
    seen.icon = box.icon();
    seen.buttons = static_cast<int>(box.buttons().size());
    seen.format = box.textFormat();
    seen.modality = box.windowModality();
    // The label's own format overrides the box's, since the label is what renders the text;
    // "<b>x</b>" showing literally with its full stop proves plain text.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      seen.label_text = label->text();
      seen.format = label->textFormat();
    }
    // Input to the window is refused while the box is open.
    const int clicks = form.button_clicks;
    // The click goes straight to the form's window; with the box application-modal it must not
    // reach the button, so the click count stays unchanged.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      form.button->geometry().center());
    seen.form_blocked = form.button_clicks == clicks;
  }));
  EXPECT_EQ(seen.title, QCoreApplication::applicationName());
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.label_text, QStringLiteral("<b>x</b>."));
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_TRUE(seen.form_blocked);
  // Afterwards the window is active again with its focus where it was.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_TRUE(form.edit->hasFocus());
  EXPECT_FALSE(form.edit->hasSelectedText()) << "coming back is no new entry into the box";
}

// The text a box shows: in its label, or, for a very long text, in the blocks of its text
// view, none of which may start inside a character.
QString shown_text(const QMessageBox& box) {
  // A very long text sits in a QPlainTextEdit whose blocks are joined here without separators, so
  // matching the whole message shows the split adds and drops nothing, and no block may begin with
  // a low surrogate.
  if (const auto* view = box.findChild<QPlainTextEdit*>()) {
    QString text;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
      EXPECT_FALSE(block.text().isEmpty() || block.text().front().isLowSurrogate()) << block.blockNumber();
      text += block.text();
    }
    return text;
  }
  // Otherwise the label found by its object name; the result is empty when the box has neither.
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  return label ? label->text() : QString();
}

// Where the box for a text lies and what it shows.
struct BoxSeen {
  QRect frame, ok;  // in screen coordinates
  QString text;
  // Sum of the maxima of all the box's scroll bars; zero means nothing can scroll.
  int scroll_range = 0;
};
BoxSeen shown_for(const QString& message) {
  BoxSeen seen;
  EXPECT_TRUE(inspect_error_box(message, [&](QMessageBox& box) {
    seen.frame = box.frameGeometry();
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    seen.ok = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    seen.text = shown_text(box);
    for (const QScrollBar* bar : box.findChildren<QScrollBar*>()) seen.scroll_range += bar->maximum();
  }));
  return seen;
}

TEST(ErrorBox, AVeryLongTextKeepsTheBoxAndItsButtonOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen, QRect(0, 0, 1280, 1024));
  TestForm form;
  show_active(&form);
  const struct {
    const char* what;
    QString message;
  } cases[] = {
      {"words", QStringLiteral("abcd ").repeated(2000)},
      {"one word", QStringLiteral("x").repeated(10000)},
      {"Japanese", QStringLiteral("'%1' は整数ではありません").arg(QStringLiteral("数").repeated(9987))},
      {"characters of two code units",
       QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(4999) + QStringLiteral("b")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is exactly 10000 code units: 2000 × 5, 10000 × 1, 13 + 9987 for the Japanese, and
    // 1 + 4999 × 2 + 1 for the surrogate pairs.
    ASSERT_EQ(c.message.size(), 10000);
    const BoxSeen seen = shown_for(c.message);
    EXPECT_TRUE(screen.contains(seen.frame)) << seen.frame.x() << " " << seen.frame.y() << " "
                                             << seen.frame.width() << " x " << seen.frame.height();
    EXPECT_TRUE(screen.contains(seen.ok));
    EXPECT_GE(seen.frame.height(), screen.height() / 2) << "the text takes the room the screen has";
    EXPECT_EQ(seen.text, platform::with_full_stop(c.message));
    EXPECT_GT(seen.scroll_range, 0) << "the rest of the text is reached by scrolling";
  }
}

TEST(ErrorBox, ARunTooLongForOneLineScrollsIntoView) {
  // A path of a few hundred characters with no place to break: the box fits the screen,
  // but its label alone would cut the path off.
  TestForm form;
  show_active(&form);
  const QString message =
      QStringLiteral("ファイル /%1 を作成できません").arg(QStringLiteral("x").repeated(400));
  const BoxSeen seen = shown_for(message);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(seen.frame));
  EXPECT_TRUE(seen.frame.contains(seen.ok));
  EXPECT_EQ(seen.text, platform::with_full_stop(message));
  EXPECT_GT(seen.scroll_range, 0) << "the end of the path is reached by scrolling";
}

TEST(ErrorBox, AShortTextGetsTheMessageBoxAsItIs) {
  TestForm form;
  show_active(&form);
  const QString message = QStringLiteral("'abc' は整数ではありません");
  // A reference box built directly with the same icon, caption, text and button; its frame size
  // after layout is what the error box must match.
  QMessageBox plain(QMessageBox::Critical, QCoreApplication::applicationName(), platform::with_full_stop(message),
                    QMessageBox::Ok, &form);
  plain.show();
  QApplication::processEvents();
  const QSize plain_size = plain.frameGeometry().size();
  plain.hide();
  const BoxSeen seen = shown_for(message);
  EXPECT_EQ(seen.frame.size(), plain_size);
  EXPECT_TRUE(seen.frame.contains(seen.ok));
  // No scroll bar has any range, so a short text gets no scrolling view.
  EXPECT_EQ(seen.scroll_range, 0);
}

}  // namespace
}  // namespace platform_test
