// SPDX-License-Identifier: MIT
// The keyboard and the mouse as the observer uses them: the tab sequence, the shape
// items, Enter and Escape, and the ways of closing.
#include <QLineEdit>

#include "support/window_fixture.h"
#include "support/window_pictures.h"

namespace window_test {
namespace {

using namespace test_support;

// The fixture adds a way to reach any control in the tab sequence from wherever the focus is.
class WindowKeys : public WindowTest {
 protected:
  // Tabs forward until the named control has the focus.
  void tab_to(const QString& name) {
    // At most 12 presses are sent, more than the 10 stops of the sequence. A name that cannot be
    // reached fails the ASSERT instead of looping forever.
    for (int i = 0; i < 12 && focus_name() != name; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(focus_name(), name);
  }
};

TEST_F(WindowKeys, TabVisitsTheSequenceAndWraps) {
  open();
  // The focus starts on SpinEdit1, so the first Tab reaches Button3. The tenth Tab wraps back to
  // SpinEdit1.
  const QStringList forward = {"Button3", "Edit3",  "Edit4",  "Edit13", "RadioGroup1.0",
                               "BitBtn1", "Button1", "Edit1", "Edit10", "SpinEdit1"};
  QStringList visited;
  for (int i = 0; i < forward.size(); ++i) {
    key(Qt::Key_Tab);
    visited << focus_name();
    // An edit box reached by Tab has its whole text selected.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
      EXPECT_EQ(edit->selectedText(), edit->text()) << visited.back().toStdString();
    }
  }
  EXPECT_EQ(visited, forward);

