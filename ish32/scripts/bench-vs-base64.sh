#!/usr/bin/env bash
# Times the ish32 tool against its peers on the same files, in one run, as
# interleaved pairs (A B A B ...: a drift of the machine's speed hits both),
# and prints the median of the pair ratios:
#   - create and restore in every coding against base64 and base64 -d
#     (random data: the hard case for every coding);
#   - listing and restoring a mail log with ISH texts in it against
#     grep -c '^<<<' on the same file;
#   - a 1 KB job (start-up) against base64 on the same file;
# then the peak memory of create and restore from 1 MiB to 1 GiB.
#
#   bench-vs-base64.sh [ISH32_TOOL] [SIZE_MIB] [PAIRS]
#
# ISH32_TOOL defaults to build/bin/ish32 of the source tree, SIZE_MIB to 32,
# PAIRS to 21. Work files go to a temporary folder under $TMPDIR, else
# /dev/shm (tmpfs, so the disk is out of the figures), else /tmp.
# MAIL_MIB (100) sets the size of the mail log, MEM_SIZES ("1 64 1024") the
# inputs of the memory table (empty: no memory table). ROWS, an extended
# regular expression, keeps only the timed rows whose names it matches
# (e.g. ROWS='^encode'); the others are left out of the table. CORE=N pins
# the whole run (the tool, its peers, this script) to core N with taskset:
# every command then runs on that one core, and the rows carry the goals of
# the tool on one core; two more rows then show the part of those times no
# coding can save: the same files copied by cat (the text for encode, the
# file for decode) against the same peers. Unpinned, the restores on the
# read-ahead's threads are set against ISH32_THREADS=1 (THREADS_MIB, 256, of
# input): their processor time, and their wall time as the machine is and with
# a busy loop on every processor.
set -euo pipefail

if [ -n "${CORE:-}" ] && [ -z "${ISH32_BENCH_PINNED:-}" ]; then
  command -v taskset >/dev/null || { echo "taskset is missing (Debian package: util-linux)" >&2; exit 2; }
  ISH32_BENCH_PINNED=$CORE exec taskset -c "$CORE" bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/bin/ish32}
size_mib=${2:-32}
pairs=${3:-21}
mail_mib=${MAIL_MIB:-100}
mem_sizes=${MEM_SIZES-1 64 1024}
[ -x "$tool" ] || { echo "no ish32 tool at $tool (build it, or pass its path)" >&2; exit 2; }
command -v base64 >/dev/null || { echo "base64 is missing" >&2; exit 2; }

tmp=${TMPDIR:-}
if [ -z "$tmp" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work=$(mktemp -d "$tmp/ish32-bench.XXXXXX")
busy=()  # the busy loops of the read-ahead rows, while they run
trap 'kill "${busy[@]}" 2>/dev/null; rm -rf "$work"' EXIT INT TERM

source "$here/bench-lib.sh"

# pair NAME GOAL A-FUNCTION B-FUNCTION: runs A and B in turn, prints a row.
pair() {
  local name=$1 goal=$2 a=$3 b=$4 i ta tb
  if [ -n "${ROWS:-}" ] && ! grep -qE -- "$ROWS" <<<"$name"; then return 0; fi
  local -a as=() bs=() rs=()
  "$a" >/dev/null 2>&1 || true  # warm-up: page cache, dynamic loader
  "$b" >/dev/null 2>&1 || true
  for ((i = 0; i < pairs; i++)); do
    run_us rep "$a" || true
    ta=$elapsed
    run_us rep "$b" || true
    tb=$elapsed
    as+=("$ta"); bs+=("$tb")
    rs+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f", a / b }')")
  done
  local ma mb mr lo hi
  pair_stats
  awk -v n="$name" -v a="$ma" -v b="$mb" -v r="$mr" -v lo="$lo" -v hi="$hi" -v g="$goal" -v k="$reps" \
    'BEGIN { printf "%-26s %10.4f %10.4f %7.2f  %5.2f-%-5.2f  %6s\n", n, a / 1e6 / k, b / 1e6 / k, r, lo, hi, g }'
}

header() {
  printf '%-26s %10s %10s %7s  %11s  %6s\n' "$1" "ish32 s" "$2 s" "ratio" "min-max" "goal"
}

# --- codings on random data ------------------------------------------------
in=$work/input.bin
head -c "$((size_mib * 1048576))" /dev/urandom > "$in"
mkdir -p "$work/ish" "$work/back"
b64_enc() { base64 "$in" > "$work/input.b64"; }
b64_dec() { base64 -d "$work/input.b64" > "$work/back.b64"; }
b64_enc; b64_dec
cmp -s "$in" "$work/back.b64" || { echo "base64 round trip failed" >&2; exit 1; }

