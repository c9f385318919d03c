# The editor controller: documents, the core, the edit pipeline, editing commands, completion
# and snippets, over the real native library.
ks_add_gtest(scrivane_controller_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/controller/completion_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/controller/controller_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/controller/document_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/controller/edit_pipeline_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/controller/editing_test.cpp
  LIBS scrivane)
add_dependencies(scrivane_controller_tests native_hostlink)
target_compile_definitions(scrivane_controller_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
