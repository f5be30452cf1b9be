// SPDX-License-Identifier: MIT
#pragma once
// What the program sets up around its window: the platform choice made before the
// application object exists, the application title, the icon and the window font.
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;

namespace baldwin {

// Must run before the QApplication exists: Qt's own scaling off, including scale
// factors from the environment, so that one bitmap pixel is one screen pixel, and X11
// under a Wayland session, which would ignore that.
void prepare_platform_environment();

// The application title made from the program file's path: the name after the last
// '/' or '\', cut at its first '.', first character kept, the rest lower case.
QString application_title(const QString& program_path);

QIcon program_icon();

// The window font at a height in pixels (em): the family the layout names, drawn on
// this platform by its substitute.
QFont window_font(int pixel_height);

// Qt's Japanese texts, title, icon, UTF-8 for the texts that go to the window system in
// any locale, and the C library's numbers back to the C locale.
void set_up_application(QApplication& app);

}  // namespace baldwin
