# SPDX-License-Identifier: MIT
# The platform controls, driven on the offscreen platform. The program has its own main
# (the application object must exist before any widget); its cases run as platform.*.
baldwin_test(platform_controls_test OWN_MAIN QT
  SOURCES platform_test_main.cpp platform_spin_edit_test.cpp platform_form_test.cpp
          platform_error_box_test.cpp platform_image_label_test.cpp
  LIBS baldwin_platform_qt baldwin_stimulus Qt6::Test
  TEST_PREFIX "platform."
  ENVIRONMENT QT_QPA_PLATFORM=)  # the program's own choice: offscreen
