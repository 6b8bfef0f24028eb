#!/usr/bin/env bash
# Restoring many small files, against tar on the same files, in one run, as
# interleaved pairs (A B A B ...: a drift of the machine's speed or load hits
# both), and prints the median of the pairs' ratios with their min-max:
#   - on a disk file system: `ish32 -x` of a log of small ISH texts into an
#     empty folder, against `tar -xf` of the same files followed by
#     `sync -f` on that folder (tar alone does not put them on disk, and
#     ish32 does before it ends);
#   - on tmpfs: the same against `tar -xf` alone.
# Each run gets an empty folder, made (and the file system synced) before
# its clock starts.
#
#   bench-small-files.sh [ISH32_TOOL] [FILES] [PAIRS]
#
# ISH32_TOOL defaults to build/bin/ish32 of the source tree, FILES to 2000
# texts of 1-20 KB, PAIRS to 11. DISK_DIR (default /var/tmp) and TMPFS_DIR
# (default /dev/shm) are where the work folders go; the script tells their
# file systems and skips one that is missing. BASE_TOOL, when set, is a
# second ish32 (an older build, say) timed in the same pairs as a row of its
# own, so that before and after come from one run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=$(realpath "${1:-$here/../../build/bin/ish32}")
files=${2:-2000}
pairs=${3:-11}
disk_dir=${DISK_DIR:-/var/tmp}
tmpfs_dir=${TMPFS_DIR:-/dev/shm}
base_tool=${BASE_TOOL:+$(realpath "$BASE_TOOL")}
[ -x "$tool" ] || { echo "no ish32 tool at $tool (build it, or pass its path)" >&2; exit 2; }
[ -z "$base_tool" ] || [ -x "$base_tool" ] || { echo "no ish32 tool at $base_tool" >&2; exit 2; }
command -v tar >/dev/null || { echo "tar is missing" >&2; exit 2; }

source "$here/bench-lib.sh"

# The source files and the log, made once in the tmpfs folder (or the disk's).
src_root=$tmpfs_dir
[ -d "$src_root" ] && [ -w "$src_root" ] || src_root=$disk_dir
src=$(mktemp -d "$src_root/ish32-small-src.XXXXXX")
works=()
cleanup() { rm -rf "$src" "${works[@]}"; }
trap cleanup EXIT INT TERM

mkdir -p "$src/files" "$src/ish"
# prose of 1-20 KB a file
awk -v n="$files" -v dir="$src/files" -v seed=25 '
  BEGIN {
    srand(seed)
    split("the of and to in is was for on that with as by at from this have are be or it an not but had", w, " ")
    for (f = 1; f <= n; f++) {
      path = sprintf("%s/t%05d.txt", dir, f)
      size = 1024 + int(rand() * 19 * 1024)
      bytes = 0
      while (bytes < size) {
        line = ""
        len = 10 + int(rand() * 60)
        while (length(line) < len) line = line w[1 + int(rand() * 24)] " "
        print line > path
        bytes += length(line) + 1
      }
      close(path)
    }
  }'
(cd "$src/files" && ls) > "$src/names"
# one ISH text a file (the tool makes each a job of its own), then the log
(cd "$src/files" && xargs -a "$src/names" "$tool" -q -o "$src/ish" --os unix)
log=$src/log.txt
while read -r name; do
  printf 'From log@example.jp\nSubject: %s\n\n' "$name"
  cat "$src/ish/${name%.txt}.ish"
  printf '\n'
done < "$src/names" > "$log"
tar -cf "$src/files.tar" -C "$src/files" .

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo "tool:    $tool ($("$tool" --version))"
[ -z "$base_tool" ] || echo "base:    $base_tool ($("$base_tool" --version))"
echo "machine: ${cpu:-unknown}, $(nproc) processors, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "input:   $files texts of 1-20 KB ($(($(du -sk "$src/files" | cut -f1) / 1024)) MiB of files, a log of $(($(wc -c < "$log") / 1048576)) MiB)"
echo "ratio:   median of $pairs interleaved pairs' ish32 / peer wall times (min-max of the pairs)"

header() {
  printf '%-30s %10s %10s %7s  %11s  %5s\n' "$1" "ish32 s" "peer s" "ratio" "min-max" "goal"
}

# row NAME GOAL WORK A-COMMAND... -- B-COMMAND...: interleaved pairs, a row.
row() {
  local name=$1 goal=$2 work=$3 i ta tb
  shift 3
  local -a a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local -a as=() bs=() rs=()
  fresh "$work"; "${a[@]}" >/dev/null 2>&1 || true  # warm-up: page cache, dynamic loader
  fresh "$work"; "${b[@]}" >/dev/null 2>&1 || true
  for ((i = 0; i < pairs; i++)); do
    fresh "$work"
    run_us "${a[@]}" || true
    ta=$elapsed
    fresh "$work"
    run_us "${b[@]}" || true
    tb=$elapsed
    as+=("$ta"); bs+=("$tb")
    rs+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f", a / b }')")
  done
  local ma mb mr lo hi
  pair_stats
  awk -v n="$name" -v a="$ma" -v b="$mb" -v r="$mr" -v lo="$lo" -v hi="$hi" -v g="$goal" \
    'BEGIN { printf "%-30s %10.4f %10.4f %7.2f  %5.2f-%-5.2f  %5s\n", n, a / 1e6, b / 1e6, r, lo, hi, g }'
}

# An empty output folder, the file system's earlier writes on disk (not timed).
fresh() {
  rm -rf "$1/out"
  mkdir "$1/out"
  sync -f "$1"
}

restore() { "$1" -x -q -o "$2/out" "$log"; }
untar() { tar -xf "$src/files.tar" -C "$1/out"; }
untar_sync() { untar "$1" && sync -f "$1/out"; }

# check TOOL WORK: the tool restores every file as it was.
check() {
  fresh "$2"
  restore "$1" "$2"
  diff -r -q "$src/files" "$2/out" >/dev/null || { echo "$1 did not restore the files in $2" >&2; exit 1; }
}

# table LABEL DIR WITH_SYNC
table() {
  local label=$1 dir=$2 sync=$3
  if [ ! -d "$dir" ] || [ ! -w "$dir" ]; then
    echo; echo "$label: $dir missing or not writable, skipped"
    return 0
  fi
  local work
  work=$(mktemp -d "$dir/ish32-small.XXXXXX")
  works+=("$work")
  local fs opts
  fs=$(findmnt -n -o FSTYPE --target "$work" 2>/dev/null | head -n 1)
  [ -n "$fs" ] || fs=$(stat -f -c %T "$work")
  opts=$(findmnt -n -o OPTIONS --target "$work" 2>/dev/null | head -n 1 || true)
  check "$tool" "$work"
  [ -z "$base_tool" ] || check "$base_tool" "$work"
  local peer=untar goal=2.00 pname="tar -xf"
  if [ "$sync" = 1 ]; then peer=untar_sync; pname="tar -xf; sync -f"; fi
  echo
  echo "$label: $dir ($fs${opts:+, $opts}); peer: $pname"
  header "restore $files small files"
  row "ish32" "$goal" "$work" restore "$tool" "$work" -- "$peer" "$work"
  [ -z "$base_tool" ] || row "base ish32" "" "$work" restore "$base_tool" "$work" -- "$peer" "$work"
  rm -rf "$work"
}

table "disk" "$disk_dir" 1
table "tmpfs" "$tmpfs_dir" 0
