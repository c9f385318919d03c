# Syntax highlighting: the highlighter and the grammars against
# highlight.js 11 (node with the npm package pinned in highlight_js/, installed into the build
# tree by the test itself).
ks_add_gtest(scrivane_highlight_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/highlight/syntax_highlighter_test.cpp
  LIBS scrivane)
ks_add_gtest(scrivane_highlight_reference_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/highlight/reference_test.cpp
  LIBS scrivane)
target_compile_definitions(scrivane_highlight_reference_tests PRIVATE
  KS_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
  KS_HLJS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/highlight_js"
  KS_HLJS_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}/highlight_js")
ks_add_gtest(scrivane_highlight_picture_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/highlight/picture_test.cpp
  LIBS scrivane platform_toolkit_testing)
add_dependencies(scrivane_highlight_picture_tests native_hostlink)
target_compile_definitions(scrivane_highlight_picture_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
