// SPDX-License-Identifier: MIT
#pragma once
// While recording, SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, a logout) end the program
// in order instead of at once, so the running trial still gets its row and the summary
// is printed. A logout may leave nobody at the screen: from the first signal on no box
// waits for an answer. The handler only writes the signal's number to a pipe; the GUI
// thread reads it.
#include <QObject>

class QEvent;

namespace baldwin {

class TerminationSignals : public QObject {
 public:
  // Needs the QApplication. A signal the program was started with ignored (nohup) stays
  // ignored.
  TerminationSignals();
  // The signals' default actions again.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The application's event loop, until the window closes or a signal comes; none at
  // all when a signal came while the window was being created. Returns its status.
  int exec();

  // The first signal that arrived, 0 if none: the program ends by it. Each signal, the
  // first and any later one, closes every box, menu and window that is open without an
  // answer, and a box opened from then on closes at once; none makes the end wait.
  // Also takes the signals that came while no event loop ran.
  int received();

  // Ends the process at once, its output flushed: by the signal (so that the parent, a
  // shell running a script, sees that it was stopped by it) or, for rows left
  // unwritten, with that status.
  [[noreturn]] static void end_process(int signal, int status);

 private:
  void read_pipe();
  bool eventFilter(QObject* watched, QEvent* event) override;

  int read_end_ = -1;
  int received_ = 0;
  bool in_loop_ = false;
};

}  // namespace baldwin