echo "tool:    $tool ($("$tool" --version | paste -sd, - | sed "s/,/, /g"))"
echo "input:   $size_mib MiB of random bytes in $tmp; median of $pairs interleaved pairs"
echo "ratio:   median of the pairs' ish32 / peer wall times (min-max of the pairs)"
enc_goal=0.60 dec_goal=0.40
if [ -n "${ISH32_BENCH_PINNED:-}" ]; then
  model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  echo "pinned:  every command on core $ISH32_BENCH_PINNED (taskset -c $ISH32_BENCH_PINNED) of ${model:-this machine}"
  enc_goal=0.50 dec_goal=0.30
fi
echo

header "create / restore" "base64"
for coding in s7 s8 ss sn; do
  case $coding in s7) word=jis7 ;; s8) word=jis8 ;; ss) word=shift-jis ;; sn) word=non-kana ;; esac
  ish_enc() { rm -f "$work/ish/input.ish"; "$tool" "$in /f=$work/ish /n /t50 /u /$coding"; }
  ish_dec() { rm -f "$work/back/input.bin"; "$tool" "$work/ish/input.ish /f=$work/back /a"; }
  ish_enc; ish_dec
  cmp -s "$in" "$work/back/input.bin" || { echo "ish32 $word round trip failed" >&2; exit 1; }
  pair "encode $word" "$enc_goal" ish_enc b64_enc
  pair "decode $word" "$dec_goal" ish_dec b64_dec
done
if [ -n "${ISH32_BENCH_PINNED:-}" ]; then
  # what reading and writing the bytes takes, with no coding at all (the
  # text of the last coding)
  copy_text() { rm -f "$work/copy.ish"; cat "$work/ish/input.ish" > "$work/copy.ish"; }
  copy_file() { rm -f "$work/copy.bin"; cat "$in" > "$work/copy.bin"; }
  pair "copy of the text (cat)" "-" copy_text b64_enc
  pair "copy of the file (cat)" "-" copy_file b64_dec
  rm -f "$work/copy.ish" "$work/copy.bin"
fi
rm -f "$work/input.b64" "$work/back.b64" "$work/back/input.bin"

# --- decode on the read-ahead's threads -----------------------------------------
# The processor time (user + sys, of the finished process) of a restore on
# the threads the machine allows against the same restore with
# ISH32_THREADS=1, then both wall times as the machine is and with a busy loop on every processor
# (started here, stopped after the rows). Not when pinned: the threads would
# share the one core.
threads_rows() {
  [ -z "${ISH32_BENCH_PINNED:-}" ] || return 0
  local tin=$work/threads.bin mib=${THREADS_MIB:-256} coding word i child=0
  head -c "$((mib * 1048576))" /dev/urandom > "$tin"
  mkdir -p "$work/tish" "$work/tback"
  # processor time of the shell's finished children so far, in
  # microseconds, into $child (times runs in this shell, not a subshell)
  child_us() {
    times > "$work/times"
    child=$(awk 'END {
      s = 0
      for (i = 1; i <= NF; i++) { split($i, p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
      printf "%.0f", s * 1e6 }' "$work/times")
  }
  # pair_cpu NAME GOAL A B: as pair, with the processor time of each run
  pair_cpu() {
    local name=$1 goal=$2 a=$3 b=$4 c0 c1 ta tb
    if [ -n "${ROWS:-}" ] && ! grep -qE -- "$ROWS" <<<"$name"; then return 0; fi
    local -a as=() bs=() rs=()
    "$a" >/dev/null 2>&1 || true
    "$b" >/dev/null 2>&1 || true
    for ((i = 0; i < pairs; i++)); do
      child_us; c0=$child; "$a" >/dev/null 2>&1 || true; child_us; ta=$((child - c0))
      child_us; c0=$child; "$b" >/dev/null 2>&1 || true; child_us; tb=$((child - c0))
      as+=("$ta"); bs+=("$tb")
      rs+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f", a / b }')")
    done
    local ma mb mr lo hi
    pair_stats
    awk -v n="$name" -v a="$ma" -v b="$mb" -v r="$mr" -v lo="$lo" -v hi="$hi" -v g="$goal" \
      'BEGIN { printf "%-26s %10.4f %10.4f %7.2f  %5.2f-%-5.2f  %6s\n", n, a / 1e6, b / 1e6, r, lo, hi, g }'
  }
  echo
  echo "read-ahead threads: $mib MiB of random bytes; the threads the machine allows against ISH32_THREADS=1"
  header "threads / one thread" "1 thr"
  for coding in s7 s8 ss sn; do
    case $coding in s7) word=jis7 ;; s8) word=jis8 ;; ss) word=shift-jis ;; sn) word=non-kana ;; esac
    rm -f "$work/tish/threads.ish"
    "$tool" "$tin /f=$work/tish /n /t50 /u /$coding" >/dev/null
    dec_threads() { rm -f "$work/tback/threads.bin"; env -u ISH32_THREADS "$tool" "$work/tish/threads.ish /f=$work/tback /a"; }
    dec_one() { rm -f "$work/tback/threads.bin"; ISH32_THREADS=1 "$tool" "$work/tish/threads.ish /f=$work/tback /a"; }
    dec_threads
    cmp -s "$tin" "$work/tback/threads.bin" || { echo "ish32 $word round trip on threads failed" >&2; exit 1; }
    pair_cpu "cpu time $word" "1.20" dec_threads dec_one
    pair "wall $word" "-" dec_threads dec_one
    local k
    busy=()
    for ((k = 0; k < $(nproc); k++)); do
      bash -c 'while :; do :; done' &
      busy+=($!)
    done
    pair "wall, busy machine $word" "1.00" dec_threads dec_one
    kill "${busy[@]}" 2>/dev/null || true
    wait "${busy[@]}" 2>/dev/null || true
    busy=()
  done
  rm -rf "$tin" "$work/tish" "$work/tback"
}
threads_rows

