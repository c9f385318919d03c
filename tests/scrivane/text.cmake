# The editor's text layer: offsets, word characters, text operations, the rope, undo history and
# clipboard channel, over the real native library.
ks_add_gtest(scrivane_text_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/clipboard_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/rope_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/text_offsets_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/undo_test.cpp
  LIBS scrivane)
add_dependencies(scrivane_text_tests native_hostlink)
target_compile_definitions(scrivane_text_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
