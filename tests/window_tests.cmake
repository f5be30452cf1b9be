# SPDX-License-Identifier: MIT
# The experiment window, driven through its real event routing on the offscreen
# platform, and the real program under Xvfb.
baldwin_test(window_test OWN_MAIN QT
  SOURCES window_test_main.cpp window_adjustment_test.cpp window_keys_test.cpp
          window_failure_test.cpp window_layout_test.cpp window_focus_sign_test.cpp
          window_context_menu_test.cpp
  LIBS baldwin_app Qt6::Test)

# COST: the real-window tests mostly wait for the display, so ctest starts the longest
# first and runs the quick ones beside them.
add_test(NAME window_real_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/real_window_test.sh $<TARGET_FILE:baldwin>)
set_tests_properties(window_real_xvfb PROPERTIES COST 5)

add_test(NAME window_xwayland
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/xwayland_test.sh $<TARGET_FILE:baldwin>)

add_test(NAME window_scale_environment
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scale_environment_test.sh $<TARGET_FILE:baldwin>)

add_test(NAME window_no_display
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/no_display_test.sh $<TARGET_FILE:baldwin>)

# Saving the test stimulus through the window, each failure with what it leaves behind.
baldwin_test(window_save_test OWN_MAIN QT
  SOURCES window_test_main.cpp window_save_test.cpp
  LIBS baldwin_app Qt6::Test)

# Recording the trials through the window.
baldwin_test(window_record_test OWN_MAIN QT
  SOURCES window_test_main.cpp window_record_test.cpp
  LIBS baldwin_app Qt6::Test)

# A plan run through the window.
baldwin_test(window_plan_test OWN_MAIN QT
  SOURCES window_test_main.cpp window_plan_test.cpp
  LIBS baldwin_app Qt6::Test)

add_test(NAME plan_resume_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plan_resume_test.sh $<TARGET_FILE:baldwin>)
set_tests_properties(plan_resume_xvfb PROPERTIES COST 7)

add_test(NAME record_kill_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_kill_test.sh $<TARGET_FILE:baldwin>)
set_tests_properties(record_kill_xvfb PROPERTIES COST 7)

add_test(NAME record_signal_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_signal_test.sh $<TARGET_FILE:baldwin>)
set_tests_properties(record_signal_xvfb PROPERTIES COST 20)

# The title where no locale is set (a login without LANG): the C locale.
add_test(NAME window_title_c_locale
  COMMAND env -u LANG LC_ALL=C bash ${CMAKE_CURRENT_SOURCE_DIR}/window_title_test.sh $<TARGET_FILE:baldwin>)

add_test(NAME window_small_screen
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/small_screen_test.sh $<TARGET_FILE:baldwin>)

# The screen's size in the record: as the server reports it, as given, or none.
add_test(NAME record_screen_size_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_screen_size_test.sh $<TARGET_FILE:baldwin>)
set_tests_properties(record_screen_size_xvfb PROPERTIES COST 5)

# The real program under a locale that writes a decimal comma: the record, the summary
# and --resume as under any other.
add_test(NAME record_locale_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_locale_test.sh $<TARGET_FILE:baldwin>)
set_tests_properties(record_locale_xvfb PROPERTIES COST 5)

# Ended with nobody at the screen (signals, the X server gone) at five moments, one test
# each so that they run side by side.
set(shutdown_tests)
foreach(moment trial error_box unsaved_box file_dialog plan_complete)
  add_test(NAME record_shutdown_xvfb_${moment}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record_shutdown_test.sh $<TARGET_FILE:baldwin> ${moment})
  set_tests_properties(record_shutdown_xvfb_${moment} PROPERTIES COST 20)
  list(APPEND shutdown_tests record_shutdown_xvfb_${moment})
endforeach()

# The tests on a real display server, which timing could break: `ctest -L real_window`
# picks them, for scripts/stress-tests.sh. Each of their waits ends by itself (see
# xvfb_common.sh); ctest's timeout only stops a script that hangs, and is long, as a
# machine busy with other work makes a 25-second test take minutes.
set_tests_properties(window_real_xvfb window_xwayland window_scale_environment window_no_display
                     plan_resume_xvfb record_kill_xvfb record_signal_xvfb window_title_c_locale
                     window_small_screen record_locale_xvfb record_screen_size_xvfb ${shutdown_tests}
                     PROPERTIES LABELS real_window TIMEOUT 900)
