// SPDX-License-Identifier: MIT
#include "platform/qt/radio_group.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "platform/qt/dispatch.h"
#include "platform/qt/form.h"

namespace platform {

namespace {
bool is_arrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
// Right and Down move forward; Left and Up move back.
bool forward_arrow(int key) { return key == Qt::Key_Right || key == Qt::Key_Down; }
bool ctrl_or_alt(const QKeyEvent* event) {
  // Meta counts as a modifier too; a key with any of these is left to the base class.
  return (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}
}  // namespace

RadioItem::RadioItem(const QString& text, RadioGroup* group, int index)
    : QRadioButton(text, group), group_(group), index_(index) {
  // The group keeps the items exclusive in set_item_index, not Qt's auto-exclusive logic.
  setAutoExclusive(false);
  setCheckable(true);
  // Unselected items take the focus only by a click. set_item_index gives StrongFocus to the
  // selected item alone, so that item is the group's only tab stop.
  setFocusPolicy(Qt::ClickFocus);
  // A click only asks the group for this item, because nextCheckState does nothing; select_by_user
  // ignores the item that is already selected.
  connect(this, &QAbstractButton::clicked, this, [this] { group_->select_by_user(index_); });
}

// The group decides what is checked; a click only asks for the item.
void RadioItem::nextCheckState() {}

// The whole item, mark and text, answers the mouse.
bool RadioItem::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void RadioItem::focusInEvent(QFocusEvent* event) {
  QRadioButton::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  // The focus arriving from the keyboard or the program selects the item; a mouse
  // press selects only on release, and a return to the window changes nothing.
  if (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason ||
      reason == Qt::PopupFocusReason)
    return;
  // Focus arriving by Tab, or from a neighbour item's arrow key, selects this item and raises
  // on_click.
  group_->select_by_user(index_);
}

void RadioItem::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (is_arrow(key) && !ctrl_or_alt(event)) {
    event->accept();
    const int n = group_->count();
    // A single item keeps the focus, but the arrow is still consumed.
    if (n > 1) {
      // The neighbour wraps around: adding n - 1 steps back without going negative. With 3 items,
      // Left on index 0 gives (0 + 2) % 3 = 2.
      const int next = (index_ + (forward_arrow(key) ? 1 : n - 1)) % n;
      // OtherFocusReason is neither a mouse reason nor a return reason, so the new item's
      // focusInEvent selects it.
      group_->item(next)->setFocus(Qt::OtherFocusReason);
    }
    return;
  }
  // Without a Form, plain C goes to the base class.
  if (key == Qt::Key_C && !ctrl_or_alt(event)) {
    if (Form* form = form_of(this)) {
      event->accept();
      form->click_close_button();
      return;
    }
  }
  QRadioButton::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------
RadioGroup::RadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent) {
  // The frame is reachable by the arrow keys of the buttons beside it, never by a click.
  setFocusPolicy(Qt::TabFocus);
  // Each item is a child of the frame and knows its index; its position is set later through
  // set_item_geometry.
  for (int i = 0; i < items.size(); ++i) items_.push_back(new RadioItem(items[i], this, i));
}

void RadioGroup::set_item_index(int index) {
  // Any index out of range, -1 included, clears the selection: no item is checked and none is a
  // tab stop.
  if (index < 0 || index >= count()) index = -1;
  index_ = index;
  for (RadioItem* item : items_) {
    const bool selected = item->index() == index;
    item->setChecked(selected);
    item->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void RadioGroup::select_by_user(int index) {
  // The same index or one out of range does nothing, so reselecting the current item raises no
  // event.
  if (index == index_ || index < 0 || index >= count()) return;
  set_item_index(index);
  // A copy, because the handler may replace on_click while it runs.
  const std::function<void()> handler = on_click;
  run_guarded(handler);
}

void RadioGroup::set_item_geometry(int index, const QRect& rect) {
  item(index)->setGeometry(rect);
}

void RadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics metrics(font());
  // The frame's top edge sits at half the font height, so the line passes through the middle of
  // the title; a 16-pixel font puts it at y = 8.
  const int line = metrics.height() / 2;
  // Etched frame: a shadow line with a light line inside it.
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(QRect(0, line, width() - 2, height() - line - 2));
  p.setPen(palette().color(QPalette::Light));
  // The light outline is offset one pixel down and right from the shadow outline; the widths of
  // width() - 2 leave room for that offset.
  p.drawRect(QRect(1, line + 1, width() - 2, height() - line - 2));
  const QString caption = title();
  // With no title, the line has no gap and the frame shows no focus mark.
  if (caption.isEmpty()) return;
  const QRect text_rect(8, 0, metrics.horizontalAdvance(caption), metrics.height());
  // The title starts 8 pixels in; filling its rectangle with the window colour erases the frame
  // line behind the text.
  p.fillRect(text_rect, palette().color(QPalette::Window));
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(text_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus rectangle hugs the title, widened by one pixel on each side.
    focus.rect = text_rect.adjusted(-1, 0, 1, 0);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void RadioGroup::keyPressEvent(QKeyEvent* event) {
  // This acts only while the frame itself holds the focus.
  if (is_arrow(event->key()) && !ctrl_or_alt(event) && hasFocus()) {
    if (Form* form = form_of(this)) {
      event->accept();
      // The arrow moves along the form's control order, as a push button's arrows do.
      form->focus_adjacent_control(this, forward_arrow(event->key()));
      return;
    }
  }
  QGroupBox::keyPressEvent(event);
}

}  // namespace platform
