// The program: one window, opened with both stimuli drawn, until it is closed.
#include <QApplication>

#include "app/app_setup.h"
#include "app/main_window.h"
#include "platform/qt/dispatch.h"

int main(int argc, char** argv) {
  baldwin::prepare_platform_environment();
  QApplication app(argc, argv);
  baldwin::set_up_application(app);

  TForm1 Form1;
  // An error box during creation must not end the program when it closes: no window
  // of ours is on screen yet.
  app.setQuitOnLastWindowClosed(false);
  platform::run_guarded([&Form1] { Form1.FormCreate(&Form1); });
  app.setQuitOnLastWindowClosed(true);
  Form1.show();
  return app.exec();
}
