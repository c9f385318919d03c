# ks_add_gtest(<name> SOURCES <files...> LIBS <targets...> [ROAD] [APART])
# One GoogleTest binary; every test case becomes its own CTest entry.
# Tests run with Qt's offscreen platform unless they set up a display themselves.
# ROAD: a real-window road (the product and its stand-ins as processes on a private X server, each
# with ports of its own): its cases take one of the "roads" slots of the test command's resource
# spec (scripts/ctest-resources.json), so that only a few of these heavy cases run at once.
# APART: the sources compile one by one (their file-local helpers share names).
function(ks_add_gtest name)
  cmake_parse_arguments(T "ROAD;APART" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The sources of one test program compile together, up to eight at a time: they share most of
  # their headers and template instantiations, which then cost once (the tests compile in about
  # half the processor time). File-local helpers that share a name across sources: APART.
  if(NOT T_APART)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A fixture in a source's anonymous namespace is no header's type, though included here.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Fixtures beside the test sources; a compile definition, since discovered tests take
  # only one ENVIRONMENT entry intact.
  target_compile_definitions(${name} PRIVATE KS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(road "")
  if(T_ROAD)
    set(road RESOURCE_GROUPS roads:1)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${road})
endfunction()

# ks_add_bench(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; built with the tree, run by hand (figures in doc/figures.md).
function(ks_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
