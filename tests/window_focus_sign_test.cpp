// SPDX-License-Identifier: MIT
// The focus frame of the push buttons: shown on the button with the focus however it got
// there (a mouse save hands it to 次の試行), and on no other control.
#include <QImage>

#include <string>

#include "support/temp_folder.h"
#include "support/window_fixture.h"

namespace window_test {
namespace {

using namespace test_support;

class FocusSign : public WindowTest, protected TempFolder {
 protected:
  // The button as painted now, with the pointer away from every control.
  QImage painted(QWidget* button) {
    QTest::mouseMove(form->windowHandle(), QPoint(1000, 690));
    QApplication::processEvents();
    return button->grab().toImage();
  }
  // How many pixels of two paintings of the same button differ.
  static int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
  }
  void save_with_the_mouse() {
    click(form->Edit3);
    key(Qt::Key_A, Qt::ControlModifier);
    type(at("stimulus.bmp"));
    click(form->Button3);
    ASSERT_TRUE(errors.empty());
  }
};

TEST_F(FocusSign, AfterAMouseSaveTheNextTrialButtonShowsTheFocusAndTheSaveButtonDoesNot) {
  open();
  const QImage button1 = painted(form->Button1), button3 = painted(form->Button3);
  save_with_the_mouse();
  ASSERT_EQ(focus_name(), "Button1");
  // A frame round the caption: at least the length of its four sides in pixels.
  EXPECT_GT(differing(painted(form->Button1), button1), 200);
  EXPECT_EQ(differing(painted(form->Button3), button3), 0);

  // Enter starts the trial the frame promises; the focus and the frame leave.
  key(Qt::Key_Return);
  ASSERT_EQ(focus_name(), "SpinEdit1");
  EXPECT_EQ(differing(painted(form->Button1), button1), 0);
}

TEST_F(FocusSign, AClickOnTheNextTrialButtonShowsTheFocusOnlyWhileItStaysThere) {
  open();
  const QImage button1 = painted(form->Button1);
  click(form->Button1);  // the trial hands the focus on
  ASSERT_EQ(focus_name(), "SpinEdit1");
  EXPECT_EQ(differing(painted(form->Button1), button1), 0);

  form->Edit1->setText("x");  // the next trial stops, and the focus stays where it was
  click(form->Button1);
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_EQ(focus_name(), "Button1");
  EXPECT_GT(differing(painted(form->Button1), button1), 200);
}

TEST_F(FocusSign, TheKeyboardStillShowsItAndTheCloseButtonToo) {
  open();
  const QImage close = painted(form->BitBtn1), button1 = painted(form->Button1);
  click(form->Edit13);
  key(Qt::Key_Tab);  // to the shape item, then on to BitBtn1 and Button1
  key(Qt::Key_Tab);
  ASSERT_EQ(focus_name(), "BitBtn1");
  EXPECT_GT(differing(painted(form->BitBtn1), close), 200);
  key(Qt::Key_Tab);
  ASSERT_EQ(focus_name(), "Button1");
  EXPECT_EQ(differing(painted(form->BitBtn1), close), 0);
  EXPECT_GT(differing(painted(form->Button1), button1), 200);
}

}  // namespace
}  // namespace window_test
