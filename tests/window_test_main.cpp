// SPDX-License-Identifier: MIT
// The window tests share one application object on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_setup.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  baldwin::prepare_platform_environment();
  QApplication app(argc, argv);
  baldwin::set_up_application(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
