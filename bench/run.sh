#!/bin/sh
# The event-path benchmark in one command: builds what it needs, makes (or
# reuses) a demo database of one week of events, and prints the figures.
#
#   bench/run.sh [--events N] [--build-dir DIR] [--db FILE] [--no-build] [--fresh]
#
# Defaults: 1000000 events, build folder ./build-bench beside the sources
# (configured on first use), database <build>/bench/demo-<N>.fdb (reused while
# it exists; --fresh makes it anew).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
events=1000000
build="$root/build-bench"
db=""
do_build=1
fresh=0
while [ $# -gt 0 ]; do
  case "$1" in
    --events) events=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --db) db=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --fresh) fresh=1; shift ;;
    *) echo "usage: $0 [--events N] [--build-dir DIR] [--db FILE] [--no-build] [--fresh]" >&2; exit 2 ;;
  esac
done

if [ "$do_build" = 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    gen=""
    command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
    cmake -S "$root" -B "$build" $gen -DCMAKE_BUILD_TYPE=Release
  fi
  cmake --build "$build" --target evtbench evtdemo etd_demo_libs -j2
fi

[ -n "$db" ] || db="$build/bench/demo-$events.fdb"
mkdir -p "$(dirname "$db")"
if [ "$fresh" = 1 ]; then rm -f "$db"; fi
if [ ! -f "$db" ]; then
  echo "Making a demo database of $events events over one week: $db"
  "$build/bin/evtdemo" --events "$events" --days 7 "$db"
fi

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/evtbench" "$db"
