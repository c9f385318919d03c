# Find over a 10 MB document, literal and regular expression, to its highlights.
ks_add_bench(scrivane_find_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/find_bench.cpp LIBS scrivane)
add_dependencies(scrivane_find_bench native_hostlink)
target_compile_definitions(scrivane_find_bench PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
