// SPDX-License-Identifier: MIT
#include "platform/qt/error_box.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringView>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {
ErrorSink& sink() {
  static ErrorSink s;
  return s;
}

// Beyond this many characters a label would lay out the whole text on the main thread
// before the box appears (seconds for a pasted page); such a text is shown in a view
// that lays out only what is in sight. Below it the box is the message box as it is.
constexpr qsizetype kLabelTextLimit = 2000;
// The view lays out whole blocks: short ones keep that to about what is in sight.
constexpr qsizetype kViewBlockLength = 1000;

// `text` with a line break after every kViewBlockLength characters or fewer: after a
// blank where one is near, never inside a surrogate pair.
QString in_view_blocks(const QString& text) {
  QString blocks;
  blocks.reserve(text.size() + text.size() / (kViewBlockLength / 2) + 1);
  qsizetype start = 0;
  while (text.size() - start > kViewBlockLength) {
    qsizetype end = start + kViewBlockLength;
    const qsizetype blank = QStringView(text).mid(start, kViewBlockLength).lastIndexOf(u' ');
    if (blank >= kViewBlockLength / 2) {
      end = start + blank + 1;
    } else if (text.at(end).isLowSurrogate()) {
      --end;
    }
    blocks.append(QStringView(text).mid(start, end - start)).append(u'\n');
    start = end;
  }
  return blocks.append(QStringView(text).mid(start));
}

// The message box, kept within the free area of the screen that shows its window: a
// text too long for that wraps and scrolls instead of making the box larger than the
// screen. A box that fits is left exactly as the message box makes it.
class ErrorBox : public QMessageBox {
 public:
  ErrorBox(const QString& caption, const QString& text, QWidget* parent)
      : QMessageBox(QMessageBox::Critical, caption, text.size() > kLabelTextLimit ? QString() : text,
                    QMessageBox::Ok, parent) {
    if (text.size() > kLabelTextLimit) long_text_ = text;
  }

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
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    QSize size;
    QPlainTextEdit* view = nullptr;
    if (!long_text_.isEmpty()) {
      grid->removeWidget(label);
      label->hide();
      view = text_view(*label);
      grid->addWidget(view, row, column, rows, columns);
      // As wide as the message box makes a text too long for one line, as high as the screen.
      const int screen_width = shown_on->availableGeometry().width();
      const int wide = screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
      size = QSize(std::min(wide, free.width()), free.height());
    } else {
      // A run without a break (a long path) is cut off by a label of the box's width.
      const bool cut_off = label->minimumSizeHint().width() > label->width();
      if (width() <= free.width() && height() <= free.height() && !cut_off) return;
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
      size = QSize(std::min(width(), free.width()), std::min(height() + bar, free.height()));
    }
    scrolling_ = true;
    setFixedSize(size);
    QRect placed(QPoint(), size);
    placed.moveCenter(owner ? owner->frameGeometry().center() : free.center());
    placed.moveLeft(std::clamp(placed.left(), free.left(), free.right() + 1 - size.width()));
    placed.moveTop(std::clamp(placed.top(), free.top(), free.bottom() + 1 - size.height()));
    move(placed.topLeft() - QPoint(frame.left(), frame.top()));  // move() places the frame
    if (view != nullptr) {
      // Given at its final width, the text is laid out once, and only as far as it shows.
      layout()->activate();
      view->setPlainText(in_view_blocks(long_text_));
    }
  }

  // A read-only view for the long text, in the label's font and colour.
  QPlainTextEdit* text_view(const QLabel& label) {
    auto* view = new QPlainTextEdit(this);
    view->setReadOnly(true);
    view->setTextInteractionFlags(label.textInteractionFlags());
    view->setFocusPolicy(Qt::NoFocus);  // Enter and Space stay with OK
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setFont(label.font());
    QPalette colours = view->palette();
    colours.setColor(QPalette::Text, label.palette().color(QPalette::WindowText));
    view->setPalette(colours);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Wrapped, the text needs no sideways scrolling; the bar that scrolls it down is there
    // from the start, so that the text is not laid out again for a narrower width.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->document()->setDocumentMargin(0);
    // Otherwise the view lays out the text's last page too, to stop scrolling there.
    view->setCenterOnScroll(true);
    return view;
  }

  QString long_text_;  // empty while the label shows the text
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
  ErrorBox box(caption, text, previous);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (previous) previous->activateWindow();
}

}  // namespace platform
