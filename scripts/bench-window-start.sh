#!/usr/bin/env bash
# Times the main window's start, from the exec to the window mapped and to
# its first drawing, against a minimal Qt window's (QMainWindow and a QLabel:
# app/bench/minimal_window), in one run as interleaved pairs (A B A B ...: a
# drift of the machine's speed hits both), on an X server of the script's own
# (Xvfb, 96 dpi, no window manager), and prints the median of the pairs'
# ratios with their min-max.
#
#   bench-window-start.sh [BUILD_DIR] [PAIRS]
#
# BUILD_DIR defaults to build/ of the source tree (built with tests:
# bin/tsumugi, bin/minimal_window and bin/window_map_wait), PAIRS to 41.
# PROGRAM, if set, times that command line in place of tsumugi (a build of
# another tree, say), against the same peer.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
pairs=${2:-41}
bin=$build/bin
for f in tsumugi minimal_window window_map_wait; do
  [ -x "$bin/$f" ] || { echo "no $bin/$f (build with -DBUILD_TESTING=ON, or pass the build folder)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package: xvfb)" >&2; exit 2; }
read -r -a program <<<"${PROGRAM:-$bin/tsumugi}"
peer=("$bin/minimal_window")

work=$(mktemp -d "${TMPDIR:-/tmp}/window-start.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  if [ -n "${runtime_base:-}" ] && [ "$runtime_base" != "$work" ]; then rm -rf "$runtime_base"; fi
}
trap cleanup EXIT INT TERM

# A display of our own, well above the numbers the tests take (20 to 620);
# Xvfb's own lock file keeps two servers off one number.
for ((n = 900 + $$ % 50; n < 1000; n++)); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    [ -S "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then break; fi
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "no X server could be started" >&2; cat "$work/xvfb.log" >&2; exit 2; }

# Both on the server alone: no other display, a runtime folder of their own
# (the single-instance lock of a tsumugi running elsewhere is not ours), in
# memory as a desktop session's is (/run/user/UID) where /dev/shm allows.
runtime_base=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then runtime_base=$(mktemp -d /dev/shm/window-start.XXXXXX); fi
mkdir -m 700 "$runtime_base/runtime"
export DISPLAY=":$n" XDG_RUNTIME_DIR="$runtime_base/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_FONT_DPI

# One start of "$@": microseconds from the exec to the window mapped and to
# its first drawing, into $mapped and $drawn.
start_us() {
  local out
  out=$("$bin/window_map_wait" "$@" 2>"$work/wait.log") || { cat "$work/wait.log" >&2; exit 1; }
  read -r mapped drawn <<<"$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'; }

# Warm-up: the page cache, the font cache.
for ((i = 0; i < 3; i++)); do start_us "${program[@]}"; start_us "${peer[@]}"; done

am=() bm=() rm_=() ad=() bd=() rd=()
for ((i = 0; i < pairs; i++)); do
  start_us "${program[@]}"
  a1=$mapped a2=$drawn
  start_us "${peer[@]}"
  am+=("$a1") bm+=("$mapped") rm_+=("$(ratio "$a1" "$mapped")")
  ad+=("$a2") bd+=("$drawn") rd+=("$(ratio "$a2" "$drawn")")
done

stats() {  # median, min, max of the lines on stdin
  local v
  v=$(sort -g)
  printf '%s %s %s\n' "$(median <<<"$v")" "$(head -n 1 <<<"$v")" "$(tail -n 1 <<<"$v")"
}
row() {  # NAME PROGRAM-TIMES PEER-TIMES RATIOS (each a name of an array)
  local -n a=$2 b=$3 r=$4
  local ma alo ahi mb blo bhi mr rlo rhi
  read -r ma alo ahi < <(printf '%s\n' "${a[@]}" | stats)
  read -r mb blo bhi < <(printf '%s\n' "${b[@]}" | stats)
  read -r mr rlo rhi < <(printf '%s\n' "${r[@]}" | stats)
  awk -v n="$1" -v ma="$ma" -v alo="$alo" -v ahi="$ahi" -v mb="$mb" -v blo="$blo" -v bhi="$bhi" \
      -v mr="$mr" -v rlo="$rlo" -v rhi="$rhi" -v g="$5" \
    'BEGIN { printf "%-8s %7.2f %6.2f-%-6.2f %7.2f %6.2f-%-6.2f %6.2f  %4.2f-%-4.2f %+6.1f  %s\n",
                    n, ma / 1e3, alo / 1e3, ahi / 1e3, mb / 1e3, blo / 1e3, bhi / 1e3, mr, rlo, rhi, (ma - mb) / 1e3, g }'
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "machine: ${cpu:-unknown processor}, $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: ${program[*]}"
echo "peer:    ${peer[*]} (QMainWindow and a QLabel)"
echo "from the exec, on Xvfb (96 dpi, no window manager); $pairs interleaved pairs;"
echo "ratio: median of the pairs' program / peer times (min-max of the pairs); ms: medians and min-max"
echo
printf '%-8s %21s %21s %17s %6s  %s\n' "" "tsumugi ms" "minimal window ms" "ratio" "+ms" "goal"
row mapped am bm rm_ 1.20
row drawn ad bd rd ""
