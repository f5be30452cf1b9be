// The program: one window, opened with both stimuli drawn, until it is closed.
#include <QApplication>

#include "app/app_setup.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  baldwin::prepare_platform_environment();
  QApplication app(argc, argv);
  baldwin::set_up_application(app);

  TForm1 Form1;
  start_up(Form1);
  return app.exec();
}
