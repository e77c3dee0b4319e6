#!/usr/bin/env bash
# Sets everything up and starts the viewer on a demo database:
# packages, build, a fresh demo event log ending now, its entry in the user's
# list of registered databases, then the viewer.
#   EVT_DEMO_EVENTS=N   number of events (default 200000)
#   EVT_DEMO_LIVE=1     keep appending events while the viewer runs
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

DEMO_DIR=${EVT_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/evtview-demo}
mkdir -p "$DEMO_DIR"
DB="$DEMO_DIR/demo.fdb"
echo "Demo database: $DB"
build/bin/evtdemo --force -n "${EVT_DEMO_EVENTS:-200000}" "$DB"
build/bin/evtregister --alias "Демонстрационная база" "$DB"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual one (Xvfb :99); the window is not visible from here."
  Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
  XVFB=$!
  export DISPLAY=:99
  trap 'kill $XVFB 2>/dev/null || true' EXIT
  sleep 1
fi
if [ "${EVT_DEMO_LIVE:-0}" = 1 ]; then
  build/bin/evtdemo --append --live "$DB" >/dev/null &
  LIVE=$!
  trap 'kill $LIVE 2>/dev/null || true; [ -n "${XVFB:-}" ] && kill $XVFB 2>/dev/null || true' EXIT
fi
build/bin/evtview "$@"
