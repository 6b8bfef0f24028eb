#!/usr/bin/env bash
# The codec in process on one thread against memcpy of the same 32 MiB, in
# one run: ish32_bench is run ROUNDS times pinned to one core, each run
# timing memcpy and then each coding's encode and decode (so every row has a
# memcpy beside it, a few seconds apart, and a drift of the machine's speed
# hits both); the table gives the median of the rounds' speed ratios
# (row / memcpy: 0.5 is half the speed of memcpy) and their min-max.
#
#   bench-codec-vs-memcpy.sh [ISH32_BENCH] [ROUNDS]
#
# ISH32_BENCH defaults to build/bin/ish32_bench of the source tree, ROUNDS to
# 15. CORE (default: the last processor this shell may run on) is the core
# the runs are pinned to; ISH32_SIMD forces a code path as in the library;
# MIN_TIME (0.2) is the least time of each row in a run, in seconds.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../../build/bin/ish32_bench}
rounds=${2:-15}
min_time=${MIN_TIME:-0.2}
[ -x "$bench" ] || { echo "no ish32_bench at $bench (build it with Google Benchmark, or pass its path)" >&2; exit 2; }
command -v taskset >/dev/null || { echo "taskset is missing (Debian package: util-linux)" >&2; exit 2; }
core=${CORE:-$(taskset -cp $$ | sed -E 's/.*: *//; s/.*[,-]//')}

work=$(mktemp -d "${TMPDIR:-/tmp}/ish32-codec.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# one line a row of each round: round name milliseconds
for ((r = 1; r <= rounds; r++)); do
  ISH32_THREADS=1 taskset -c "$core" "$bench" --benchmark_filter='^BM_(Memcpy|Encode/|Decode/)' \
    --benchmark_min_time="$min_time" --benchmark_format=csv 2>/dev/null |
    awk -F, -v r="$r" 'NR > 1 { gsub(/"/, "", $1); if ($9 != "") { print "error in " $1 ": " $10 > "/dev/stderr"; exit 1 } print r, $1, $3 }' \
      >>"$work/rows"
done

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "bench:   $bench (path: ${ISH32_SIMD:-the best of the processor})"
echo "machine: ${model:-unknown} ($(nproc) processors); pinned to core $core (taskset -c $core), ISH32_THREADS=1"
echo "input:   32 MiB of random bytes; $rounds rounds, each with its own memcpy"
echo "ratio:   median of the rounds' speed ratios, row / memcpy (min-max of the rounds)"
echo
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { ms[$1, $2] = $3; if (!($2 in seen)) { seen[$2] = 1; order[++rows] = $2 } if ($1 > last) last = $1 }
  END {
    split("jis7 jis8 shift-jis non-kana", word, " ")
    printf "%-18s %9s %9s %7s  %11s  %5s\n", "row", "GB/s", "memcpy", "ratio", "min-max", "goal"
    for (i = 1; i <= rows; i++) {
      name = order[i]
      if (name == "BM_Memcpy") continue
      n = 0
      for (r = 1; r <= last; r++) {
        if (!((r, name) in ms) || !((r, "BM_Memcpy") in ms)) continue
        n++
        q[n] = ms[r, "BM_Memcpy"] / ms[r, name]
        t[n] = ms[r, name]
        c[n] = ms[r, "BM_Memcpy"]
      }
      if (n == 0) continue
      lo = hi = q[1]
      for (k = 2; k <= n; k++) { if (q[k] < lo) lo = q[k]; if (q[k] > hi) hi = q[k] }
      split(name, part, /[\/:]/)
      coding = word[part[3] + 1]
      label = (part[1] == "BM_Encode" ? "encode " : "decode ") coding
      goal = coding == "jis7" ? "0.50" : "0.30"
      mib = 32 * 1048576 / 1e9
      printf "%-18s %9.2f %9.2f %7.3f  %5.3f-%-5.3f  %5s\n", label, mib / (median(t, n) / 1e3), mib / (median(c, n) / 1e3), median(q, n), lo, hi, goal
    }
  }' "$work/rows"
