// SPDX-License-Identifier: MIT
// What an unreadable box leaves behind: each failing read ends the handler there, with
// one error box, and nothing done before it is undone.
#include <QCoreApplication>

#include "support/window_fixture.h"
#include "support/window_pictures.h"

namespace window_test {
namespace {

using namespace test_support;

#define EXPECT_PICTURE(actual, expected) EXPECT_EQ(differences(actual, expected), QString())

QString not_an_integer(const QString& text) {
  return QStringLiteral("'%1' は整数ではありません.").arg(text);
}

class WindowFailures : public WindowTest {
 protected:
  // The window with a known comparison text, its pictures drawn from it, and the
  // generator at state 0, whose next outcome is 0 (Edit4, "30").
  void open_showing(const QString& spin_text) {
    open(/*state=*/0);
    form->SpinEdit1->set_text(spin_text);
    test_before = shown(form->Image1);
    comparison_before = shown(form->Image2);
    ASSERT_TRUE(errors.empty());
  }
  void expect_one_error(const QString& text) {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, not_an_integer(text));
    EXPECT_EQ(errors[0].caption, QCoreApplication::applicationName());
    EXPECT_FALSE(errors[0].caption.isEmpty());
  }
  QImage test_before, comparison_before;
};

TEST_F(WindowFailures, ATrialStopsAtTheFirstBoxItCannotRead) {
  enum Picture { kBefore, kCleared, kDefaultTest, kComparison30 };
  struct Case {
    const char* what;
    const char* shown;  // the comparison's text before the trial
    platform::EditBox* TForm1::*box;
    const char* text;
    bool fails;
    const char* spin_after;
    Picture test, comparison;
    const char* focus;
  };
  // The generator's next choice is Edit4 ("30").
  const Case cases[] = {
      {"the chosen start value", "77", &TForm1::Edit4, "3x", true, "77", kBefore, kBefore, "Button1"},
      {"the start value not chosen is not read", "77", &TForm1::Edit13, "?", false, "30", kDefaultTest,
       kComparison30, "SpinEdit1"},
      // Inside the spin edit's change: the comparison keeps only its frame.
      {"the size", "77", &TForm1::Edit10, "abc", true, "30", kBefore, kCleared, "Button1"},
      // No change of the spin edit, so the test stimulus is the first to read the size.
      {"the size, same start value", "30", &TForm1::Edit10, "abc", true, "30", kCleared, kBefore,
       "Button1"},
      {"the test length", "77", &TForm1::Edit1, "1.5", true, "30", kCleared, kComparison30, "Button1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    open_showing(c.shown);
    auto expected = [](Picture p, const QImage& before) {
      return p == kBefore ? before : p == kCleared ? cleared() : p == kDefaultTest ? default_test_stimulus()
                                                                               : comparison_for(30);
    };
    (form.get()->*c.box)->setText(c.text);
    click(form->Button1);
    if (c.fails) {
      expect_one_error(c.text);
    } else {
      EXPECT_TRUE(errors.empty());
    }
    EXPECT_EQ(trials_since(0), 1);
    EXPECT_EQ(form->SpinEdit1->text(), c.spin_after);
    EXPECT_PICTURE(shown(form->Image1), expected(c.test, test_before));
    EXPECT_PICTURE(shown(form->Image2), expected(c.comparison, comparison_before));
    EXPECT_EQ(focus_name(), c.focus);
  }
}

TEST_F(WindowFailures, AFailedChangeOfShapeKeepsTheNewShape) {
  open_showing("77");
  form->Edit1->setText("x");
  click(form->RadioGroup1->item(1));
  expect_one_error("x");
  EXPECT_EQ(form->RadioGroup1->item_index(), 1);
  EXPECT_EQ(trials_since(0), 1);
  EXPECT_EQ(focus_name(), "RadioGroup1.1");
}

TEST_F(WindowFailures, EveryStepWithAnUnreadableSizeReportsAndKeepsTheFrame) {
  open_showing("77");
  form->Edit10->setText("abc");
  ASSERT_EQ(focus_name(), "SpinEdit1");
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  ASSERT_EQ(errors.size(), 2u);
  for (const Recorded& e : errors) EXPECT_EQ(e.text, not_an_integer("abc"));
  EXPECT_EQ(form->SpinEdit1->text(), "79");
  EXPECT_PICTURE(shown(form->Image2), cleared());
  EXPECT_EQ(focus_name(), "SpinEdit1");

  // Once the size reads again, the next step draws the whole comparison.
  form->Edit10->setText("80");
  key(Qt::Key_Down);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(centre_run(shown(form->Image2)), 78 + 3);
}

TEST_F(WindowFailures, ALaterSizeReachesOnlyTheComparisonUntilTheNextTrial) {
  open_showing("150");
  form->Edit10->setText("100");
  EXPECT_PICTURE(shown(form->Image2), comparison_before);  // editing redraws nothing
  key(Qt::Key_Up);
  const QImage comparison = shown(form->Image2);
  // Squares of side 100 now: the outline on rows 150 and 249.
  EXPECT_EQ(at(comparison, 100, 150), kBlack);
  EXPECT_EQ(at(comparison, 100, 249), kBlack);
  EXPECT_EQ(at(comparison, 100, 250), kWhite);
  EXPECT_PICTURE(shown(form->Image1), test_before);
  EXPECT_TRUE(errors.empty());
}

class FailingCreation : public WindowTest {
  void before_create(TForm1& window) override {
    window.Edit4->setText("a");
    window.Edit13->setText("b");
  }
};

TEST_F(FailingCreation, IsReportedAndTheWindowStillOpens) {
  open();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text == not_an_integer("a") || errors[0].text == not_an_integer("b"));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->SpinEdit1->text(), "150");  // as stored: the trial stopped before it
  EXPECT_EQ(form->Image1->picture(), nullptr);
  EXPECT_EQ(form->Image2->picture(), nullptr);
}

}  // namespace
}  // namespace window_test
