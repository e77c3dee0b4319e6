#!/usr/bin/env bash
# Builds the project with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# the whole test suite under them. Called by .ci/run after the normal build.
#
#   bash .ci/sanitize.sh            # build dir: build-sanitize (SANITIZE_BUILD_DIR)
#
# Uses the test server when the EVT_TEST_FB_* variables are set (as .ci/run
# does); otherwise the server tests skip themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${SANITIZE_BUILD_DIR:-build-sanitize}
JOBS=${SANITIZE_JOBS:-2}
start=$(date +%s)

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVT_SANITIZE=ON
cmake --build "$BUILD" -j"$JOBS"
built=$(date +%s)

# Leak checking stays on; the suppressions file lists leaks owned by Qt's and
# the Firebird client's process-wide caches (see docs/reliability.md).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$SRC/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SRC/.ci/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
# Timeouts are generous: instrumented code runs two to three times slower.
echo "sanitize.sh: build $((built - start)) s"
# ctest's summary stays the last thing printed.
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 1200 "$@"
