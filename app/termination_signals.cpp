// SPDX-License-Identifier: MIT
#include "app/termination_signals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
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
  sigemptyset(&action.sa_mask);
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

void TerminationSignals::read_pipe() {
  char numbers[16];
  const ssize_t n = read(read_end_, numbers, sizeof numbers);
  if (n <= 0 || received_ != 0) return;
  received_ = numbers[0];
  // The ordinary close; exit() as well, because it also ends the loop of an open error
  // box and works while the window is still being created.
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

void TerminationSignals::reraise(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace baldwin