# --- a mail log --------------------------------------------------------------
# Mails of prose (short and long lines, quoted replies, mail headers) with
# ISH texts of every coding in some of them.
mail=$work/mail.log
mkdir -p "$work/attach" "$work/mailback"
texts=()
for k in 1 2 3 4 5 6 7 8; do
  case $((k % 4)) in 0) c=s7 ;; 1) c=s8 ;; 2) c=ss ;; 3) c=sn ;; esac
  f=$work/attach/file$k.bin
  head -c $((256 * 1024)) /dev/urandom > "$f"
  "$tool" "$f /f=$work/attach /n /u /$c" >/dev/null
  texts+=("$work/attach/file$k.ish")
done
mail_log "$mail_mib" 0 "$mail" "${texts[@]}"
mail_bytes=$(wc -c < "$mail")
ish_list() { "$tool" --list "$mail"; }
ish_restore() { rm -f "$work/mailback/"*; "$tool" "$mail /f=$work/mailback /a"; }
# (into a file: grep stops at the first match when its output is /dev/null)
grep_count() { grep -c '^<<<' "$mail" > "$work/count"; }
ish_restore
for k in 1 2 3 4 5 6 7 8; do
  cmp -s "$work/attach/file$k.bin" "$work/mailback/file$k.bin" || { echo "mail log: file$k not restored" >&2; exit 1; }
done
echo
echo "mail log: $((mail_bytes / 1048576)) MiB of mails with ${#texts[@]} ISH texts of 256 KiB files"
header "mail log" "grep -c"
pair "list" "3.00" ish_list grep_count
pair "restore" "3.00" ish_restore grep_count
rm -rf "$mail" "$work/mailback" "$work/attach"

# --- a 1 KB job ----------------------------------------------------------------
small=$work/small.bin
head -c 1024 /dev/urandom > "$small"
reps=20
# every run makes a new text, each in a folder of its own made beforehand
small_runs=$(((pairs + 1) * reps))
for ((i = 1; i <= small_runs; i++)); do mkdir -p "$work/small/$i"; done
small_i=0
ish_small() {
  small_i=$((small_i + 1))
  "$tool" "$small /f=$work/small/$small_i /n /u /s7"
}
b64_small() { base64 "$small" > "$work/small.b64"; }
echo
echo "1 KB job: each sample is $reps runs in a row; times per run"
header "start-up" "base64"
pair "create 1 KB" "1.20" ish_small b64_small
reps=1

# --- peak memory -----------------------------------------------------------------
[ -n "$mem_sizes" ] || exit 0
if [ ! -x /usr/bin/time ]; then
  echo "peak memory: /usr/bin/time is missing (Debian package: time)"
  exit 0
fi
echo
echo "peak memory (maximum resident set size, KiB; jis7)"
printf '%-10s %14s %14s %14s %14s\n' "input" "ish32 create" "ish32 restore" "base64" "base64 -d"
peak() { /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true; tail -n 1 "$work/peak"; }
rm -rf "$work/ish" "$work/back" "$in"
for mib in $mem_sizes; do
  m=$work/mem.bin
  mkdir -p "$work/ish" "$work/back"
  head -c "$((mib * 1048576))" /dev/urandom > "$m"
  p_c=$(peak "$tool" "$m /f=$work/ish /n /u /s7")
  p_r=$(peak "$tool" "$work/ish/mem.ish /f=$work/back /a")
  cmp -s "$m" "$work/back/mem.bin" || echo "warning: $mib MiB round trip differs" >&2
  rm -f "$work/back/mem.bin"
  p_e=$(peak sh -c "base64 '$m' > '$work/mem.b64'")
  rm -f "$m"
  p_d=$(peak sh -c "base64 -d '$work/mem.b64' > '$work/mem.back'")
  printf '%-10s %14s %14s %14s %14s\n' "$mib MiB" "$p_c" "$p_r" "$p_e" "$p_d"
  rm -rf "$work/mem.b64" "$work/mem.back" "$work/ish" "$work/back"
done
