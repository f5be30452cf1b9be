// SPDX-License-Identifier: MIT
// The window-wide keyboard rules and the controls that take part in them: tab sequence,
// push buttons, the close button, edit boxes, the radio group.
#include "support/platform_form.h"

namespace platform_test {
namespace {

using namespace test_support;

// Fixture alias for the focus-order tests, reusing FormTest's form and errors members.
class FocusOrder : public FormTest {};

TEST_F(FocusOrder, TabWalksTheStopsAndWrapsShiftTabWalksBack) {
  TestForm& f = *form;
  // Starting on the close button, which tab_sequence lists first, the six Tabs visit every stop
  // once and land back on it.
  f.set_active_control(f.close);
  const std::vector<QWidget*> forward = {f.button, f.edit, f.spin, f.edit2, f.group->item(0), f.close};
  for (QWidget* expected : forward) {
    key(form, Qt::Key_Tab);
    EXPECT_TRUE(expected->hasFocus()) << expected->metaObject()->className();
  }
  // rbegin() + 1 skips the close button, where the focus already is, so Shift+Tab walks from item
  // 0 back to the push button; one more press wraps to close.
  for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
    key(form, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE((*it)->hasFocus()) << (*it)->metaObject()->className();
  }
  key(form, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(f.close->hasFocus()) << "wraps backwards";
  EXPECT_TRUE(f.group_clicks.empty()) << "tabbing onto the selected item is no change";

  // Only the selected item is a stop.
  f.group->set_item_index(1);
  EXPECT_EQ(f.tab_sequence(),
            (std::vector<QWidget*>{f.close, f.button, f.edit, f.spin, f.edit2, f.group->item(1)}));

  // Ctrl or Alt held: no move.
  key(form, Qt::Key_Tab, Qt::ControlModifier);
  key(form, Qt::Key_Tab, Qt::AltModifier);
  EXPECT_TRUE(f.close->hasFocus());
}

TEST_F(FocusOrder, ArrowsOnButtonsMoveAlongEveryControlWrapping) {
  TestForm& f = *form;
  f.set_active_control(f.button);
  key(form, Qt::Key_Right);  // past the hidden button
  EXPECT_TRUE(f.edit->hasFocus());
  EXPECT_EQ(f.edit->selectedText(), QStringLiteral("60"));

  f.set_active_control(f.close);
  key(form, Qt::Key_Down);
  EXPECT_TRUE(f.button->hasFocus());
  key(form, Qt::Key_Up);
  EXPECT_TRUE(f.close->hasFocus());
  EXPECT_TRUE(f.group_clicks.empty());

  // Backwards from the first control wraps to the last, the unselected item: the focus
  // arriving there selects it.
  key(form, Qt::Key_Left);
  EXPECT_TRUE(f.group->item(1)->hasFocus());
  EXPECT_EQ(f.group_clicks, std::vector<int>{1});
}

// set_active_control can put the focus on the frame itself; from there Left reaches the control
// before it, edit2, while Right and Tab both reach the selected item 0.
TEST_F(FocusOrder, TheGroupFrameIsNoTabStopButItsArrowsMoveOn) {
  TestForm& f = *form;
  f.set_active_control(f.group);
  ASSERT_TRUE(f.group->hasFocus());
  key(form, Qt::Key_Left);
  EXPECT_TRUE(f.edit2->hasFocus());
  f.set_active_control(f.group);
  key(form, Qt::Key_Right);  // to the first item, already selected: no change
  EXPECT_TRUE(f.group->item(0)->hasFocus());
  EXPECT_TRUE(f.group_clicks.empty());
  f.set_active_control(f.group);
  key(form, Qt::Key_Tab);
  EXPECT_TRUE(f.group->item(0)->hasFocus());
}

// The control chosen before the window is shown is reported at once and receives the focus on
// first activation, entering with its text "30" selected.
TEST_F(FocusOrder, ProgramChosenControlGetsTheFocusWhenTheWindowIsFirstActivated) {
  TestForm second;
  second.spin->set_text(QStringLiteral("30"));
  second.set_active_control(second.spin);
  EXPECT_EQ(second.active_control(), second.spin);
  show_active(&second);
  EXPECT_TRUE(second.spin->hasFocus());
  EXPECT_EQ(second.spin->editor()->selectedText(), QStringLiteral("30"));
}

// ---- push buttons ---------------------------------------------------------------------

TEST_F(FormTest, PushButtonClicksOnEnterSpaceAndMouseOnly) {
  form->set_active_control(form->button);
  key(form, Qt::Key_Return);
  key(form, Qt::Key_Enter);
  key(form, Qt::Key_Space);
  EXPECT_EQ(form->button_clicks, 3);
  key(form, Qt::Key_Escape);
  key(form, Qt::Key_X);
  EXPECT_EQ(form->button_clicks, 3);
  EXPECT_TRUE(form->isVisible());

  form->set_active_control(form->edit);
  // A mouse click moves the focus from the edit box to the button, which is neither default nor
  // auto-default afterwards.
  mouse_click(form->button, QPoint(20, 20));
  EXPECT_EQ(form->button_clicks, 4);
  EXPECT_TRUE(form->button->hasFocus()) << "a button takes the focus when pressed";
  EXPECT_FALSE(form->button->isDefault());
  EXPECT_FALSE(form->button->autoDefault());
}

// Enter and Escape in an edit box reach neither the push button nor the window, and the text and
// focus stay as they were.
TEST_F(FormTest, EnterAndEscapeInAnEditBoxDoNothing) {
  form->set_active_control(form->edit);
  key(form, Qt::Key_Return);
  key(form, Qt::Key_Enter);
  key(form, Qt::Key_Escape);
  EXPECT_EQ(form->button_clicks, 0);
  EXPECT_EQ(form->edit->text(), QStringLiteral("60"));
  EXPECT_TRUE(form->edit->hasFocus());
  EXPECT_TRUE(form->isVisible());
}

// The exception thrown from the key handling becomes an error report with the full stop added, and
// the focus is not taken from the button.
TEST_F(FormTest, AFailingButtonHandlerIsReportedAndTheFocusStays) {
  form->button->on_click = [] { throw std::runtime_error("'x' は整数ではありません"); };
  form->set_active_control(form->button);
  key(form, Qt::Key_Space);
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].text, QStringLiteral("'x' は整数ではありません."));
  EXPECT_TRUE(form->button->hasFocus());
}

// ---- the close button -----------------------------------------------------------------

struct CloseCase {
  const char* name;
  int focus;  // 0 close button, 1 push button, 2 edit box, 3 spin edit, 4 radio item
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  bool closes;
};

// Alt+C closes from any control; a bare c or C closes only where the focused control takes no
// typing, while in the edit box it types; Ctrl+C and Escape do nothing.
TEST(CloseButton, KeysThatCloseTheWindowAndKeysThatDoNot) {
  const CloseCase cases[] = {
      {"Alt+C in an edit box", 2, Qt::Key_C, Qt::AltModifier, true},
      {"Alt+C in the spin edit", 3, Qt::Key_C, Qt::AltModifier, true},
      {"Alt+C on a button", 1, Qt::Key_C, Qt::AltModifier, true},
      {"c on a button", 1, Qt::Key_C, Qt::NoModifier, true},
      {"C on a button", 1, Qt::Key_C, Qt::ShiftModifier, true},
      {"c on a radio item", 4, Qt::Key_C, Qt::NoModifier, true},
      {"Space on the close button", 0, Qt::Key_Space, Qt::NoModifier, true},
      {"Enter on the close button", 0, Qt::Key_Return, Qt::NoModifier, true},
      {"c in an edit box", 2, Qt::Key_C, Qt::NoModifier, false},
      {"Ctrl+C on a button", 1, Qt::Key_C, Qt::ControlModifier, false},
      {"Escape on a button", 1, Qt::Key_Escape, Qt::NoModifier, false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestForm form;
    show_active(&form);
    QWidget* targets[] = {form.close, form.button, form.edit, form.spin, form.group->item(0)};
    form.set_active_control(targets[c.focus]);
    QWidget* before = QApplication::focusWidget();
    key(&form, c.key, c.mods);
    EXPECT_EQ(!form.isVisible(), c.closes);
    if (!c.closes) {
      // A key that does not close must also leave the focus where it was.
      EXPECT_EQ(QApplication::focusWidget(), before);
      if (c.focus == 2) {
        EXPECT_EQ(form.edit->text(), QStringLiteral("c"));  // typed over the selection
      }
    }
  }
}

TEST(CloseButton, ACaptionWithItsAcceleratorAndTheDoorPicture) {
  platform::CloseButton button;
  // The & makes C the caption's mnemonic letter, the same letter the closing keys above use.
  EXPECT_EQ(button.text(), QStringLiteral("閉じる(&C)"));
  EXPECT_EQ(button.iconSize(), QSize(18, 18));
  const QImage door = platform::open_door_icon().pixmap(18, 18).toImage();
  EXPECT_EQ(door.size(), QSize(18, 18));
  EXPECT_NE(door.pixel(5, 8), door.pixel(0, 0)) << "a picture, not an empty square";

  // Picture and caption centred together, 4 pixels apart: the painted columns are
  // symmetric about the middle within a pixel.
  button.setFont(design_font(19));
  button.resize(109, 37);
  // The button is grabbed once with picture and caption and once with both removed; a column
  // counts as painted when the two grabs differ anywhere in the rows 6 pixels in from top and
  // bottom.
  const QImage plain = button.grab().toImage();
  button.setText(QString());
  button.setIcon(QIcon());
  const QImage empty = button.grab().toImage();
  int first = -1, last = -1;
  for (int x = 0; x < plain.width(); ++x) {
    for (int y = 6; y < plain.height() - 6; ++y) {
      if (plain.pixel(x, y) != empty.pixel(x, y)) {
        if (first < 0) first = x;
        last = x;
        // One differing pixel is enough to mark the column, so the scan moves on to the next x.
        break;
      }
    }
  }
  ASSERT_GE(first, 0);
  // Symmetry about the middle means first + last + 1 is about 109: columns 20 to 88, for example,
  // give exactly 109, and a sum off by at most 2 keeps the centre within a pixel.
  EXPECT_LE(std::abs((first + last + 1) - 109), 2) << first << ".." << last;
}

TEST(CloseButton, AClickClosesTheWindowAtOnce) {
  TestForm form;
  show_active(&form);
  int before_close = 0;
  form.button->on_click = [&] { ++before_close; };
  mouse_click(form.close, QPoint(50, 18));
  // The window shuts on the click itself, and the push button's handler is not run along the way.
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(before_close, 0);
}

// ---- edit boxes -----------------------------------------------------------------------

TEST_F(FormTest, EditBoxSelectsAllFromTabOrProgramButNotFromAClick) {
  form->set_active_control(form->button);
  key(form, Qt::Key_Tab);
  ASSERT_TRUE(form->edit->hasFocus());
  EXPECT_EQ(form->edit->selectedText(), QStringLiteral("60"));

  form->set_active_control(form->button);
  form->set_active_control(form->edit2);
  EXPECT_EQ(form->edit2->selectedText(), QStringLiteral("abc"));

  form->set_active_control(form->button);
  mouse_click(form->edit2, QPoint(4, 13));
  ASSERT_TRUE(form->edit2->hasFocus());
  EXPECT_FALSE(form->edit2->hasSelectedText());

  // No filter and no length limit of its own.
  const QString long_text(40000, QLatin1Char('x'));
  form->edit2->setText(long_text + QStringLiteral("日本"));
  EXPECT_EQ(form->edit2->text().size(), 40002);
}

// ---- the radio group ------------------------------------------------------------------

class RadioGroupTest : public FormTest {
 protected:
  platform::RadioItem* item(int i) { return form->group->item(i); }
};

TEST_F(RadioGroupTest, ItemsSitSideBySideInTwoColumns) {
  // Item 1 starts at 95 = 8 + 87, exactly where item 0 ends, on the same row.
  EXPECT_EQ(item(0)->geometry(), QRect(8, 20, 87, 21));
  EXPECT_EQ(item(1)->geometry(), QRect(95, 20, 87, 21));
}

TEST_F(RadioGroupTest, AClickRaisesTheEventOnlyWhenTheSelectionChanges) {
  int index_seen = -2;
  bool other_still_checked = true;
  // The handler samples item_index and item 0's check mark, showing it runs only after the new
  // item is selected and the old one cleared.
  form->group->on_click = [&] {
    index_seen = form->group->item_index();
    other_still_checked = item(0)->isChecked();
    form->group_clicks.push_back(index_seen);
  };
  mouse_click(item(0), QPoint(40, 10));  // the selected one
  EXPECT_TRUE(form->group_clicks.empty());
  mouse_click(item(1), QPoint(60, 10));  // its text
  EXPECT_EQ(form->group_clicks, std::vector<int>{1});
  EXPECT_EQ(index_seen, 1);
  EXPECT_FALSE(other_still_checked);
  EXPECT_TRUE(item(1)->isChecked());
  mouse_click(item(0), QPoint(6, 10));  // its mark
  EXPECT_EQ(form->group_clicks, (std::vector<int>{1, 0}));

  // Neither Space on the selected item nor a selection made by program raises the event, though
  // set_item_index still moves the check mark.
  key(form, Qt::Key_Space);  // on the selected item
  form->group->set_item_index(1);
  EXPECT_EQ(form->group_clicks.size(), 2u);
  EXPECT_TRUE(item(1)->isChecked());
  EXPECT_FALSE(item(0)->isChecked());
}

TEST_F(RadioGroupTest, AnyArrowOnTheSelectedItemSelectsTheOtherOnce) {
  form->set_active_control(form->edit2);
  key(form, Qt::Key_Tab);
  ASSERT_TRUE(item(0)->hasFocus());
  ASSERT_TRUE(form->group_clicks.empty());
  const Qt::Key arrows[] = {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down};
  // Each arrow, whatever its direction, flips the selection to the other item once: 1, 0, 1, 0.
  for (Qt::Key k : arrows) key(form, k);
  EXPECT_EQ(form->group_clicks, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_TRUE(item(0)->hasFocus());
}

TEST_F(RadioGroupTest, AHandlerThatMovesTheFocusAwayRunsOnceAndTheFocusEndsThere) {
  // The handler moves the focus to the spin edit from within the click; the event still runs once
  // and the focus does not return to the group.
  form->group->on_click = [&] {
    form->group_clicks.push_back(form->group->item_index());
    form->set_active_control(form->spin);
  };
  form->set_active_control(item(0));
  key(form, Qt::Key_Down);
  EXPECT_EQ(form->group_clicks, std::vector<int>{1});
  EXPECT_TRUE(form->spin->hasFocus());
  EXPECT_EQ(form->spin->editor()->selectedText(), QStringLiteral("150"));
  // The focus widget is the spin's inner editor, which holds the selected "150", not the spin
  // itself.
  EXPECT_EQ(QApplication::focusWidget(), form->spin->editor());
}

TEST_F(RadioGroupTest, AFailingHandlerLeavesTheNewSelectionAndTheFocus) {
  // Left from item 0 selects item 1 before the handler throws; the error is reported, and neither
  // the selection nor the focus is rolled back.
  form->group->on_click = [] { throw std::runtime_error("boom"); };
  form->set_active_control(item(0));
  key(form, Qt::Key_Left);
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].text, QStringLiteral("boom."));
  EXPECT_EQ(form->group->item_index(), 1);
  EXPECT_TRUE(item(1)->hasFocus());
}

}  // namespace
}  // namespace platform_test
