// SPDX-License-Identifier: MIT
#include "app/display_check.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace baldwin {
namespace {

QtMessageHandler previous_handler = nullptr;
QByteArray held_messages;

[[noreturn]] void exit_without_display(const std::string& why) {
  std::fprintf(stderr,
               "baldwin: %s. It needs a graphical desktop (X11, or Wayland with XWayland); "
               "to run it without one, on a virtual screen: xvfb-run baldwin\n",
               why.c_str());
  std::fflush(stderr);
  std::_Exit(kExitNoDisplay);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Qt reports a platform that cannot start as a fatal message and then aborts.
void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string display = environment("DISPLAY");
    exit_without_display(display.empty() ? "the window system could not be started"
                                         : "cannot open the display " + display);
  }
  held_messages += qFormatLogMessage(type, context, text).toLocal8Bit() + '\n';
}

}  // namespace

void begin_display_check() {
  const std::string platform = environment("QT_QPA_PLATFORM");
  if ((platform.empty() || platform == "xcb") && environment("DISPLAY").empty()) {
    exit_without_display("no display (DISPLAY is not set)");
  }
  held_messages.clear();
  previous_handler = qInstallMessageHandler(hold_message);
}

void end_display_check() {
  qInstallMessageHandler(previous_handler);
  std::fputs(held_messages.constData(), stderr);
  held_messages.clear();
}

}  // namespace baldwin
