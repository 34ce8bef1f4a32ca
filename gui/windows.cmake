# The control panel on Windows: the native file-open dialog in place of zenity,
# and Dear ImGui's backends from the cross-built imgui (laid out like Debian's
# libimgui-dev under its own prefix instead of /usr).
# Included from gui/CMakeLists.txt after the targets exist.

function(varnholt_windows_swap_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "REMOVE;ADD")
  get_target_property(sources ${target} SOURCES)
  foreach(removed IN LISTS ARG_REMOVE)
    list(FILTER sources EXCLUDE REGEX "(^|/)${removed}$")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${sources} ${ARG_ADD})
endfunction()

varnholt_windows_swap_sources(varnholt_gui_panel REMOVE file_dialog_zenity.cpp ADD file_dialog_windows.cpp)
target_link_libraries(varnholt_gui_panel PRIVATE varnholt_platform)

varnholt_windows_swap_sources(varnholt_gui_window
  REMOVE imgui_impl_glfw.cpp imgui_impl_opengl3.cpp
  ADD ${IMGUI_PREFIX}/share/doc/libimgui-dev/examples/backends/imgui_impl_glfw.cpp
      ${IMGUI_PREFIX}/share/doc/libimgui-dev/examples/backends/imgui_impl_opengl3.cpp)
set_source_files_properties(
  ${IMGUI_PREFIX}/share/doc/libimgui-dev/examples/backends/imgui_impl_glfw.cpp
  ${IMGUI_PREFIX}/share/doc/libimgui-dev/examples/backends/imgui_impl_opengl3.cpp
  PROPERTIES COMPILE_OPTIONS "-w")
get_target_property(window_includes varnholt_gui_window INCLUDE_DIRECTORIES)
list(TRANSFORM window_includes REPLACE "^/usr/include/imgui" "${IMGUI_INCLUDEDIR}")
set_property(TARGET varnholt_gui_window PROPERTY INCLUDE_DIRECTORIES ${window_includes})

if(TARGET gui_panel_test)
  varnholt_windows_swap_sources(gui_panel_test REMOVE file_dialog_zenity_test.cpp)
  add_executable(gui_file_dialog_windows_test file_dialog_windows_test.cpp)
  target_link_libraries(gui_file_dialog_windows_test PRIVATE varnholt_gui_panel GTest::gtest GTest::gtest_main)
  gtest_discover_tests(gui_file_dialog_windows_test DISCOVERY_TIMEOUT 60)
endif()
