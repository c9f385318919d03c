#!/usr/bin/env bash
# Configures and builds the native tree into build/ (BUILD_DIR overrides): every target, or
# only those named in KS_TARGETS (for example "run-command", what the run command needs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
# -O2 without debug info by default: debug info costs the compilers a third more memory and time
# (KS_BUILD_TYPE=RelWithDebInfo for a debuggable build).
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KS_BUILD_TYPE:-Release}" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" -- -j"$("$top/scripts/jobs.sh")" ${KS_TARGETS:-}
