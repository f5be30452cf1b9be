// SPDX-License-Identifier: MIT
#include "app/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace baldwin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int write_end = -1;

void on_signal(int signal) {
  const int saved = errno;
  const char number = static_cast<char>(signal);
  // A full pipe already holds a signal; nothing more to say.
  [[maybe_unused]] const ssize_t written = write(write_end, &number, 1);
  errno = saved;
}

// Every box (the unsaved-rows box, an error box, a message, the file dialog) is left
// without an answer, every menu closed, then the window: whoever waited on them goes on,
// knowing that nobody answered.
void close_without_answers() {
  for (int i = 0; i < 16 && QApplication::activePopupWidget() != nullptr; ++i) {
    QApplication::activePopupWidget()->close();
  }
  QList<QPointer<QDialog>> boxes;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QDialog*>(window); box != nullptr && box->isVisible()) boxes.append(box);
  }
  for (const QPointer<QDialog>& box : boxes) {
    if (box) box->reject();
  }
  QApplication::closeAllWindows();
}

}  // namespace

TerminationSignals::TerminationSignals() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  read_end_ = ends[0];
  write_end = ends[1];
  auto* notifier = new QSocketNotifier(read_end_, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { read_pipe(); });

  struct sigaction action {};
  action.sa_handler = on_signal;
  // One handler at a time, so that the pipe has the signals in the order they came.
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

TerminationSignals::~TerminationSignals() {
  for (const int signal : kSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == on_signal) std::signal(signal, SIG_DFL);
  }
  close(write_end);
  write_end = -1;
  close(read_end_);
}

int TerminationSignals::exec() {
  if (received() != 0) return 0;
  in_loop_ = true;
  const int status = QApplication::exec();
  in_loop_ = false;
  return status;
}

int TerminationSignals::received() {
  read_pipe();
  return received_;
}

void TerminationSignals::read_pipe() {
  char numbers[16];
  ssize_t n = 0;
  bool any = false;
  while ((n = read(read_end_, numbers, sizeof numbers)) > 0) {
    if (received_ == 0) {
      received_ = numbers[0];
      QCoreApplication::instance()->installEventFilter(this);
    }
    any = true;
  }
  if (!any) return;
  close_without_answers();
  // Also ends the loop of any other box or menu. Only while the application's loop runs:
  // afterwards it would end every loop started later at once.
  if (in_loop_) QCoreApplication::exit(0);
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event) {
  // A box opened after a signal (by an event already on its way) closes at once.
  if (event->type() == QEvent::Show) {
    if (auto* box = qobject_cast<QDialog*>(watched); box != nullptr && box->isWindow()) {
      QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
    }
  }
  return false;
}

void TerminationSignals::end_process(int signal, int status) {
  std::fflush(nullptr);
  if (status != 0) std::_Exit(status);
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace baldwin
