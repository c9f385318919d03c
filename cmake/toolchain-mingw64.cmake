# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Header-only libraries (Boost.Asio/Beast, nlohmann JSON) come from links in a directory of
# their own: adding /usr/include would pull in the host's C library headers.
set(KS_CROSS_INCLUDE "${CMAKE_BINARY_DIR}/cross-include")
file(MAKE_DIRECTORY "${KS_CROSS_INCLUDE}")
foreach(lib boost nlohmann)
  if(NOT EXISTS "${KS_CROSS_INCLUDE}/${lib}")
    file(CREATE_LINK "/usr/include/${lib}" "${KS_CROSS_INCLUDE}/${lib}" SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM "${KS_CROSS_INCLUDE}")
# Statically linked runtime: the programs run without DLLs copied beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
