#!/usr/bin/env bash
# Starts the product from its installed layout in build/product: the runner `Kestrova` with the
# native library, the stand-in core and the helper beside it and the application in data/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
export KESTROVA_HOME=${KESTROVA_HOME:-$build/run-home}
product="$build/product/Kestrova"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  echo "No display: Kestrova runs on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a "$product" "$@"
fi
exec "$product" "$@"
