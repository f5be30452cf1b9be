// SPDX-License-Identifier: MIT
#pragma once
// A titled frame of radio items. on_click runs (through the dispatch boundary) exactly
// when the user makes an unselected item the selected one: a click on it, or the focus
// arriving on it (any arrow key on the selected item moves the focus to the other one).
// Only the selected item is a tab stop.
#include <functional>
#include <vector>

#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace platform {

class RadioGroup;

class RadioItem : public QRadioButton {
  Q_OBJECT
 public:
  RadioItem(const QString& text, RadioGroup* group, int index);
  int index() const { return index_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void nextCheckState() override;
  bool hitButton(const QPoint& pos) const override;

 private:
  RadioGroup* group_;
  int index_;
};

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

  int count() const { return static_cast<int>(items_.size()); }
  RadioItem* item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

  // -1 when none is selected. Setting it raises no event.
  int item_index() const { return index_; }
  void set_item_index(int index);

  void set_item_geometry(int index, const QRect& rect);

  std::function<void()> on_click;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The frame line runs through the middle of the title, which sits at the top left.
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class RadioItem;
  // The user selects an item: the event runs if it was not selected already.
  void select_by_user(int index);

  std::vector<RadioItem*> items_;
  int index_ = -1;
};

}  // namespace platform
