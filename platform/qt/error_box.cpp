// SPDX-License-Identifier: MIT
#include "platform/qt/error_box.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {
ErrorSink& sink() {
  static ErrorSink s;
  return s;
}

// The message box, kept within the free area of the screen that shows its window: a
// text too long for that wraps and scrolls instead of making the box larger than the
// screen. A box that fits is left exactly as the message box makes it.
class ErrorBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box for its text
    keep_within_screen();
  }
  bool event(QEvent* event) override {
    // The message box sizes itself again on every layout request, as if its text did not
    // scroll; once it scrolls, the box keeps the size it was given.
    if (event->type() == QEvent::LayoutRequest && scrolling_) return QDialog::event(event);
    return QMessageBox::event(event);
  }

 private:
  void keep_within_screen() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* shown_on = owner ? owner->screen() : screen();
    // Not yet mapped, the box knows no frame of its own; its window's frame is alike.
    const QWindow* framed = owner && owner->windowHandle() ? owner->windowHandle() : windowHandle();
    const QMargins frame = framed ? framed->frameMargins() : QMargins();
    const QRect free = shown_on->availableGeometry().marginsRemoved(frame);
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (label == nullptr || grid == nullptr) return;
    // A run without a break (a long path) is cut off by a label of the box's width.
    const bool cut_off = label->minimumSizeHint().width() > label->width();
    if (width() <= free.width() && height() <= free.height() && !cut_off) return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    label->setWordWrap(true);
    scroll->setWidget(label);
    grid->addWidget(scroll, row, column, rows, columns);

    // Room for the bar that scrolls a cut-off run into view.
    const int bar = cut_off ? scroll->horizontalScrollBar()->sizeHint().height() : 0;
    const QSize size(std::min(width(), free.width()), std::min(height() + bar, free.height()));
    scrolling_ = true;
    setFixedSize(size);
    QRect placed(QPoint(), size);
    placed.moveCenter(owner ? owner->frameGeometry().center() : free.center());
    placed.moveLeft(std::clamp(placed.left(), free.left(), free.right() + 1 - size.width()));
    placed.moveTop(std::clamp(placed.top(), free.top(), free.bottom() + 1 - size.height()));
    move(placed.topLeft() - QPoint(frame.left(), frame.top()));  // move() places the frame
  }

  bool scrolling_ = false;
};

}  // namespace

QString with_full_stop(const QString& message) {
  if (message.isEmpty() || message.back().unicode() <= 0x2E) return message;
  return message + QLatin1Char('.');
}

void set_error_sink(ErrorSink s) { sink() = std::move(s); }

void show_error(const QString& message) {
  // A control that holds the mouse (a held spin arrow) must not keep it past the box.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();

  const QString caption = QCoreApplication::applicationName();
  const QString text = with_full_stop(message);
  if (ErrorSink s = sink()) {
    s(caption, text);
    return;
  }

  QPointer<QWidget> previous = QApplication::activeWindow();
  ErrorBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, previous);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (previous) previous->activateWindow();
}

}  // namespace platform
