#!/usr/bin/env bash
# The run command's build step (scripts/build.sh) over a small project of its own: configured
# once, then ninja alone while nothing changed; a changed source is built again; a changed or new
# build file and another build type configure again; a failed build fails the step.
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top=$work/top
mkdir -p "$top/scripts"
cp "$scripts/build.sh" "$scripts/jobs.sh" "$top/scripts/"
cat > "$top/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
# Counts the configure runs.
file(APPEND ${CMAKE_BINARY_DIR}/configured.log "${CMAKE_BUILD_TYPE}\n")
add_custom_command(OUTPUT copy.txt COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/source.txt copy.txt
                   DEPENDS ${CMAKE_SOURCE_DIR}/source.txt)
add_custom_target(probe ALL DEPENDS copy.txt)
if(EXISTS ${CMAKE_SOURCE_DIR}/part/CMakeLists.txt)
  add_subdirectory(part)
endif()
CMAKE
echo one > "$top/source.txt"
export BUILD_DIR=$work/build KS_JOBS=1
unset KS_BUILD_TYPE KS_TARGETS

fail() { echo "FAIL: $*" >&2; cat "$work/out" >&2; exit 1; }
build() { bash "$top/scripts/build.sh" >"$work/out" 2>&1; }
configured() { wc -l < "$BUILD_DIR/configured.log"; }
check() {  # what: configure runs so far, the copy's text
  [ "$(configured)" -eq "$2" ] || fail "$1: $(configured) configure runs, not $2"
  [ "$(cat "$BUILD_DIR/copy.txt")" = "$3" ] || fail "$1: the copy says $(cat "$BUILD_DIR/copy.txt")"
}

build || fail "first build"
check "first build" 1 one
build || fail "second build"
check "nothing changed" 1 one
[ ! -s "$work/out" ] || fail "nothing changed, yet the step printed"

echo two > "$top/source.txt"
build || fail "changed source"
check "changed source" 1 two

echo "# a comment" >> "$top/CMakeLists.txt"
build || fail "changed build file"
check "changed build file" 2 two

mkdir -p "$top/part"
echo 'file(WRITE ${CMAKE_BINARY_DIR}/part.txt "in")' > "$top/part/CMakeLists.txt"
build || fail "new build file"
check "new folder's build file" 3 two
[ -f "$BUILD_DIR/part.txt" ] || fail "the new folder was not configured"

KS_BUILD_TYPE=Debug build || fail "other build type"
check "other build type" 4 two
[ "$(tail -n1 "$BUILD_DIR/configured.log")" = Debug ] || fail "not configured as Debug"

rm "$top/source.txt"
if KS_BUILD_TYPE=Debug build; then fail "a failed build passed"; fi
echo "build script: all cases hold"
