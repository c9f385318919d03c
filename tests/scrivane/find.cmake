# Find and replace: find tracking through edits, background searches and replacing.
ks_add_gtest(scrivane_find_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/find/find_test.cpp LIBS scrivane)
add_dependencies(scrivane_find_tests native_hostlink)
target_compile_definitions(scrivane_find_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
