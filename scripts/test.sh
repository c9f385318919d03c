#!/usr/bin/env bash
# The one test command: set up the machine, build everything, run every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Each step says how long it took, so a slow CI run shows where its time went.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}
step setup "$top/scripts/setup.sh"
# Extra steps (for example the Windows cross build) live in test.d, one script each.
for script in "$top"/scripts/test.d/*.sh; do
  [ -e "$script" ] || continue
  step "$(basename "$script")" bash "$script"
done
build=${BUILD_DIR:-$top/build}
# A new user's first run, alone: the run command's build from a clean build folder, without the
# compiler cache, so that its time in the log is what the README promises. A compiler warning
# fails it: the README promises none.
first_run() {
  local log rc=0
  log=$(mktemp)
  env CCACHE_DISABLE=1 KS_TARGETS=run-command "$top/scripts/build.sh" 2>&1 | tee "$log" || rc=$?
  if grep -q 'warning: ' "$log"; then
    echo "the first run's build has compiler warnings:" >&2
    grep 'warning: ' "$log" >&2
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}
if [ ! -e "$build/build.ninja" ]; then
  step first-run first_run
fi
step build "$top/scripts/build.sh"
cd "$build"
# The resource spec lets only a few real-window roads run at once (each starts the product, the
# stand-ins and an X server); every other case runs beside them.
step ctest env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300 \
  --resource-spec-file "$top/scripts/ctest-resources.json"
echo "== all steps: $SECONDS s"
