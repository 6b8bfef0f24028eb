#!/usr/bin/env bash
# Sets up and builds Tsumugi, then runs every test (offscreen; the tests that
# need a real X server start their own Xvfb). Ends with "N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" || { echo "0 passed, 1 failed"; exit 1; }
# setup.sh runs with -e; failing tests must not end this script before its summary.
set +e

log="$(mktemp)"
export QT_QPA_PLATFORM=offscreen
# Every process of the run carries this mark, so that any left behind is found.
export TSUMUGI_TEST_RUN="$$-$(date +%s%N)"
# A session bus of the run's own, ended with it: without one, the tests on an
# X server make libdbus autolaunch dbus-launch, whose bus outlives the run.
bus=()
if command -v dbus-run-session >/dev/null; then bus=(dbus-run-session --); fi
"${bus[@]}" ctest --test-dir "$TSUMUGI_BUILD" --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

# The ISH library once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# and its fuzz targets for a short time each, then under ThreadSanitizer:
# clang builds of their own. Not for a run narrowed by ctest arguments.
broke=0  # sanitizer builds that broke before their tests ran
# sanitized_run WHAT SCRIPT BUILD_DIR: runs one, its summary into the log
sanitized_run() {
  local out
  out="$(mktemp)"
  bash "$TSUMUGI_ROOT/ish32/scripts/$2" "$TSUMUGI_ROOT/$3" 2>&1 | tee "$out"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then status=1; fi
  # a build that broke before its tests ran counts as one failed test
  if ! grep -qE '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out"; then
    echo "FAILED: the $1 build did not get to its tests"
    broke=$((broke + 1))
  fi
  cat "$out" >>"$log"
  rm -f "$out"
}
if [ $# -eq 0 ]; then
  sanitized_run sanitizer sanitize.sh build-sanitize
  # the library's threads forced on
  sanitized_run ThreadSanitizer tsan.sh build-tsan
fi

# No process of the run may outlive it: list, end and count any that did.
export -n TSUMUGI_TEST_RUN  # the commands of the search itself carry no mark
leftovers() {
  local p
  for p in /proc/[0-9]*; do
    if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "TSUMUGI_TEST_RUN=$TSUMUGI_TEST_RUN"; then echo "${p#/proc/}"; fi
  done
}
sleep 1
left=$(leftovers)
if [ -n "$left" ]; then
  echo "FAILED: processes left behind by the tests:"
  for pid in $left; do echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done
  # shellcheck disable=SC2086
  kill $left 2>/dev/null
  status=1
fi

# one summary line per ctest run: the main build's, and the sanitizer builds'
summaries=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log")
rm -f "$log"
if [ -z "$summaries" ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
failed=0
total=0
while read -r line; do
  failed=$((failed + $(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")))
  total=$((total + $(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")))
done <<<"$summaries"
if [ "$broke" -gt 0 ]; then
  failed=$((failed + broke))
  total=$((total + broke))
  status=1
fi
# The check for processes left behind counts as one test more.
total=$((total + 1))
if [ -n "$left" ]; then failed=$((failed + 1)); fi
echo "$((total - failed)) passed, $failed failed"
exit "$status"
