# ks_add_gtest(<name> SOURCES <files...> LIBS <targets...> [ROAD] [APART])
# One GoogleTest binary; every test case becomes its own CTest entry.
# Tests run with Qt's offscreen platform unless they set up a display themselves.
# ROAD: a real-window road (the product and its stand-ins as processes on a private X server, each
# with ports of its own): its cases take one of the "roads" slots of the test command's resource
# file (scripts/ctest-resources.json), so that only a few of these heavy cases run at once, each
# with 15 minutes to finish.
# APART: the sources compile one by one (their file-local helpers share names).
function(ks_add_gtest name)
  cmake_parse_arguments(T "ROAD;APART" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Compiled in batches like every target (top-level CMakeLists.txt) unless APART.
  if(T_APART)
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  # Fixtures beside the test sources; a compile definition, since discovered tests take
  # only one ENVIRONMENT entry intact.
  target_compile_definitions(${name} PRIVATE KS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(road "")
  if(T_ROAD)
    # A road's own guards end it when something hangs; the runner's limit only has to stay above a
    # long road on a loaded machine.
    set(road RESOURCE_GROUPS roads:1 TIMEOUT 900)
  endif()
  # The pictures tests leave for a person to look at go to the build tree's gallery, never to a
  # folder of a fixed name in the shared temporary folder (one property each: see above).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "KS_GALLERY_DIR=set:${CMAKE_BINARY_DIR}/gallery" ${road})
endfunction()

# ks_add_bench(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; built with the tree, run by hand (figures in doc/figures.md).
function(ks_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
