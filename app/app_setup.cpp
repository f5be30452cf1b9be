// SPDX-License-Identifier: MIT
#include "app/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>

namespace {
#include "resources/baldwin_icon.xpm"
}  // namespace

namespace baldwin {

void prepare_platform_environment() {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // These would still scale every pixel, and a desktop session may set them (KDE on
  // X11 sets the per-screen factors); only the screen resolution may adapt the layout.
  unsetenv("QT_SCALE_FACTOR");
  unsetenv("QT_SCREEN_SCALE_FACTORS");
  const char* forced = std::getenv("QT_QPA_PLATFORM");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((forced == nullptr || *forced == '\0') && wayland != nullptr && *wayland != '\0') {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
}

QString application_title(const QString& program_path) {
  const qsizetype slash = std::max(program_path.lastIndexOf(u'/'), program_path.lastIndexOf(u'\\'));
  QString name = program_path.mid(slash + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // A first character outside the BMP is two code units; keep both as they are.
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QIcon program_icon() { return QIcon(QPixmap(baldwin_icon_xpm)); }

QFont window_font(int pixel_height) {
  static const QString family = [] {
    const QString named = QStringLiteral("ＭＳ Ｐゴシック");
    QFont::insertSubstitution(named, QStringLiteral("Ume P Gothic"));
    return named;
  }();
  QFont font(family);
  font.setPixelSize(pixel_height);
  return font;
}

void set_up_application(QApplication& app) {
  // Qt hands its texts over as UTF-8 whatever the locale, but Xlib encodes the window's
  // title (WM_NAME, which window managers and tools read) by the C library's character
  // type: under the C or POSIX locale it labels those bytes as Latin-1. Only the
  // character type changes; C.UTF-8 is built into glibc.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Creating the application applied the desktop's locale to the C library, numbers
  // included (a decimal comma in de_DE, fr_FR, ...). The record and the summary format
  // their numbers without the locale; this keeps any other C formatting in the process
  // as it is everywhere, as Qt's documentation recommends on Unix.
  std::setlocale(LC_NUMERIC, "C");
  // Qt's own texts (the edit boxes' context menu) in Japanese like every other text,
  // whatever the desktop's language. Without the translation they stay English.
  auto* qt_texts = new QTranslator(&app);
  if (qt_texts->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt_texts);
  }
  app.setApplicationName(application_title(QCoreApplication::applicationFilePath()));
  app.setWindowIcon(program_icon());
}

}  // namespace baldwin
