#!/usr/bin/env bash
# Fails when an ELF file's RUNPATH or RPATH holds an entry the dynamic loader
# would take relative to the current folder (an empty one, or one that starts
# with neither / nor $ORIGIN): run from a folder of downloads, the program
# would load a library found there.
#
#   check-runpath.sh FILE...
set -uo pipefail
bad=0
for f in "$@"; do
  if [ ! -f "$f" ]; then echo "$f: missing"; bad=1; continue; fi
  paths=$(LC_ALL=C readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  while IFS= read -r p; do
    [ -n "$p" ] || continue
    # the ":" added keeps an empty last entry, which read would drop
    IFS=: read -r -a entries <<<"$p:"
    for e in "${entries[@]}"; do
      case "$e" in
        /* | '$ORIGIN' | '$ORIGIN/'*) ;;
        *) echo "$f: RUNPATH [$p] has the entry \"$e\", taken from the current folder"; bad=1; break ;;
      esac
    done
  done <<<"$paths"
done
exit $bad
