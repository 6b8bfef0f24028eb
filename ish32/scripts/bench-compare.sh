#!/usr/bin/env bash
# Two builds of ish32_bench row by row, in one run: each round runs the old
# build and then the new one on the same rows, pinned to one core (A B A B
# ...: a drift of the machine's speed hits both); the table gives, for every
# row, the median of the rounds' time ratios new / old (below 1: the new
# build is faster) and their min-max.
#
#   bench-compare.sh OLD_BENCH NEW_BENCH [ROUNDS] [FILTER]
#
# ROUNDS defaults to 9, FILTER (a --benchmark_filter regular expression) to
# every row. CORE (default: the last processor this shell may run on) is the
# core of the runs; MIN_TIME (0.1) the least time of a row in a run, in
# seconds. The environment (ISH32_SIMD, ISH32_THREADS) goes to both builds.
set -euo pipefail

old=${1:?"usage: bench-compare.sh OLD_BENCH NEW_BENCH [ROUNDS] [FILTER]"}
new=${2:?"usage: bench-compare.sh OLD_BENCH NEW_BENCH [ROUNDS] [FILTER]"}
rounds=${3:-9}
filter=${4:-.}
min_time=${MIN_TIME:-0.1}
for b in "$old" "$new"; do [ -x "$b" ] || { echo "no ish32_bench at $b" >&2; exit 2; }; done
command -v taskset >/dev/null || { echo "taskset is missing (Debian package: util-linux)" >&2; exit 2; }
core=${CORE:-$(taskset -cp $$ | sed -E 's/.*: *//; s/.*[,-]//')}

work=$(mktemp -d "${TMPDIR:-/tmp}/ish32-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# one line a row of each run: round build name time (rows that failed or
# were skipped are left out)
run() {
  taskset -c "$core" "$2" --benchmark_filter="$filter" --benchmark_min_time="$min_time" --benchmark_format=csv \
    2>/dev/null | awk -F, -v r="$1" -v b="$3" 'NR > 1 && $9 == "" { gsub(/"/, "", $1); print r, b, $1, $3 }' >>"$work/rows"
}
for ((r = 1; r <= rounds; r++)); do
  run "$r" "$old" old
  run "$r" "$new" new
done

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "old:     $old"
echo "new:     $new"
echo "machine: ${model:-unknown}; pinned to core $core (taskset -c $core); $rounds rounds, old then new in each"
echo "ratio:   median of the rounds' time ratios new / old (min-max of the rounds)"
echo
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { t[$1, $2, $3] = $4; if (!($3 in seen)) { seen[$3] = 1; order[++rows] = $3 } if ($1 > last) last = $1 }
  END {
    printf "%-44s %7s  %11s\n", "row", "ratio", "min-max"
    for (i = 1; i <= rows; i++) {
      name = order[i]
      n = 0
      for (r = 1; r <= last; r++)
        if (((r, "old", name) in t) && ((r, "new", name) in t) && t[r, "old", name] > 0) q[++n] = t[r, "new", name] / t[r, "old", name]
      if (n == 0) continue
      lo = hi = q[1]
      for (k = 2; k <= n; k++) { if (q[k] < lo) lo = q[k]; if (q[k] > hi) hi = q[k] }
      printf "%-44s %7.3f  %5.3f-%-5.3f\n", name, median(q, n), lo, hi
    }
  }' "$work/rows"
