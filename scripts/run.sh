#!/usr/bin/env bash
# The one run command: set up the machine, build, and start the product.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
exec "$top/scripts/launch.sh" "$@"
