#!/usr/bin/env bash
# The one run command: set up the machine, build what the product needs (no tests or
# benchmarks), and start the product.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
KS_TARGETS=run-command "$top/scripts/build.sh"
exec "$top/scripts/launch.sh" "$@"
