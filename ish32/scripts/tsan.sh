#!/usr/bin/env bash
# The library's tests once more, built with clang under ThreadSanitizer and
# run with the threads forced for every input of known size (ISH32_THREADS),
# so that every read-ahead and every coding thread is watched. Ends with
# ctest's summary line.
#
#   tsan.sh [BUILD_DIR]      default: build-tsan/ beside build/
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-tsan}"
jobs="$(nproc)"

# any report fails the test it came from
# (a thread "leak" is what a child forked while threads run reports at its
# exit; threads left running are counted by the tests themselves)
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0}"
export ISH32_THREADS="${ISH32_THREADS:-3}"
# the damage campaign at its smallest: it makes no thread of its own
export ISH32_CAMPAIGN_CASES="${ISH32_CAMPAIGN_CASES:-100}"

CC=clang CXX=clang++ cmake -S "$root/ish32" -B "$build" -DCMAKE_BUILD_TYPE=Tsan \
  -DCMAKE_C_FLAGS_TSAN="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_TSAN="-O1 -gline-tables-only" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DISH32_TSAN=ON >&2
cmake --build "$build" -j"$jobs" >&2
# the runs on forced code paths are the main build's
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^ish32_tests_on_'
