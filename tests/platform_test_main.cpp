// SPDX-License-Identifier: MIT
// GUI tests need the application object before any widget exists.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // One 1280 x 1024 screen, the size of the real-window tests' display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" BALDWIN_TEST_DATA_DIR "/screen_1280x1024.json");
  }
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Baldwin"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
