// SPDX-License-Identifier: MIT
#include <QClipboard>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <stdexcept>

#include "support/platform_form.h"

namespace platform_test {
namespace {

using namespace test_support;

using platform::SpinEdit;

// ---- values and the change event set by the program ----------------------------------

struct SetValueCase {
  const char* shown;
  std::int32_t value;
  int events;
  const char* after;
};

// The cases show that set_value always rewrites the text in plain decimal and calls on_change only
// when the written text differs from what was there. So "150" over "150" is silent, while "+150",
// "0150" and " 150" become "150" with one event. The last case is written -2147483647 - 1 because
// the literal 2147483648 does not fit in int, so negating it would not give an int.
TEST(SpinEditProgram, SetValueFiresOnlyWhenTheTextChanges) {
  const SetValueCase cases[] = {
      {"150", 150, 0, "150"},   {"+150", 150, 1, "150"}, {"0150", 150, 1, "150"},
      {" 150", 150, 1, "150"},  {"abc", 0, 1, "0"},      {"", 0, 1, "0"},
      {"-5", -5, 0, "-5"},      {"7", -2147483647 - 1, 1, "-2147483648"},
  };
  for (const SetValueCase& c : cases) {
    SCOPED_TRACE(c.shown);
    SpinEdit spin(adjustment_rules());
    spin.set_text(QString::fromUtf8(c.shown));
    std::vector<QString> seen;
    // The handler is installed after set_text, so only the event from set_value is counted.
    spin.on_change = [&] { seen.push_back(spin.text()); };
    spin.set_value(c.value);
    EXPECT_EQ(spin.text(), QString::fromUtf8(c.after));
    ASSERT_EQ(static_cast<int>(seen.size()), c.events);
    if (c.events == 1) {
      EXPECT_EQ(seen[0], QString::fromUtf8(c.after));  // new text in place
    }
  }
}

// Reading the value never changes the text, and anything that is not an integer reads 0: a bare
// sign, a fraction, letters, or one past INT32_MAX. "$10" reads 16, so a leading '$' is taken as a
// hexadecimal prefix.
TEST(SpinEditProgram, ValueReadsZeroForTextThatIsNotAnInteger) {
  struct {
    const char* text;
    std::int32_t value;
  } const cases[] = {{"150", 150}, {"-12", -12}, {"", 0}, {"-", 0}, {"+", 0},
                     {"1.5", 0},   {"abc", 0},   {"$10", 16}, {"2147483648", 0}};
  SpinEdit spin(adjustment_rules());
  for (const auto& c : cases) {
    spin.set_text(QString::fromUtf8(c.text));
    EXPECT_EQ(spin.value(), c.value) << c.text;
    EXPECT_EQ(spin.text(), QString::fromUtf8(c.text)) << "reading changed the text";
  }
}

// When the program itself sets or steps the value, an exception from on_change passes straight to
// the caller and is not reported. The text has already changed by the time the handler throws, so
// it reads 30 and then 31.
TEST(SpinEditProgram, AFailingHandlerReachesTheProgramAndTheTextStays) {
  ErrorRecorder errors;
  SpinEdit spin(adjustment_rules());
  spin.set_text(QStringLiteral("150"));
  spin.on_change = [] { throw std::runtime_error("'abc' は整数ではありません"); };
  EXPECT_THROW(spin.set_value(30), std::runtime_error);
  EXPECT_EQ(spin.text(), QStringLiteral("30"));
  EXPECT_NO_THROW(spin.set_value(30)) << "same text: no event, so no failure";
  EXPECT_THROW(spin.step(1), std::runtime_error);
  EXPECT_EQ(spin.text(), QStringLiteral("31"));
  EXPECT_TRUE(errors.shown.empty()) << "the program's own calls report nothing themselves";
}

TEST(SpinEditProgram, PartsLieWhereTheFieldGeometrySaysInsideTheBorder) {
  // Inner area = field less a 2-pixel border. Arrow column: left edge at W - 20, 15 wide,
  // from the top down to H - 5, up arrow on the upper half; text: inner width - 17.
  struct {
    // Worked for 100 x 50: the inner area is 96 x 46. The arrow column runs from 0 to 45, split 22
    // above and 23 below, and the text is 96 - 17 = 79 wide and 46 high.
    int w, h;
    QRect up, down, text;  // inner coordinates
  } const cases[] = {
      {73, 37, QRect(53, 0, 15, 16), QRect(53, 16, 15, 16), QRect(0, 0, 52, 33)},
      {100, 50, QRect(80, 0, 15, 22), QRect(80, 22, 15, 23), QRect(0, 0, 79, 46)},
  };
  for (const auto& c : cases) {
    SpinEdit spin(adjustment_rules());
    spin.resize(c.w, c.h);
    spin.show();  // a hidden widget gets its resize event only when shown
    // Child geometry is in field coordinates, so each expected inner rectangle is shifted by the
    // 2-pixel border.
    const QPoint inner(2, 2);
    EXPECT_EQ(spin.up_button()->geometry(), c.up.translated(inner)) << c.w;
    EXPECT_EQ(spin.down_button()->geometry(), c.down.translated(inner)) << c.w;
    EXPECT_EQ(spin.editor()->geometry(), c.text.translated(inner)) << c.w;
  }
  // 37 is also the height of the first case.
  EXPECT_EQ(platform::spin_edit_height(design_font(27)), 37);
  EXPECT_EQ(platform::edit_box_height(design_font(19)), 27);
}

// ---- keys -----------------------------------------------------------------------------

class SpinEditKeys : public FormTest {
 protected:
  // Every test here starts with the spin focused, its text 150, and any events from focusing
  // cleared.
  void SetUp() override {
    FormTest::SetUp();
    form->set_active_control(form->spin);
    ASSERT_TRUE(form->spin->hasFocus());
    form->changes.clear();
  }
  SpinEdit* spin() { return form->spin; }
};

// Shift and Ctrl do not change the step size: every press is plus or minus one.
TEST_F(SpinEditKeys, UpAndDownStepWithOrWithoutShiftOrCtrl) {
  key(form, Qt::Key_Up);
  key(form, Qt::Key_Up, Qt::ShiftModifier);
  key(form, Qt::Key_Up, Qt::ControlModifier);
  key(form, Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(form->changes, (std::vector<QString>{"151", "152", "153", "152"}));
  // Each auto-repeat of a held key is one step.
  for (int i = 0; i < 3; ++i) key_press_raw(form, Qt::Key_Down, Qt::NoModifier, {}, i > 0);
  EXPECT_EQ(spin()->text(), QStringLiteral("149"));
  // Four single presses plus three repeated Down presses make seven events: 152 - 3 = 149.
  EXPECT_EQ(form->changes.size(), 7u);
  EXPECT_TRUE(spin()->hasFocus());
}

// Stepping adds or subtracts one modulo 2^32. Text that does not read as an integer counts as 0,
// so "-" steps up to 1 and "1.5" steps up to 1. "+7" reads 7 and becomes "8", which also drops the
// sign.
TEST_F(SpinEditKeys, SteppingWrapsAtThe32BitEndsAndStartsFromZeroOnOtherText) {
  struct {
    const char* from;
    Qt::Key key;
    const char* to;
  } const cases[] = {
      {"2147483647", Qt::Key_Up, "-2147483648"}, {"-2147483648", Qt::Key_Down, "2147483647"},
      {"-", Qt::Key_Up, "1"},                    {"", Qt::Key_Down, "-1"},
      {"1.5", Qt::Key_Up, "1"},                  {"0", Qt::Key_Down, "-1"},
      {"+7", Qt::Key_Up, "8"},
  };
  for (const auto& c : cases) {
    spin()->set_text(QString::fromUtf8(c.from));
    form->changes.clear();
    key(form, c.key);
    EXPECT_EQ(spin()->text(), QString::fromUtf8(c.to)) << c.from;
    EXPECT_EQ(form->changes, std::vector<QString>{QString::fromUtf8(c.to)}) << c.from;
  }
  EXPECT_TRUE(errors.shown.empty());
}

// Page keys, Home, End, Left, Right, Escape and one wheel notch each way (delta ±120) must leave
// 150 untouched and raise no event.
TEST_F(SpinEditKeys, NoOtherKeyOrTheWheelSteps) {
  for (Qt::Key k : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Left,
                    Qt::Key_Right, Qt::Key_Escape}) {
    key(form, k);
  }
  for (int delta : {120, -120}) {
    QWheelEvent wheel(QPointF(5, 5), spin()->editor()->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin()->editor(), &wheel);
  }
  EXPECT_EQ(spin()->text(), QStringLiteral("150"));
  EXPECT_TRUE(form->changes.empty());
}

TEST_F(SpinEditKeys, TypingIntoAnEmptyFieldRaisesOneEventPerCharacter) {
  // Focusing selected all of "150", so Delete empties the field with a single event, and the empty
  // text reads 0.
  key(form, Qt::Key_Delete);  // the whole text is selected on arrival
  ASSERT_EQ(form->changes, std::vector<QString>{""});
  EXPECT_EQ(spin()->value(), 0);
  form->changes.clear();
  std::vector<std::int32_t> values;
  spin()->on_change = [&] { values.push_back(spin()->value()); };
  type(form, "150");
  EXPECT_EQ(values, (std::vector<std::int32_t>{1, 15, 150}));
  for (int i = 0; i < 3; ++i) key(form, Qt::Key_Backspace);
  // Backspacing "150" gives 15, then 1, then the empty text, which reads 0.
  EXPECT_EQ(values, (std::vector<std::int32_t>{1, 15, 150, 15, 1, 0}));
  EXPECT_EQ(spin()->text(), QString());
}

// End moves the caret past "150" so typed characters append. The letter 'a', Return, Enter, space,
// 'x' and '/' are each refused with a beep: six beeps, no change. Digits, '-', '+' and '.' pass
// the filter even when the result is not an integer.
TEST_F(SpinEditKeys, TypedCharactersAreFilteredWithABeepPasteIsNot) {
  int beeps = 0;
  platform::set_beep_sink([&] { ++beeps; });
  key(form, Qt::Key_End);
  type(form, "a");
  key(form, Qt::Key_Return);
  key(form, Qt::Key_Enter);
  type(form, " x/");
  EXPECT_EQ(beeps, 6);
  EXPECT_EQ(spin()->text(), QStringLiteral("150"));
  EXPECT_TRUE(form->changes.empty());

  type(form, "9-+.");
  EXPECT_EQ(spin()->text(), QStringLiteral("1509-+."));
  EXPECT_EQ(beeps, 6);
  EXPECT_EQ(form->changes.size(), 4u);

  // Paste, cut and undo are editing commands: unfiltered, each one change event.
  QApplication::clipboard()->setText(QStringLiteral("abc"));
  key(form, Qt::Key_A, Qt::ControlModifier);
  key(form, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(spin()->text(), QStringLiteral("abc"));
  EXPECT_EQ(spin()->value(), 0);
  key(form, Qt::Key_A, Qt::ControlModifier);
  key(form, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(spin()->text(), QString());
  key(form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(spin()->text(), QStringLiteral("abc"));
  // Four typed characters, then paste, cut and undo: seven events in all.
  EXPECT_EQ(form->changes, (std::vector<QString>{"1509", "1509-", "1509-+", "1509-+.", "abc", "", "abc"}));
  EXPECT_EQ(beeps, 6);
  // The sink captures the local beeps by reference, so it is replaced before the test returns.
  platform::set_beep_sink({});
}

// A failure raised by a key is caught and shown once through the error display. A '.' is added to
// the message, and the caption is the application name. Focus stays put, and the next keystroke
// calls the handler again.
TEST_F(SpinEditKeys, AFailingChangeFromAKeyIsReportedOnceAndTheTextStays) {
  spin()->on_change = [this] {
    form->changes.push_back(spin()->text());
    throw std::runtime_error("'abc' は整数ではありません");
  };
  key(form, Qt::Key_Up);
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].text, QStringLiteral("'abc' は整数ではありません."));
  EXPECT_EQ(errors.shown[0].caption, QStringLiteral("Baldwin"));
  EXPECT_EQ(spin()->text(), QStringLiteral("151"));
  type(form, "2");  // the observer goes on: each change fails on its own
  EXPECT_EQ(errors.shown.size(), 2u);
  EXPECT_EQ(form->changes, (std::vector<QString>{"151", "1512"}));
  EXPECT_TRUE(spin()->hasFocus());
}

// ---- focus ----------------------------------------------------------------------------

TEST_F(FormTest, SpinEditSelectsAllUnlessEnteredByAClickIntoItsText) {
  platform::SpinText* text = form->spin->editor();
  form->set_active_control(form->edit);
  key(form, Qt::Key_Tab);
  ASSERT_TRUE(form->spin->hasFocus());
  EXPECT_EQ(text->selectedText(), QStringLiteral("150"));

  form->set_active_control(form->edit);
  // A click at x = 3 inside the text places the caret and selects nothing.
  mouse_click(text, QPoint(3, text->height() / 2));
  ASSERT_TRUE(form->spin->hasFocus());
  EXPECT_FALSE(text->hasSelectedText());

  // Leaving keeps whatever the text is.
  form->spin->set_text(QStringLiteral("-"));
  key(form, Qt::Key_Tab);
  EXPECT_FALSE(form->spin->hasFocus());
  EXPECT_EQ(form->spin->text(), QStringLiteral("-"));

  // A press on an arrow button brings the focus in, text selected.
  form->spin->set_text(QStringLiteral("150"));
  mouse_press(form->spin->up_button(), QPoint(7, 7));
  EXPECT_TRUE(form->spin->hasFocus());
  EXPECT_EQ(text->selectedText(), QStringLiteral("150"));
  // The arrow steps on release, not on press.
  mouse_release(form->spin->up_button(), QPoint(7, 7));
  EXPECT_EQ(form->spin->text(), QStringLiteral("151"));
}

// ---- arrow buttons --------------------------------------------------------------------

class SpinArrows : public FormTest {
 protected:
  // Unlike SpinEditKeys, nothing is focused here; only the change log is cleared.
  void SetUp() override {
    FormTest::SetUp();
    form->changes.clear();
  }
  platform::SpinArrow* up() { return form->spin->up_button(); }
  platform::SpinArrow* down() { return form->spin->down_button(); }
  const QPoint inside{7, 7};
  const QPoint outside{7, 40};
};

// Only a left press released over the same arrow steps. Right and middle clicks do nothing, and a
// press dragged off and released outside also does nothing and leaves the arrow not held.
TEST_F(SpinArrows, AClickIsOneStepOtherButtonsAndReleasesElsewhereNone) {
  mouse_click(up(), inside);
  mouse_click(down(), inside);
  mouse_click(down(), inside);
  EXPECT_EQ(form->changes, (std::vector<QString>{"151", "150", "149"}));
  mouse_click(up(), inside, Qt::RightButton);
  mouse_click(up(), inside, Qt::MiddleButton);
  mouse_press(up(), inside);
  mouse_move(up(), outside);
  mouse_release(up(), outside);
  EXPECT_EQ(form->changes.size(), 3u);
  EXPECT_FALSE(up()->held());
  // A quick double click is two clicks: two steps.
  QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at(up(), inside));
  EXPECT_EQ(form->changes, (std::vector<QString>{"151", "150", "149", "150", "151"}));
}

// A press starts a 400 ms timer without stepping. Each tick steps and sets the interval to 100.
// While the pointer is away, ticks skip the step but the timer keeps running. The release adds a
// last step, so 153 becomes 154, and stops the timer, so a later tick adds nothing: four events in
// all.
TEST_F(SpinArrows, HeldButtonRepeatsAfter400ThenEvery100WhileThePointerIsOverIt) {
  mouse_press(up(), inside);
  ASSERT_TRUE(up()->held());
  EXPECT_TRUE(up()->repeat_timer().isActive());
  EXPECT_EQ(up()->repeat_timer().interval(), 400);
  EXPECT_TRUE(form->changes.empty()) << "a press alone does not step";

  up()->repeat_tick();
  EXPECT_EQ(form->changes, std::vector<QString>{"151"});
  EXPECT_EQ(up()->repeat_timer().interval(), 100);
  up()->repeat_tick();
  EXPECT_EQ(form->spin->text(), QStringLiteral("152"));

  mouse_move(up(), outside);  // paused
  up()->repeat_tick();
  up()->repeat_tick();
  EXPECT_EQ(form->spin->text(), QStringLiteral("152"));
  EXPECT_TRUE(up()->repeat_timer().isActive());

  mouse_move(up(), inside);  // resumed
  up()->repeat_tick();
  EXPECT_EQ(form->spin->text(), QStringLiteral("153"));

  mouse_release(up(), inside);  // ends, with the step of the release
  EXPECT_EQ(form->spin->text(), QStringLiteral("154"));
  EXPECT_FALSE(up()->repeat_timer().isActive());
  up()->repeat_tick();
  EXPECT_EQ(form->changes.size(), 4u);
}

// The timer here is the real one, with up to 3 s allowed. The 150 ms wait is longer than the 100
// ms repeat, so a repeat still running after the release would show.
TEST_F(SpinArrows, TheRealTimerGivesTheFirstRepeatNoSoonerThan400Ms) {
  QElapsedTimer clock;
  clock.start();
  mouse_press(down(), inside);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->changes.empty(); }, 3000));
  EXPECT_GE(clock.elapsed(), 400);
  mouse_release(down(), outside);
  const auto steps = form->changes.size();
  QTest::qWait(150);
  EXPECT_EQ(form->changes.size(), steps) << "no repeat after the release";
}

// The second call to on_change throws. The first tick gives 151; the second writes 152 and then
// fails. That failure is shown once, clears held and stops the timer, so later ticks and the
// release do not step. A fresh click steps to 153 and fails again on the third call.
TEST_F(SpinArrows, RepetitionStopsAtTheFirstFailure) {
  int calls = 0;
  form->spin->on_change = [&] {
    if (++calls >= 2) throw std::runtime_error("'x' は整数ではありません");
  };
  mouse_press(up(), inside);
  up()->repeat_tick();  // fine
  up()->repeat_tick();  // fails
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(form->spin->text(), QStringLiteral("152"));
  EXPECT_FALSE(up()->held());
  EXPECT_FALSE(up()->repeat_timer().isActive());
  up()->repeat_tick();
  mouse_release(up(), inside);
  EXPECT_EQ(form->spin->text(), QStringLiteral("152")) << "the failed press ends without a step";
  EXPECT_EQ(errors.shown.size(), 1u);

  mouse_click(up(), inside);  // a new press works again (and fails again)
  EXPECT_EQ(form->spin->text(), QStringLiteral("153"));
  EXPECT_EQ(errors.shown.size(), 2u);
}

}  // namespace
}  // namespace platform_test
