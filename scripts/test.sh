#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once in a normal build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz targets' corpora replay in both),
# then the threaded tests (label "threaded") under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# TARN_JOBS limits build and test jobs (default: every core).
jobs=${TARN_JOBS:-$(nproc)}

# run_tree DIR LABEL CMAKE_ARGS...: an empty LABEL runs every test.
run_tree() {
  local dir=$1 label=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 ${label:+-L "$label"}
}

run_tree build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tree build-asan "" -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_tree build-tsan threaded -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZE_THREAD=ON
