#!/usr/bin/env bash
# Configures and builds the native tree into build/ (BUILD_DIR overrides): every target, or
# only those named in KS_TARGETS (for example "run-command", what the run command needs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -- -j"$(nproc)" ${KS_TARGETS:-}
