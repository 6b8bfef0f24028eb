#!/usr/bin/env bash
# The shared library exports exactly the calls that ish32.h declares, under
# the SONAME its file name promises.
set -euo pipefail
lib="$1" header="$2"

declared=$(sed -nE 's/^ISH32_API [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p' "$header" | sort)
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtDdBbRrVvWwiu]$/ {print $3}' | sed 's/@.*//' | sort)
[ -n "$declared" ] || { echo "no calls found in $header"; exit 1; }
if [ "$declared" != "$exported" ]; then
  echo "exported symbols differ from the calls of ish32.h:"
  diff <(echo "$declared") <(echo "$exported") || true
  exit 1
fi

soname=$(readelf -d "$lib" | sed -nE 's/.*\(SONAME\).*\[(.*)\]/\1/p')
[ "$soname" = "libish32.so.0" ] || { echo "SONAME is '$soname', not libish32.so.0"; exit 1; }
echo "$(wc -l <<<"$exported") calls exported, SONAME $soname"
