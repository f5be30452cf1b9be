// The program: one window, opened with both stimuli drawn, until it is closed.
#include <QApplication>

#include <iostream>
#include <memory>

#include "app/app_setup.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/main_window.h"
#include "app/recording.h"

int main(int argc, char** argv) {
  const baldwin::CommandLine command = baldwin::parse_command_line(argc, argv);
  if (const std::optional<int> status = baldwin::answer_without_window(command, std::cout, std::cerr)) {
    return *status;
  }
  std::unique_ptr<baldwin::Recording> recording;
  if (command.options.log_path) {
    recording = baldwin::Recording::open(command.options, std::cerr);
    if (!recording) return 2;
  }

  baldwin::prepare_platform_environment();
  // Qt's own options never reach the application: the command line is ours alone.
  int no_arguments = 1;
  baldwin::begin_display_check();
  QApplication app(no_arguments, argv);
  baldwin::end_display_check();
  baldwin::set_up_application(app);

  TForm1 Form1;
  if (recording) recording->attach(Form1);
  start_up(Form1);
  const int status = app.exec();
  return recording ? recording->finish(Form1, std::cout, std::cerr) : status;
}
