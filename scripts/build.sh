#!/usr/bin/env bash
# Configures and builds the native tree into build/ (BUILD_DIR overrides): every target, or
# only those named in KS_TARGETS (for example "run-command", what the run command needs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
type=${KS_BUILD_TYPE:-Release}
# Configured once: from then on ninja runs cmake again by itself when a build file it knows
# changed. Configured again for another build type, or when a build file is newer than the
# configuration (a new folder's CMakeLists.txt is one ninja does not know yet).
configured=
if [ -f "$build/build.ninja" ] && [ -f "$build/CMakeCache.txt" ] &&
   grep -qx "CMAKE_BUILD_TYPE:[A-Z]*=$type" "$build/CMakeCache.txt" &&
   [ -z "$(find "$top" \( -path "$build" -o -path "$top/build*" -o -name .git \) -prune -o \
            \( -name CMakeLists.txt -o -name '*.cmake' \) -newer "$build/build.ninja" -print -quit)" ]; then
  configured=1
fi
if [ -z "$configured" ]; then
  # -O2 without debug info by default: debug info costs the compilers a third more memory and
  # time (KS_BUILD_TYPE=RelWithDebInfo for a debuggable build).
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
fi
# Only what ninja builds is shown, not that it had nothing to do nor CMake's check of the source
# folders it globs (a step of every run); its failure ends the script. With KS_FAIL_ON_WARNING=1 a
# compiler warning fails it too, after the whole build (the test command keeps the build clean).
output=$(mktemp)
trap 'rm -f "$output"' EXIT
ninja -C "$build" -j"$("$top/scripts/jobs.sh")" ${KS_TARGETS:-} |
  { grep -v -e '^ninja: Entering directory' -e '^ninja: no work to do\.$' \
      -e '^\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.$' || true; } | tee "$output"
if [ "${KS_FAIL_ON_WARNING:-}" = 1 ] && grep -q ': warning: ' "$output"; then
  echo "build: the compilers warned (above); the build must be free of warnings" >&2
  exit 1
fi