  QStringList backward;
  for (int i = 0; i < forward.size(); ++i) {
    key(Qt::Key_Tab, Qt::ShiftModifier);
    backward << focus_name();
  }
  // Going backward from SpinEdit1 visits the other nine stops in reverse order, Edit10 first and
  // Button3 last, then wraps to SpinEdit1.
  QStringList reversed(forward.rbegin() + 1, forward.rend());
  reversed << "SpinEdit1";
  EXPECT_EQ(backward, reversed);
  // Reaching the shape item by Tab is no change of shape.
  EXPECT_EQ(trials_since(0), 0);
  // The shape item is only focused, not selected, so the selection stays on item 0.
  EXPECT_EQ(form->RadioGroup1->item_index(), 0);
}

// Only the checked shape item is a tab stop. After item 1 is chosen, Tab from Edit13 lands on it
// instead of item 0.
TEST_F(WindowKeys, TabReachesOnlyTheSelectedShape) {
  open();
  click(form->RadioGroup1->item(1));
  ASSERT_EQ(form->RadioGroup1->item_index(), 1);
  tab_to("Edit13");
  key(Qt::Key_Tab);
  EXPECT_EQ(focus_name(), "RadioGroup1.1");
  key(Qt::Key_Tab);
  EXPECT_EQ(focus_name(), "BitBtn1");
}

TEST_F(WindowKeys, AnArrowKeyOnTheSelectedShapeStartsExactlyOneTrial) {
  // With two items, every arrow moves the selection from item 0 to item 1.
  for (Qt::Key arrow : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
    SCOPED_TRACE(QKeySequence(arrow).toString().toStdString());
    // The window is reopened for each arrow, so every case starts at state 0 with item 0 selected.
    open(/*state=*/0);
    tab_to("RadioGroup1.0");
    key(arrow);
    EXPECT_EQ(form->RadioGroup1->item_index(), 1);
    EXPECT_EQ(trials_since(0), 1);
    EXPECT_EQ(focus_name(), "SpinEdit1");
    EXPECT_EQ(form->SpinEdit1->text(), "30");  // outcome 0 from state 0
    // Both stimuli now show circles: the boxes' corners stay white, their middles not.
    const QImage test = shown(form->Image1), comparison = shown(form->Image2);
    // The point near each box's corner is white while the middle is coloured, so the figures are
    // circles, not squares.
    EXPECT_EQ(at(test, 90, 160), kWhite);
    EXPECT_EQ(at(test, 130, 200), kRed);
    EXPECT_EQ(at(comparison, 104, 160), kWhite);
    EXPECT_EQ(at(comparison, 104, 200), kBlack);
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(WindowKeys, OnlyAClickOnTheOtherShapeStartsATrial) {
  open(/*state=*/0);
  // A click on the shape already selected only moves the focus there.
  click(form->RadioGroup1->item(0));
  EXPECT_EQ(trials_since(0), 0);
  EXPECT_EQ(focus_name(), "RadioGroup1.0");
  key(Qt::Key_Space);
  EXPECT_EQ(trials_since(0), 0);

  // Clicking the other shape starts one trial and hands the focus to the spin edit.
  click(form->RadioGroup1->item(1));
  EXPECT_EQ(form->RadioGroup1->item_index(), 1);
  EXPECT_EQ(trials_since(0), 1);
  EXPECT_EQ(focus_name(), "SpinEdit1");
}

TEST_F(WindowKeys, EnterAndEscapeInAnEditBoxDoNothing) {
  open(/*state=*/0);
  const QImage test = shown(form->Image1), comparison = shown(form->Image2);
  for (const QString name : {"Edit1", "Edit3", "Edit13"}) {
    tab_to(name);
    const QString text = static_cast<QLineEdit*>(QApplication::focusWidget())->text();
    // Return, keypad Enter and Escape are all sent, so neither a default button nor a cancel
    // action can fire from an edit box.
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) key(k);
    EXPECT_EQ(focus_name(), name);
    EXPECT_EQ(static_cast<QLineEdit*>(QApplication::focusWidget())->text(), text);
  }
  EXPECT_EQ(trials_since(0), 0);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(differences(shown(form->Image1), test), QString());
  EXPECT_EQ(differences(shown(form->Image2), comparison), QString());
}

TEST_F(WindowKeys, EnterOrSpaceOnTheNextTrialButtonStartsATrial) {
  open(/*state=*/0);
  int trials = 0;
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space}) {
    tab_to("Button1");
    key(k);
    EXPECT_EQ(trials_since(0), ++trials);
    EXPECT_EQ(focus_name(), "SpinEdit1");
  }
  // Escape neither starts a trial nor closes the window.
  key(Qt::Key_Escape);
  EXPECT_EQ(trials_since(0), trials);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(WindowKeys, ArrowKeysOnAButtonMoveAlongTheControls) {
  open();
  const struct {
    const char* from;
    Qt::Key key;
    const char* to;
  } moves[] = {
      {"Button1", Qt::Key_Right, "Edit1"},  {"Button1", Qt::Key_Up, "BitBtn1"},
      {"BitBtn1", Qt::Key_Down, "Button1"}, {"Button3", Qt::Key_Left, "SpinEdit1"},
      {"Button3", Qt::Key_Down, "Edit3"},
  };
  // Each move starts from its own control, reached again by Tab.
  for (const auto& m : moves) {
    SCOPED_TRACE(std::string(m.from) + " " + QKeySequence(m.key).toString().toStdString());
    tab_to(m.from);
    key(m.key);
    EXPECT_EQ(focus_name(), m.to);
  }
  EXPECT_EQ(trials_since(0), 0);
}

// Alt+C closes from any control. On a control that takes no text, C closes even with no modifier
// or with Shift, and Space does so on the close button.
TEST_F(WindowKeys, ClosingKeysAndTheirLimits) {
  const struct {
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
  } cases[] = {
      {"SpinEdit1", Qt::Key_C, Qt::AltModifier, true},
      {"Edit1", Qt::Key_C, Qt::AltModifier, true},
      {"RadioGroup1.0", Qt::Key_C, Qt::AltModifier, true},
      {"Button1", Qt::Key_C, Qt::NoModifier, true},
      {"Button3", Qt::Key_C, Qt::ShiftModifier, true},
      {"BitBtn1", Qt::Key_C, Qt::NoModifier, true},
      {"RadioGroup1.0", Qt::Key_C, Qt::NoModifier, true},
      {"BitBtn1", Qt::Key_Space, Qt::NoModifier, true},
      {"Edit1", Qt::Key_C, Qt::NoModifier, false},
      {"SpinEdit1", Qt::Key_C, Qt::NoModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " " +
                 QKeySequence(c.modifiers | c.key).toString().toStdString());
    // A fresh window is opened for each case, because a closing case leaves no window to continue
    // with.
    open(/*state=*/0);
    tab_to(c.focus);
    const QString spin_text = form->SpinEdit1->text();
    key(c.key, c.modifiers);
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(trials_since(0), 0);
    // Without Alt, C is text in an edit box and filtered out of the spin edit.
    if (!c.closes && QString(c.focus) == "Edit1") {
      EXPECT_EQ(form->Edit1->text(), "c");
    }
    if (!c.closes && QString(c.focus) == "SpinEdit1") {
      EXPECT_EQ(form->SpinEdit1->text(), spin_text);
    }
  }
}

TEST_F(WindowKeys, AClickOnTheCloseButtonCloses) {
  open();
  click(form->BitBtn1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace window_test
