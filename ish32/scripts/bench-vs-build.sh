#!/usr/bin/env bash
# Times two builds of the ish32 tool on the same jobs, in one run, as
# interleaved pairs (A B A B ...: a drift of the machine's speed hits both),
# and prints the median of the pair ratios NEW / OLD:
#   - restoring and listing clean texts of random data in every coding;
#   - listing and restoring a mail log (prose with ISH texts, "From " and
#     Subject lines) and a mailbox (the same with the fields of real mails:
#     read as a mailbox, watched for attachments, its mails named by -l);
#   - a 1 KB job (start-up), made and restored.
#
#   bench-vs-build.sh OLD_TOOL NEW_TOOL [SIZE_MIB] [PAIRS]
#
# SIZE_MIB defaults to 32, PAIRS to 21; MAIL_MIB (100) sets the size of the
# mail log; ROWS, an extended regular expression, keeps only the rows whose
# names it matches. Work files go to $TMPDIR, else /dev/shm, else /tmp.
set -euo pipefail

old=${1:?the old tool}
new=${2:?the new tool}
size_mib=${3:-32}
pairs=${4:-21}
mail_mib=${MAIL_MIB:-100}
for t in "$old" "$new"; do [ -x "$t" ] || { echo "no ish32 tool at $t" >&2; exit 2; }; done

tmp=${TMPDIR:-}
if [ -z "$tmp" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp=/dev/shm; else tmp=/tmp; fi
fi
work=$(mktemp -d "$tmp/ish32-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench-lib.sh"

# pair NAME JOB: JOB TOOL runs the job with that tool; the new one first in
# half the pairs.
pair() {
  local name=$1 job=$2 i ta tb
  if [ -n "${ROWS:-}" ] && ! grep -qE -- "$ROWS" <<<"$name"; then return 0; fi
  local -a as=() bs=() rs=()
  "$job" "$old" >/dev/null 2>&1 || true  # warm-up: page cache, dynamic loader
  "$job" "$new" >/dev/null 2>&1 || true
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2)); then
      run_us rep "$job" "$new" || true; tb=$elapsed
      run_us rep "$job" "$old" || true; ta=$elapsed
    else
      run_us rep "$job" "$old" || true; ta=$elapsed
      run_us rep "$job" "$new" || true; tb=$elapsed
    fi
    as+=("$ta"); bs+=("$tb")
    rs+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f", b / a }')")
  done
  local ma mb mr lo hi
  pair_stats
  awk -v n="$name" -v a="$ma" -v b="$mb" -v r="$mr" -v lo="$lo" -v hi="$hi" -v k="$reps" \
    'BEGIN { printf "%-22s %10.4f %10.4f %7.3f  %5.3f-%-5.3f\n", n, a / 1e6 / k, b / 1e6 / k, r, lo, hi }'
}
header() { printf '%-22s %10s %10s %7s  %11s\n' "$1" "old s" "new s" "new/old" "min-max"; }

echo "old: $old ($("$old" --version))"
echo "new: $new ($("$new" --version))"
echo "median of $pairs interleaved pairs; work files in $tmp"
echo

# --- clean texts ----------------------------------------------------------------
in=$work/input.bin
head -c "$((size_mib * 1048576))" /dev/urandom > "$in"
mkdir -p "$work/ish" "$work/back"
header "$size_mib MiB clean text"
for coding in s7 s8 ss sn; do
  case $coding in s7) word=jis7 ;; s8) word=jis8 ;; ss) word=shift-jis ;; sn) word=non-kana ;; esac
  "$new" "$in /f=$work/ish /n /t50 /u /$coding" >/dev/null
  mv "$work/ish/input.ish" "$work/ish/$word.ish"
  text=$work/ish/$word.ish
  decode() { rm -f "$work/back/input.bin"; "$1" "$text /f=$work/back /a"; }
  list() { "$1" --list "$text" > "$work/listed"; }
  for t in "$old" "$new"; do
    decode "$t"
    cmp -s "$in" "$work/back/input.bin" || { echo "$t: $word round trip failed" >&2; exit 1; }
  done
  pair "decode $word" decode
  pair "list $word" list
  rm -f "$text"
done
rm -f "$in" "$work/back/input.bin"

# --- a mail log ------------------------------------------------------------------
mail=$work/mail.log
mkdir -p "$work/attach" "$work/mailback"
texts=()
for k in 1 2 3 4 5 6 7 8; do
  case $((k % 4)) in 0) c=s7 ;; 1) c=s8 ;; 2) c=ss ;; 3) c=sn ;; esac
  f=$work/attach/file$k.bin
  head -c $((256 * 1024)) /dev/urandom > "$f"
  "$new" "$f /f=$work/attach /n /u /$c" >/dev/null
  texts+=("$work/attach/file$k.ish")
done
make_log() { mail_log "$mail_mib" "$1" "$mail" "${texts[@]}"; }
mail_list() { "$1" --list "$mail" > "$work/listed"; }
mail_restore() { rm -f "$work/mailback/"*; "$1" "$mail /f=$work/mailback /a"; }
for kind in "mail log" mailbox; do
  make_log "$([ "$kind" = mailbox ] && echo 1 || echo 0)"
  for t in "$old" "$new"; do
    mail_restore "$t"
    for k in 1 2 3 4 5 6 7 8; do
      cmp -s "$work/attach/file$k.bin" "$work/mailback/file$k.bin" || { echo "$t: $kind file$k not restored" >&2; exit 1; }
    done
  done
  echo
  header "$(( $(wc -c < "$mail") / 1048576 )) MiB $kind"
  pair "list $kind" mail_list
  pair "restore $kind" mail_restore
done
rm -rf "$mail" "$work/mailback" "$work/attach"

# --- a 1 KB job --------------------------------------------------------------------
small=$work/small.bin
head -c 1024 /dev/urandom > "$small"
reps=20
small_i=0
create_small() {
  small_i=$((small_i + 1))
  mkdir -p "$work/small/$small_i"
  "$1" "$small /f=$work/small/$small_i /n /u /s7"
}
"$new" "$small /f=$work /n /u /s7" >/dev/null
restore_small() {
  small_i=$((small_i + 1))
  mkdir -p "$work/small/$small_i"
  "$1" "$work/small.ish /f=$work/small/$small_i /a"
}
echo
echo "1 KB job: each sample is $reps runs in a row; times per run"
header "start-up"
pair "create 1 KB" create_small
pair "restore 1 KB" restore_small
