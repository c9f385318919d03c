# The editor view's frame costs (figures in doc/figures.md).
ks_add_bench(scrivane_view_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/code_area/view_bench.cpp
             LIBS scrivane platform_toolkit_testing)
add_dependencies(scrivane_view_bench native_hostlink)
target_compile_definitions(scrivane_view_bench PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
# Folding and unfolding with its layout and to its frame.
ks_add_bench(scrivane_fold_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/code_area/fold_bench.cpp
             LIBS scrivane platform_toolkit_testing)
add_dependencies(scrivane_fold_bench native_hostlink)
target_compile_definitions(scrivane_fold_bench PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
