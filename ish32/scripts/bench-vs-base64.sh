#!/bin/sh
# Times the ish32 tool against base64 on the same file, in one run: create
# and restore per coding next to base64 encode and decode (best of N runs),
# then the peak memory of both for a 1 MiB and a 256 MiB input.
#
#   bench-vs-base64.sh [ISH32_TOOL] [SIZE_MIB] [RUNS]
#
# ISH32_TOOL defaults to build/bin/ish32 of the source tree, SIZE_MIB to 32,
# RUNS to 3. Work files go to a temporary folder under $TMPDIR (or /tmp).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/bin/ish32}
size_mib=${2:-32}
runs=${3:-3}
[ -x "$tool" ] || { echo "no ish32 tool at $tool (build it, or pass its path)" >&2; exit 2; }
command -v base64 >/dev/null || { echo "base64 is missing" >&2; exit 2; }
timer=/usr/bin/time
[ -x "$timer" ] || timer=

work=$(mktemp -d "${TMPDIR:-/tmp}/ish32-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }

# best wall time of $runs runs of "$@", in seconds
best() {
  b=
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { t = z - a; if (b == "" || t < b) b = t; printf "%.4f", b }')
    i=$((i + 1))
  done
  echo "$b"
}

mbs() { awk -v n="$1" -v t="$2" 'BEGIN { if (t > 0) printf "%8.1f", n / t / 1000000; else print "     inf" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%5.2fx", a / b; else print "  -  " }'; }

# pseudo-random input (random data is the hard case for every coding)
make_input() { head -c "$(($1 * 1048576))" /dev/urandom > "$2"; }

in=$work/input.bin
make_input "$size_mib" "$in"
bytes=$(wc -c < "$in")
mkdir -p "$work/ish" "$work/back"

b64enc() { base64 "$in" > "$work/input.b64"; }
b64dec() { base64 -d "$work/input.b64" > "$work/back.b64"; }
t_b64e=$(best b64enc)
t_b64d=$(best b64dec)
cmp -s "$in" "$work/back.b64" || { echo "base64 round trip failed" >&2; exit 1; }

echo "input: $size_mib MiB of random bytes, best of $runs runs; MB = 10^6 bytes"
echo "tool:  $tool ($("$tool" --version))"
echo
printf '%-16s %10s %8s %10s %10s %8s %10s %8s\n' "" "encode s" "MB/s" "vs base64" "decode s" "MB/s" "vs base64" "size"
printf '%-16s %10s %8s %10s %10s %8s %10s %8s\n' "base64" "$t_b64e" "$(mbs "$bytes" "$t_b64e")" "" \
  "$t_b64d" "$(mbs "$bytes" "$t_b64d")" "" "$(awk -v a="$(wc -c < "$work/input.b64")" -v b="$bytes" 'BEGIN { printf "x%.3f", a / b }')"

for coding in s7 s8 ss sn; do
  case $coding in s7) word=jis7 ;; s8) word=jis8 ;; ss) word=shift-jis ;; sn) word=non-kana ;; esac
  enc() { rm -f "$work/ish/input.ish"; "$tool" "$in /f=$work/ish /n /t50 /u /$coding"; }
  dec() { rm -f "$work/back/input.bin"; "$tool" "$work/ish/input.ish /f=$work/back /a"; }
  t_e=$(best enc)
  t_d=$(best dec)
  cmp -s "$in" "$work/back/input.bin" || { echo "ish32 $word round trip failed" >&2; exit 1; }
  printf '%-16s %10s %8s %10s %10s %8s %10s %8s\n' "ish32 $word" "$t_e" "$(mbs "$bytes" "$t_e")" "$(ratio "$t_e" "$t_b64e")" \
    "$t_d" "$(mbs "$bytes" "$t_d")" "$(ratio "$t_d" "$t_b64d")" \
    "$(awk -v a="$(wc -c < "$work/ish/input.ish")" -v b="$bytes" 'BEGIN { printf "x%.3f", a / b }')"
done

echo
if [ -z "$timer" ]; then
  echo "peak memory: /usr/bin/time is missing (Debian package: time)"
  exit 0
fi
echo "peak memory (maximum resident set size, KiB; jis7)"
printf '%-10s %14s %14s %14s %14s\n' "input" "ish32 create" "ish32 restore" "base64" "base64 -d"
peak() { "$timer" -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true; tail -n 1 "$work/peak"; }
for mib in 1 256; do
  m=$work/mem.bin
  make_input "$mib" "$m"
  rm -rf "$work/ish" "$work/back"; mkdir -p "$work/ish" "$work/back"
  p_c=$(peak "$tool" "$m /f=$work/ish /n /u /s7")
  p_r=$(peak "$tool" "$work/ish/mem.ish /f=$work/back /a")
  cmp -s "$m" "$work/back/mem.bin" || echo "warning: $mib MiB round trip differs" >&2
  p_e=$(peak sh -c "base64 '$m' > '$work/mem.b64'")
  p_d=$(peak sh -c "base64 -d '$work/mem.b64' > '$work/mem.back'")
  printf '%-10s %14s %14s %14s %14s\n' "$mib MiB" "$p_c" "$p_r" "$p_e" "$p_d"
  rm -f "$m" "$work/mem.b64" "$work/mem.back"
done
