// SPDX-License-Identifier: MIT
// The right-click menu of the edit boxes and the spin edit speaks Japanese like every
// other text of the window.
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>

#include "support/window_fixture.h"

namespace window_test {
namespace {

using namespace test_support;

// The texts of the menu a right click at the middle of `control` opens, closed again.
QStringList context_menu_texts(QWidget* control) {
  const QPoint at = control->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
  QApplication::sendEvent(control, &event);
  QStringList texts;
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  menu->close();
  QApplication::processEvents();
  return texts;
}

TEST_F(WindowTest, TheContextMenusOfTheTextFieldsAreJapanese) {
  open();
  const QStringList japanese = {
      "元に戻す(&U)\tCtrl+Z", "やり直す(&R)\tCtrl+Y", "切り取り(&T)\tCtrl+X", "コピー(&C)\tCtrl+C",
      "貼り付け(&P)\tCtrl+V", "削除",                 "すべてを選択\tCtrl+A",
  };
  for (QWidget* control : {static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->Edit3),
                           static_cast<QWidget*>(form->SpinEdit1->editor())}) {
    EXPECT_EQ(context_menu_texts(control), japanese) << control->objectName().toStdString();
  }
}

}  // namespace
}  // namespace window_test
