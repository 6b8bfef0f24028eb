#!/usr/bin/env bash
# The library once more, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer: its tests (each once; the runs on forced code
# paths are left to the main build), then its libFuzzer targets for a short
# time each. Ends with ctest's summary line.
#
#   sanitize.sh [BUILD_DIR]      default: build-sanitize/ beside build/
#
# ISH32_FUZZ_SECONDS sets the time per fuzz target (default 30);
# ISH32_CAMPAIGN_CASES the size of the damage campaign here (default 1000).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-sanitize}"
jobs="$(nproc)"

# intercept_tls_get_addr=0: the runtime guesses glibc's layout of a loaded module's
# thread-local block from its address, and for some addresses takes the mail
# reader's (GLib's) for a range it cannot read: its leak check then crashes after
# every test passed, as the build's layout happens to fall. Those libraries' own
# blocks are passed over by lsan.supp all the same.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/ish32/tests/lsan.supp:print_suppressions=0}"
export ISH32_CAMPAIGN_CASES="${ISH32_CAMPAIGN_CASES:-1000}"

# -O1 and line tables only: quick to build, and the reports still name file and line
CC=clang CXX=clang++ cmake -S "$root/ish32" -B "$build" -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DISH32_FUZZ=ON -DISH32_FUZZ_SECONDS="${ISH32_FUZZ_SECONDS:-30}" >&2
cmake --build "$build" -j"$jobs" >&2
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^ish32_tests_on_|^ish32_fuzz\.' || status=1
# the fuzz targets last, each on a core of its own for its whole time; their
# lines of figures (runs, executions per second, coverage) are shown
ctest --test-dir "$build" --output-on-failure -j"$jobs" -R '^ish32_fuzz\.' -V |
  grep -E '^[0-9]+: (fuzz |==|SUMMARY|#[0-9]+ 0x)|tests passed|Test +#' || status=1
exit "$status"
