# The editor's view: line layout, the code field's render object and the view's groups of the
# controller (navigation, folding).
ks_add_gtest(scrivane_line_layout_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/line_layout_test.cpp LIBS scrivane)
ks_add_gtest(scrivane_view_tests APART
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/code_area/editor_view_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/controller/navigation_test.cpp
  LIBS scrivane platform_toolkit_testing)
add_dependencies(scrivane_view_tests native_hostlink)
target_compile_definitions(scrivane_view_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
# The code field's highlights, long lines and line layers (pictures and tables).
ks_add_gtest(scrivane_view_paint_tests APART
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/code_area/highlights_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/code_area/long_lines_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/code_area/line_layers_test.cpp
  LIBS scrivane platform_toolkit_testing)
add_dependencies(scrivane_view_paint_tests native_hostlink)
target_compile_definitions(scrivane_view_paint_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
# Folding, the gutter's fold icons and the indent guides.
ks_add_gtest(scrivane_folding_tests APART
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/code_area/folding_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/code_area/gutter_test.cpp
          ${PROJECT_SOURCE_DIR}/native/hostlink/rope.cpp
          ${PROJECT_SOURCE_DIR}/native/hostlink/rope_build.cpp
          ${PROJECT_SOURCE_DIR}/native/hostlink/rope_queries.cpp
  LIBS scrivane platform_toolkit_testing)
# The library's rope and fold rules built in for the reference folds; plain C++ without Qt's keywords.
set_source_files_properties(${PROJECT_SOURCE_DIR}/native/hostlink/rope.cpp ${PROJECT_SOURCE_DIR}/native/hostlink/rope_build.cpp
  ${PROJECT_SOURCE_DIR}/native/hostlink/rope_queries.cpp TARGET_DIRECTORY scrivane_folding_tests
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON)
add_dependencies(scrivane_folding_tests native_hostlink)
target_compile_definitions(scrivane_folding_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
