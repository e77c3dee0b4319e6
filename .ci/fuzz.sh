#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a short, fixed
# time against its seed corpus. Fails when a target crashes, leaks or trips a
# sanitizer; the input that did it is left in the build folder (crash-*).
#
#   bash .ci/fuzz.sh                 # 20 s per target
#   FUZZ_SECONDS=3600 bash .ci/fuzz.sh fuzz_baselist   # one target, longer
#
# Build dir: FUZZ_BUILD_DIR (default build-fuzz). New interesting inputs found
# during a run go to a scratch copy of the corpus, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-20}
CC=${FUZZ_CC:-clang-14}
CXX=${FUZZ_CXX:-clang++-14}
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(fuzz_baselist fuzz_settings_xml fuzz_formstate fuzz_named_params fuzz_datastream)
start=$(date +%s)

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVT_FUZZ=ON \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
cmake --build "$BUILD" --target "${TARGETS[@]}" -j"${FUZZ_JOBS:-2}"
built=$(date +%s)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$SRC/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
BUILD_ABS=$(cd "$BUILD" && pwd)
status=0
for t in "${TARGETS[@]}"; do
  work="$BUILD_ABS/fuzz-work/$t"
  rm -rf "$work" && mkdir -p "$work/corpus"
  cp -r "$SRC/fuzz/corpus/$t/." "$work/corpus/" 2>/dev/null || true
  dict=()
  [ -f "$SRC/fuzz/dict/$t.dict" ] && dict=(-dict="$SRC/fuzz/dict/$t.dict")
  echo "fuzz.sh: $t for ${SECONDS_EACH} s"
  if ! (cd "$work" && "$BUILD_ABS/fuzz-bin/$t" "${dict[@]}" -max_total_time="$SECONDS_EACH" \
          -max_len=65536 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 corpus \
          > "$work/log.txt" 2>&1); then
    echo "fuzz.sh: $t FAILED; last lines of $work/log.txt:" >&2
    tail -n 60 "$work/log.txt" >&2
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null >&2 || true
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$work/log.txt" || tail -n 2 "$work/log.txt"
  fi
done
end=$(date +%s)
echo "fuzz.sh: build $((built - start)) s, fuzzing $((end - built)) s, total $((end - start)) s"
exit $status
