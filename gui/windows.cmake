# The control panel on Windows: the native file-open dialog converts its
# chosen path through the platform's UTF-16 seam, and has a test of its own.
# Included from gui/CMakeLists.txt after the targets exist.
target_link_libraries(varnholt_gui_panel PRIVATE varnholt_platform)

if(TARGET gui_panel_test)
  add_executable(gui_file_dialog_windows_test file_dialog_windows_test.cpp)
  target_link_libraries(gui_file_dialog_windows_test PRIVATE varnholt_gui_panel GTest::gtest GTest::gtest_main)
  gtest_discover_tests(gui_file_dialog_windows_test DISCOVERY_TIMEOUT 60)
endif()
