# A keystroke through the editor controller in a 100,000-line YAML document.
ks_add_bench(scrivane_controller_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/controller/edit_bench.cpp LIBS scrivane)
add_dependencies(scrivane_controller_bench native_hostlink)
target_compile_definitions(scrivane_controller_bench PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
