#!/usr/bin/env bash
# The one test command: set up the machine, build everything, run every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Extra steps (for example the Windows cross build) live in test.d, one script each.
for step in "$top"/scripts/test.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step")"
  bash "$step"
done
"$top/scripts/build.sh"
build=${BUILD_DIR:-$top/build}
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
