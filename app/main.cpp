// SPDX-License-Identifier: MIT
// The program: one window, opened with both stimuli drawn, until it is closed.
#include <QApplication>
#include <QRect>
#include <QScreen>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "app/app_setup.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/lost_display.h"
#include "app/main_window.h"
#include "app/physical_screen.h"
#include "app/plan_run.h"
#include "app/recording.h"
#include "app/screen_fit.h"
#include "app/termination_signals.h"
#include "stimulus/trial_random.h"

namespace {

// The window keeps its designed size; where its screen is too small for it, one line says so.
void note_if_off_screen(const QWidget& window, std::ostream& err) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect frame = window.frameGeometry();
  const QRect free = screen->availableGeometry();
  const std::string note = baldwin::screen_too_small_note(
      {frame.x(), frame.y(), frame.width(), frame.height()}, {free.x(), free.y(), free.width(), free.height()},
      static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
  if (!note.empty()) err << note << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const baldwin::CommandLine command = baldwin::parse_command_line(argc, argv);
  if (const std::optional<int> status = baldwin::answer_without_window(command, std::cout, std::cerr)) {
    return *status;
  }
  // A plan that cannot run, or a run that cannot be resumed, is refused before a window
  // or the record is touched.
  std::optional<baldwin::PlanRun> plan_run;
  if (command.options.plan_path) {
    plan_run = baldwin::prepare_plan_run(command.options, stimulus::seed_from_clock(), std::cerr);
    if (!plan_run) return 2;
  }
  baldwin::prepare_platform_environment();
  int status = 0;
  {
    // Qt's own options never reach the application: the command line is ours alone.
    int no_arguments = 1;
    // Before Qt starts its threads, which would otherwise take them.
    if (command.options.log_path) baldwin::TerminationSignals::hold();
    baldwin::begin_display_check();
    QApplication app(no_arguments, argv);
    baldwin::end_display_check();
    // Only once a window can be shown: a run that cannot start leaves no new file behind.
    std::unique_ptr<baldwin::Recording> recording;
    if (command.options.log_path) {
      recording = baldwin::Recording::open(command.options, std::cerr, fileio::system_file_io(), std::move(plan_run));
      if (!recording) return 2;
    }
    baldwin::set_up_application(app);

    TForm1 Form1;
    // Without --log the signals keep their default action, and a lost display ends the
    // program as Qt ends it.
    std::optional<baldwin::TerminationSignals> stop_signals;
    std::optional<baldwin::LostDisplay> lost_display;
    if (recording) {
      recording->attach(Form1);
      stop_signals.emplace();
      lost_display.emplace([&] {
        const int finished = recording->finish(Form1, std::cout, std::cerr, [] { return true; });
        return finished != 0 ? finished : baldwin::kExitNoDisplay;
      });
    }
    start_up(Form1);
    note_if_off_screen(Form1, std::cerr);
    if (!recording) return app.exec();
    // The screen the window opened on.
    recording->measure_screen(baldwin::physical_screen(Form1, command.options, std::cerr));
    stop_signals->exec();
    status = recording->finish(Form1, std::cout, std::cerr, [&] { return stop_signals->received() != 0; });
    // Ended by a signal, the program goes at once, with no more work for the display
    // (which a logout may be taking away); unwritten rows say more than the signal.
    if (const int signal = stop_signals->received()) baldwin::TerminationSignals::end_process(signal, status);
  }
  return status;
}
