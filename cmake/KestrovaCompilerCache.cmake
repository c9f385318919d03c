# Compiles through ccache when the machine has it (-DKESTROVA_CCACHE=OFF to do without); a build
# never needs it. Paths below the source root are hashed relative to it and the working directory
# is left out, so that clones in other folders hit the same cache; the precompiled headers are
# cached too (their defines and time macros are not hashed, and GCC hands ccache the header's name).
option(KESTROVA_CCACHE "Compile through ccache when it is installed" ON)
find_program(KS_CCACHE ccache)
if(KESTROVA_CCACHE AND KS_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_ks_ccache_env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_ks_ccache_env} ${KS_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_ks_ccache_env} ${KS_CCACHE})
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  message(STATUS "Compiling through ${KS_CCACHE}")
endif()
