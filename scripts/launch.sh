#!/usr/bin/env bash
# Starts the most complete form of the product that the build holds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
if [ -x "$build/runner/Kestrova" ]; then
  exec "$build/runner/Kestrova" "$@"
fi
echo "The application window is not built yet; see README.md for what exists." >&2
exit 1
