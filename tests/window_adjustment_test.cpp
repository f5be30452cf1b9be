// SPDX-License-Identifier: MIT
// Opening the window, and adjusting the comparison from the keyboard.
#include <QDateTime>
#include <QLineEdit>

#include <vector>

#include "support/window_fixture.h"
#include "support/window_pictures.h"

namespace window_test {
namespace {

using namespace test_support;

// The check passes only when differences returns an empty string; on a mismatch the failure
// message shows the text it returned.
#define EXPECT_PICTURE(actual, expected) EXPECT_EQ(differences(actual, expected), QString())

TEST_F(WindowTest, OpensWithBothStimuliDrawnAndTheAdjustmentFocused) {
  open();
  EXPECT_TRUE(errors.empty());
  // Only the start of the title is compared, so text appended after it still passes.
  EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("特殊実験　Baldwin錯視の測定（調整法）")));
  EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(4, 12));
  EXPECT_EQ(form->size(), QSize(1008, 699));

  // This is an ASSERT because the next lines read the spin edit's line editor and would say
  // nothing useful if the focus were elsewhere.
  ASSERT_EQ(focus_name(), "SpinEdit1");
  const QLineEdit* editor = form->SpinEdit1->editor();
  EXPECT_FALSE(editor->selectedText().isEmpty());
  // The whole text is selected, so the first key typed replaces the value instead of adding to it.
  EXPECT_EQ(editor->selectedText(), editor->text());

  // The first trial took one of the two stored start values.
  const QString start = form->SpinEdit1->text();
  // This is an ASSERT because the expected comparison picture below is built from this value.
  ASSERT_TRUE(start == "30" || start == "150") << start.toStdString();
  EXPECT_PICTURE(shown(form->Image1), default_test_stimulus());
  EXPECT_PICTURE(shown(form->Image2), comparison_for(start.toInt()));
  EXPECT_FALSE(form->Button2->isVisible());
}

// The generator is seeded from the clock while the window is created, so the test cannot know the
// seed in advance. It brackets the creation with clock reads and searches every possible seed.
TEST_F(WindowTest, TheFirstTrialDrawsFromTheClockAtCreation) {
  // The clock reads milliseconds since midnight UTC, from 0 to 86399999, and it wraps back to 0 at
  // midnight.
  const auto now = [] { return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(); };
  int before = 0, after = 0;
  do {  // again if midnight passed meanwhile, which it cannot do twice
    before = now();
    form = std::make_unique<TForm1>(96);
    start_up(*form);
    after = now();
  } while (after < before);
  // One draw from the seed: milliseconds since midnight UTC, read during creation.
  std::vector<int> seeds;
  // Each millisecond in the inclusive window is tried as a seed, stepped once by the generator,
  // and compared with the window's state. If before is 1000 and after is 1003, four seeds are
  // tried.
  for (int ms = before; ms <= after; ++ms) {
    if (advanced(static_cast<std::uint32_t>(ms), 1) == form->random_state()) seeds.push_back(ms);
  }
  // A count of 0 means the state came from no seed in the window, or from more than one draw. A
  // count above 1 would make the seed ambiguous.
  EXPECT_EQ(seeds.size(), 1u) << "state " << form->random_state() << ", clock " << before << " to " << after;
}

TEST_F(WindowTest, ResizingMovesNoControl) {
  open();
  // The geometry and picture are recorded before any resize, so each size is compared with the
  // original.
  const QRect image2 = form->Image2->geometry(), close = form->BitBtn1->geometry();
  const QImage comparison = shown(form->Image2);
  for (const QSize size : {QSize(600, 400), QSize(1200, 900)}) {
    form->resize(size);
    // Pending resize events run here, so any layout change would already show in the geometries.
    QApplication::processEvents();
    EXPECT_EQ(form->size(), size);
    EXPECT_EQ(form->Image2->geometry(), image2);
    EXPECT_EQ(form->BitBtn1->geometry(), close);
  }
  // The comparison is not redrawn either: its picture is unchanged after both sizes.
  EXPECT_EQ(differences(shown(form->Image2), comparison), QString());
}

