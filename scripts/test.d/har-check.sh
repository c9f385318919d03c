#!/usr/bin/env bash
# Installs the pinned HAR validator (tests/tools/har_check) into the build tree for the export
# tests. Debian's nodejs comes without npm, so npm is added here when the machine's node lacks it
# (a nodejs that carries its own npm conflicts with Debian's npm package).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
if ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
dest="$build/tests/tools/har_check"
mkdir -p "$dest"
# The tests run check.js from the source tree with NODE_PATH pointing here.
cp "$top/tests/tools/har_check/package.json" "$top/tests/tools/har_check/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
