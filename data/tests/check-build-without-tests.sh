#!/usr/bin/env bash
# A build without tests needs neither GoogleTest nor Qt Test: it configures with
# both made unfindable, and holds the program, its library and tool, and no test.
#   check-build-without-tests.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src="$1" dir="$2"
rm -rf "$dir"
cmake -S "$src" -B "$dir" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$dir.log" 2>&1 ||
  { cat "$dir.log"; echo "FAIL: the build without tests does not configure"; exit 1; }
targets=$(cmake --build "$dir" --target help | sed -nE 's/^\.\.\. ([A-Za-z0-9_]+).*/\1/p')
for t in tsumugi ish32_shared ish32_cli; do
  grep -qx "$t" <<<"$targets" || { echo "FAIL: no target $t"; exit 1; }
done
if grep -E '_tests?$|_testing$|test_main' <<<"$targets"; then echo "FAIL: test targets in a build without tests"; exit 1; fi
rm -rf "$dir" "$dir.log"
echo "ok: configured without GoogleTest and Qt Test; program, library and tool, no tests"
