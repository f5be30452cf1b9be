// The program: one window, opened with both stimuli drawn, until it is closed.
#include <QApplication>

#include "app/app_setup.h"
#include "app/display_check.h"
#include "app/main_window.h"

int main(int, char** argv) {
  baldwin::prepare_platform_environment();
  // The program takes no command line: not even Qt's own options reach the application.
  int no_arguments = 1;
  baldwin::begin_display_check();
  QApplication app(no_arguments, argv);
  baldwin::end_display_check();
  baldwin::set_up_application(app);

  TForm1 Form1;
  start_up(Form1);
  return app.exec();
}
