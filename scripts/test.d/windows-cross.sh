#!/usr/bin/env bash
# Cross-builds the helper service, the Windows side of the platform layer, hostlink.dll and
# Kestrova.exe with mingw-w64 (x86_64) and runs their Windows test programs under Wine. Tests that
# need what Wine does not provide print SKIP with the reason.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${WINDOWS_BUILD_DIR:-$top/build-windows}
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "windows-cross: SKIP: x86_64-w64-mingw32-g++-posix is not installed"
  exit 0
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake" -DKESTROVA_BENCH=OFF >/dev/null
cmake --build "$build" -- -j"$("$top/scripts/jobs.sh")"
echo "windows-cross: built $(ls "$build"/helper/service/*.exe | xargs -n1 basename | tr '\n' ' ')"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ ! -x "$wine" ]; then
  echo "windows-cross: SKIP: wine64 is not installed; the Windows tests did not run"
  exit 0
fi
prefix=$(mktemp -d /tmp/ks-wine-XXXXXX)
xvfb_pid=
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  WINEPREFIX="$prefix" "$wineserver" -w 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all
# Wine makes windows on an X display: a private Xvfb, so that the window tests run (without one
# they print SKIP).
if command -v Xvfb >/dev/null; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  if read -r -t 10 display <&"$displayfd"; then export DISPLAY=":$display"; else unset DISPLAY; fi
  exec {displayfd}>&-
else
  unset DISPLAY
fi
"$wine" wineboot -i >/dev/null 2>&1
# Let the new prefix finish starting its own services first.
"$wineserver" -w 2>/dev/null || true
# Start the service manager and give its own services time to settle before tests install one.
"$wine" sc query >/dev/null 2>&1 || true
sleep 5
status=0
for t in kestrova_system_wintest helper_service_wintest hostlink_pipe_wintest hostlink_desktop_wintest hostlink_rope_wintest hostlink_script_wintest owner_access_wintest runner_wintest kestrova_wintest; do
  echo "windows-cross: $t (under Wine)"
  (cd "$build/wintests" && timeout 300 "$wine" "./$t.exe") || status=1
done
exit $status
