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
jobs=$("$top/scripts/jobs.sh")

# libnghttp2 for the helper's HTTP/2, which Debian packages only for Linux: the library alone,
# static, built for mingw-w64 from Debian's own source package (checked against the signed
# Sources index) into the build folder, once.
nghttp2=$build/nghttp2
if [ ! -e "$nghttp2/lib/libnghttp2.a" ]; then
  started=$SECONDS
  work=$build/nghttp2-source
  log=$build/nghttp2-build.log
  rm -rf "$work" "$nghttp2.new"
  mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  for suites in "debian|bookworm bookworm-updates" "debian-security|bookworm-security"; do
    printf 'Types: deb-src\nURIs: http://deb.debian.org/%s\nSuites: %s\nComponents: main\n' "${suites%%|*}" "${suites#*|}"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
  done >"$work/apt/sources/debian-src.sources"
  apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/sources"
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User="$(id -un)")
  if ! {
    "${apt[@]}" update &&
      (cd "$work" && "${apt[@]}" source --download-only nghttp2 && dpkg-source -x nghttp2_*.dsc src) &&
      cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
        -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
        -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
        -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF -DENABLE_DOC=OFF \
        `# mingw-w64 has both clocks, and nghttp2 1.52 then calls a function it did not build` \
        -DHAVE_CLOCK_GETTIME=0 \
        -DCMAKE_INSTALL_PREFIX="$nghttp2.new" &&
      cmake --build "$work/build" -- -j"$jobs" nghttp2_static &&
      cmake --install "$work/build"
  } >"$log" 2>&1; then
    cat "$log"
    echo "windows-cross: building libnghttp2 failed" >&2
    exit 1
  fi
  mv "$nghttp2.new" "$nghttp2"
  rm -rf "$work"
  echo "windows-cross: built libnghttp2 $(sed -n 's/^#define NGHTTP2_VERSION "\(.*\)"/\1/p' \
    "$nghttp2/include/nghttp2/nghttp2ver.h") in $((SECONDS - started)) s"
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake" -DKESTROVA_BENCH=OFF \
  -DKS_HELPER_HTTP2=ON -DNGHTTP2_INCLUDE_DIR="$nghttp2/include" -DNGHTTP2_LIBRARY="$nghttp2/lib/libnghttp2.a" \
  >/dev/null
cmake --build "$build" -- -j"$jobs"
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
for t in kestrova_system_wintest helper_service_wintest helper_http2_wintest hostlink_pipe_wintest hostlink_desktop_wintest hostlink_rope_wintest hostlink_script_wintest owner_access_wintest runner_wintest kestrova_wintest; do
  echo "windows-cross: $t (under Wine)"
  (cd "$build/wintests" && timeout 300 "$wine" "./$t.exe") || status=1
done
exit $status
