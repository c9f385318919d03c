# The editor's view: line layout, the code field's render object and the view's groups of the
# controller (navigation, folding).
ks_add_gtest(scrivane_line_layout_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/line_layout_test.cpp LIBS scrivane)
ks_add_gtest(scrivane_view_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/code_area/editor_view_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/controller/navigation_test.cpp
  LIBS scrivane platform_toolkit_testing)
add_dependencies(scrivane_view_tests native_hostlink)
target_compile_definitions(scrivane_view_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
