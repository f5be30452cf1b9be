// SPDX-License-Identifier: MIT
#pragma once
// While recording, SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, a logout) close the window
// instead of ending the process at once, so the running trial still gets its row and the
// summary is printed. The handler only writes the signal's number to a pipe; the GUI
// thread reads it.
#include <QObject>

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

  // The first signal that arrived, 0 if none. Later ones change nothing: a logout sends
  // SIGTERM and SIGHUP close together, and the second must not cut the first one's work.
  int received() const { return received_; }

  // Ends the process the way the signal would have, so that the parent (a shell running
  // a script) sees that it was stopped by it.
  [[noreturn]] static void reraise(int signal);

 private:
  void read_pipe();

  int read_end_ = -1;
  int received_ = 0;
};

}  // namespace baldwin
