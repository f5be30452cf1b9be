#include "platform/qt/error_box.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {
ErrorSink& sink() {
  static ErrorSink s;
  return s;
}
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
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, previous);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (previous) previous->activateWindow();
}

}  // namespace platform
