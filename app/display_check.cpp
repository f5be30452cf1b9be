// SPDX-License-Identifier: MIT
#include "app/display_check.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace baldwin {
namespace {

QtMessageHandler previous_handler = nullptr;
QByteArray held_messages;
// Qt's X11 plugin loaded but found no X server at DISPLAY.
bool display_unreachable = false;
QString last_platform_message;

[[noreturn]] void exit_without_display(const std::string& why) {
  std::fprintf(stderr,
               "baldwin: %s. It needs a graphical desktop (X11, or Wayland with XWayland); "
               "to run it without one, on a virtual screen: xvfb-run baldwin\n",
               why.c_str());
  std::fflush(stderr);
  std::_Exit(kExitNoDisplay);
}

// Any other failure is Qt's to explain (a plugin that is missing or cannot load, a
// library it needs): its messages as it would have printed them, then ours with its
// reason, the last word of its platform layer before it gave up.
[[noreturn]] void exit_platform_failed(const QByteArray& fatal, const QString& reason) {
  std::fputs(held_messages.constData(), stderr);
  std::fprintf(stderr, "%s\nbaldwin: the window system could not be started: %s\n", fatal.constData(),
               reason.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(kExitNoDisplay);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Qt reports a platform that cannot start as a fatal message and then aborts.
void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool platform_layer = context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
  if (platform_layer) last_platform_message = text;
  if (qstrcmp(context.category, "qt.qpa.xcb") == 0 && text.startsWith(u"could not connect to display")) {
    display_unreachable = true;
  }
  const QByteArray formatted = qFormatLogMessage(type, context, text).toLocal8Bit().trimmed();
  if (type == QtFatalMsg) {
    if (display_unreachable) exit_without_display("cannot open the display " + environment("DISPLAY"));
    exit_platform_failed(formatted, last_platform_message.isEmpty() ? text.simplified() : last_platform_message);
  }
  held_messages += formatted + '\n';
}

}  // namespace

void begin_display_check() {
  const std::string platform = environment("QT_QPA_PLATFORM");
  if ((platform.empty() || platform == "xcb") && environment("DISPLAY").empty()) {
    exit_without_display("no display (DISPLAY is not set)");
  }
  held_messages.clear();
  display_unreachable = false;
  last_platform_message.clear();
  previous_handler = qInstallMessageHandler(hold_message);
}

void end_display_check() {
  qInstallMessageHandler(previous_handler);
  std::fputs(held_messages.constData(), stderr);
  held_messages.clear();
}

}  // namespace baldwin
