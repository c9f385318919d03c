#!/usr/bin/env bash
# Starts the product from its installed layout in build/product: the runner `Kestrova` with the
# native library, the stand-in core and the helper beside it and the application in data/. The
# stand-in panel runs beside it on loopback (KESTROVA_NO_PANEL=1 leaves it out): the app finds it
# through its remote configuration and trusts its certificate authority through the trusted-roots
# setting.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
export KESTROVA_HOME=${KESTROVA_HOME:-$build/run-home}
product="$build/product/Kestrova"
standin="$build/bin/panel_standin"

run=("$product" "$@")
mkdir -p "$KESTROVA_HOME"
# Qt and the app's pipes keep their per-session files in the desktop's runtime folder; without
# one (a bare shell, a virtual display) a private folder of this user's takes its place, under a
# short path (a socket's path has at most 107 bytes). One that another user owns, or a link, is
# never taken: a fresh one is made instead.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime="${TMPDIR:-/tmp}/kestrova-runtime-$(id -u)"
  mkdir -m 0700 "$runtime" 2>/dev/null || true
  if [ -L "$runtime" ] || [ ! -d "$runtime" ] || [ ! -O "$runtime" ]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-runtime.XXXXXX")
  fi
  chmod 0700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
fi
# A copy already running on this data folder holds its lock: the program hands over to it and
# says so in one line; no panel stand-in of our own is started for that.
running=
flock -n "$KESTROVA_HOME/Kestrova.lock" true 2>/dev/null || running=1
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  [ -n "$running" ] || echo "No display: Kestrova runs on a virtual X display (xvfb-run)." >&2
  run=(xvfb-run -a "${run[@]}")
fi
[ -z "$running" ] || exec "${run[@]}"

# The configuration cipher's settings, shared by the app and the core: a fresh data directory
# gets its own random ones (the app does not start without them: the secure store, the token
# and the profile files are sealed with them).
if [ -z "${KESTROVA_CIPHER_SETTINGS:-}" ] && [ ! -f "$KESTROVA_HOME/cipher.json" ]; then
  hex() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }
  printf '{"piece1":"%s","piece2":"%s","piece3":"%s","diskLabel":"kestrovadsk","xorLabel":"kestrovaxr"}\n' \
    "$(hex 10)" "$(hex 10)" "$(hex 12)" > "$KESTROVA_HOME/cipher.json.tmp"
  mv "$KESTROVA_HOME/cipher.json.tmp" "$KESTROVA_HOME/cipher.json"
fi

if [ -n "${KESTROVA_NO_PANEL:-}" ] || [ ! -x "$standin" ]; then
  exec "${run[@]}"
fi

# KESTROVA_PANEL_ALL_ENTRIES=1: the stand-in's remote configuration turns on every optional
# entry of "My Profile" (traffic detail, tickets, online customer service, the gift card).
panel_args=(--data-dir "$KESTROVA_HOME/panel-standin")
[ -z "${KESTROVA_PANEL_ALL_ENTRIES:-}" ] || panel_args+=(--all-entries)
coproc PANEL { exec "$standin" "${panel_args[@]}"; }
panel_pid=$PANEL_PID
trap 'kill "$panel_pid" 2>/dev/null || true' EXIT
IFS= read -r -t 30 line <&"${PANEL[0]}" || { echo "The panel stand-in did not start." >&2; exit 1; }
field() { sed -n "s/.*\"$1\": *\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$line"; }
http_port=$(field http)
ca=$(field ca)
echo "Panel stand-in on http://127.0.0.1:$http_port and https://127.0.0.1:$(field https)" >&2
echo "Sign in with user@example.com and the password \" s3cret pass \" (blanks included)." >&2
export KESTROVA_REMOTE_CONFIG_SOURCES="http://127.0.0.1:$http_port/oss/config.json"
export KESTROVA_PANEL_HOST="https://127.0.0.1:$(field https)/api/v1"
export KESTROVA_TRUSTED_ROOTS="$ca"
# The stand-in core's outbound-IP and service probes ask the panel stand-in.
export KESTROVA_STANDIN_PROBE_BASE="http://127.0.0.1:$http_port/probe"
# The live chat's page and script come from the stand-in, which also holds its conversations.
export KESTROVA_CRISP_EMBED_URL=${KESTROVA_CRISP_EMBED_URL:-http://127.0.0.1:$http_port/chat/embed/}
export KESTROVA_CRISP_LOADER_URL=${KESTROVA_CRISP_LOADER_URL:-http://127.0.0.1:$http_port/crisp/l.js}
# The app's IP-quality lookup asks the same stand-in for all six services.
export KESTROVA_IPQ_BASE="https://127.0.0.1:$(field https)/probe"
"${run[@]}"
