#!/usr/bin/env bash
# Starts the most complete form of the product that the build holds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
if [ -x "$build/runner/Kestrova" ]; then
  exec "$build/runner/Kestrova" "$@"
fi
# No application window yet: drive the core road headless with the stand-in core.
export KESTROVA_HOME=${KESTROVA_HOME:-$build/run-home}
exec "$build/tools/kestrova_run/kestrova-run" "$@"
