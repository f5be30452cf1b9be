// SPDX-License-Identifier: MIT
#pragma once
// While recording, SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, a logout) end the program
// in order instead of at once, so the running trial still gets its row and the summary
// is printed. A logout may leave nobody at the screen: from the first signal on no box
// waits for an answer. The signals are held (blocked) in every thread and read in the
// GUI thread's event loop, one after the other: the first one read is the first that
// came (of two that came at once, the lower number).
#include <QObject>

class QEvent;

namespace baldwin {

class TerminationSignals : public QObject {
 public:
  // Holds the signals in this thread and in every thread started from now on; call it
  // before the QApplication starts its threads, which would otherwise take them. A
  // signal the program was started with ignored (nohup) stays ignored.
  static void hold();

  // Needs the QApplication; holds the signals in this thread if hold() was not called.
  TerminationSignals();
  // Releases them in this thread; one that came meanwhile then takes its default action.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The application's event loop, until the window closes or a signal comes; none at
  // all when a signal came while the window was being created. Returns its status.
  int exec();

  // The first signal that came, 0 if none: the program ends by it. Each signal, the
  // first and any later one, closes every box, menu and window that is open without an
  // answer, and a box opened from then on closes at once; none makes the end wait.
  // Also takes the signals that came while no event loop ran.
  int received();

  // Ends the process at once, its output flushed: by the signal (so that the parent, a
  // shell running a script, sees that it was stopped by it) or, for rows left
  // unwritten, with that status.
  [[noreturn]] static void end_process(int signal, int status);

 private:
  void read_signals();
  bool eventFilter(QObject* watched, QEvent* event) override;

  int fd_ = -1;
  int received_ = 0;
  bool in_loop_ = false;
};

}  // namespace baldwin
