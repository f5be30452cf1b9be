// SPDX-License-Identifier: MIT
#include "app/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>

namespace baldwin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Those not ignored at the start: a held signal would not be ignored any more.
sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler != SIG_IGN) sigaddset(&set, signal);
  }
  return set;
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

void TerminationSignals::hold() {
  const sigset_t set = termination_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals() {
  hold();
  const sigset_t set = termination_set();
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("signalfd failed");
  auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { read_signals(); });
}

TerminationSignals::~TerminationSignals() {
  close(fd_);
  const sigset_t set = termination_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int TerminationSignals::exec() {
  if (received() != 0) return 0;
  in_loop_ = true;
  const int status = QApplication::exec();
  in_loop_ = false;
  return status;
}

int TerminationSignals::received() {
  read_signals();
  return received_;
}

void TerminationSignals::read_signals() {
  signalfd_siginfo info{};
  bool any = false;
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (received_ == 0) {
      received_ = static_cast<int>(info.ssi_signo);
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
  raise(signal);  // held: it waits until released
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::_Exit(128 + signal);
}

}  // namespace baldwin