TEST_F(WindowTest, UpAndDownStepTheComparisonByOnePixel) {
  open();
  const QImage test_before = shown(form->Image1);
  int value = form->SpinEdit1->value();
  // The comparison's centre run is always 3 pixels longer than the spin value. A value of 30 gives
  // a run of 33.
  ASSERT_EQ(centre_run(shown(form->Image2)), value + 3);

  // Each press has the change it should make: modifiers do not enlarge a step, and PageUp,
  // PageDown, Home and End change nothing. The final Up checks that stepping still works after
  // those.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
  } presses[] = {
      {Qt::Key_Up, Qt::NoModifier, +1},      {Qt::Key_Up, Qt::ShiftModifier, +1},
      {Qt::Key_Up, Qt::ControlModifier, +1}, {Qt::Key_Down, Qt::NoModifier, -1},
      {Qt::Key_Down, Qt::ShiftModifier, -1}, {Qt::Key_PageUp, Qt::NoModifier, 0},
      {Qt::Key_PageDown, Qt::NoModifier, 0}, {Qt::Key_Home, Qt::NoModifier, 0},
      {Qt::Key_End, Qt::NoModifier, 0},      {Qt::Key_Up, Qt::NoModifier, +1},
  };
  for (const auto& press : presses) {
    // Failures are labelled with the key combination, because the same check runs for every press.
    SCOPED_TRACE(QKeySequence(press.modifiers | press.key).toString().toStdString());
    key(press.key, press.modifiers);
    // The expected value is carried through the table, so each step is checked against everything
    // before it.
    value += press.step;
    EXPECT_EQ(form->SpinEdit1->text(), QString::number(value));
    EXPECT_EQ(centre_run(shown(form->Image2)), value + 3);
    EXPECT_EQ(focus_name(), "SpinEdit1");
  }
  // Only the comparison follows the adjustment.
  EXPECT_PICTURE(shown(form->Image1), test_before);
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, DownFromZeroGoesNegativeAndTheTextStaysWhenLeaving) {
  open();
  form->SpinEdit1->set_text("1");
  // From 1 the presses give 0, then -1, then -2, so zero is no lower bound.
  for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
  EXPECT_EQ(form->SpinEdit1->text(), "-2");
  key(Qt::Key_Tab);
  EXPECT_EQ(focus_name(), "Button3");
  // Leaving the field neither clamps nor rewrites a negative value.
  EXPECT_EQ(form->SpinEdit1->text(), "-2");
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, TypingIntoTheEmptiedFieldDrawsOnEveryCharacter) {
  open();
  // Each Drawing holds the text and the comparison's centre run as seen at one change event.
  struct Drawing {
    QString text;
    int run;
    bool operator==(const Drawing&) const = default;
  };
  std::vector<Drawing> drawings;
  // The existing handler is copied into the wrapper and called first, so the recorded picture is
  // the one that handler has just drawn.
  const auto handler = form->SpinEdit1->on_change;
  form->SpinEdit1->on_change = [&, handler] {
    handler();
    drawings.push_back({form->SpinEdit1->text(), centre_run(picture_of(form->Image2))});
  };

  // The whole text is selected, so one Backspace empties the field.
  key(Qt::Key_Backspace);
  // The value is typed one key per character, so each character fires its own change.
  type("150");

  // An empty field draws length 0; then lengths 1, 15 and 150.
  const std::vector<Drawing> expected = {{"", 3}, {"1", 4}, {"15", 18}, {"150", 153}};
  // Four changes occur: the Backspace, then three characters. Each run is the length plus 3, and
  // the empty text counts as length 0.
  EXPECT_EQ(drawings, expected);
  // The ends 124 and 274 are 150 apart, the typed length.
  EXPECT_EQ(differences(shown(form->Image2), comparison_with_line(124, 274)), QString());
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, StartValuesFollowTheGeneratorFromStateZero) {
  // State 0 fixes the generator's sequence, so the start value of each trial is known.
  open(/*state=*/0);
  // These two boxes are given distinct values, so each outcome can be read from the spin edit's
  // text.
  form->Edit4->setText("41");
  form->Edit13->setText("77");
  int changes = 0;
  const auto handler = form->SpinEdit1->on_change;
  form->SpinEdit1->on_change = [&, handler] {
    ++changes;
    handler();
  };
  QStringList values;
  QList<int> changes_per_trial;
  for (int trial = 0; trial < 6; ++trial) {
    // The count is reset before each trial, so every entry counts only that trial's change events.
    changes = 0;
    click(form->Button1);
    values << form->SpinEdit1->text();
    changes_per_trial << changes;
    // Whether or not the text changed, the trial ends with the comparison for it.
    EXPECT_EQ(centre_run(shown(form->Image2)), form->SpinEdit1->value() + 3);
  }
  // Outcomes 0, 0, 1, 0, 0, 1; a start value equal to the text shown fires no change.
  EXPECT_EQ(values, QStringList({"41", "41", "77", "41", "41", "77"}));
  // Trials 2 and 5 repeat the value already shown and fire no change. Trial 4 goes from 77 back to
  // 41 and fires one.
  EXPECT_EQ(changes_per_trial, QList<int>({1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(focus_name(), "SpinEdit1");
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, ATrialRedrawsTheComparisonEvenWhenItsValueStays) {
  open(/*state=*/0);
  form->SpinEdit1->set_text("30");  // the next start value: no change event will come
  // Edit10 is the size. Changing it redraws nothing until the trial runs.
  form->Edit10->setText("100");
  click(form->Button1);
  EXPECT_EQ(form->SpinEdit1->text(), "30");
  // Both stimuli now have squares of side 100: rows 150 to 249.
  const QImage test = shown(form->Image1), comparison = shown(form->Image2);
  // The comparison is an outline: black on its edge rows 150 and 249, and white at row 200 between
  // them. The test stimulus is red at the same point.
  EXPECT_EQ(at(test, 150, 150), kRed);
  EXPECT_EQ(at(comparison, 150, 150), kBlack);
  EXPECT_EQ(at(comparison, 150, 249), kBlack);
  EXPECT_EQ(at(comparison, 150, 200), kWhite);
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, AStartValueInAnotherFormIsShownInDecimal) {
  open(/*state=*/0);
  // The leading space is accepted, and $1E is read as hexadecimal 1E, which is 30.
  form->Edit4->setText(" $1E");
  click(form->Button1);
  // The text is rewritten in decimal rather than kept as typed.
  EXPECT_EQ(form->SpinEdit1->text(), "30");
  EXPECT_EQ(differences(shown(form->Image2), comparison_for(30)), QString());
}

}  // namespace
}  // namespace window_test
