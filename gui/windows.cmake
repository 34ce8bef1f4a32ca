# The control panel on Windows: the native file-open dialog has a test of its
# own. Included from gui/CMakeLists.txt after the targets exist.
if(TARGET gui_panel_test)
  add_executable(gui_file_dialog_windows_test file_dialog_windows_test.cpp)
  target_link_libraries(gui_file_dialog_windows_test
    PRIVATE varnholt_gui_panel varnholt_platform GTest::gtest GTest::gtest_main)
  gtest_discover_tests(gui_file_dialog_windows_test DISCOVERY_TIMEOUT 60)
endif()
