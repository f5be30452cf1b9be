# The platform controls, driven on the offscreen platform. The program has its own main
# (the application object must exist before any widget); its cases run as platform.*.
add_executable(platform_controls_test
  platform_test_main.cpp platform_spin_edit_test.cpp platform_form_test.cpp
  platform_error_box_test.cpp platform_image_label_test.cpp)
target_link_libraries(platform_controls_test PRIVATE baldwin_platform_qt Qt6::Test GTest::gtest)
gtest_discover_tests(platform_controls_test
  TEST_PREFIX "platform."
  DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0")
