# Syntax highlighting of a 100,000-line YAML file: the whole file, the visible lines, a cold view
# far down and a typed line.
ks_add_bench(scrivane_highlight_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/highlight_bench.cpp LIBS scrivane)
target_compile_definitions(scrivane_highlight_bench PRIVATE KS_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
