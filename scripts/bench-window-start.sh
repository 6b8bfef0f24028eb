#!/usr/bin/env bash
# Times the main window's start, from the exec to the window mapped, against
# a minimal Qt window's (QMainWindow and a QLabel: app/bench/minimal_window),
# in one run as interleaved pairs (A B A B ...: a drift of the machine's speed
# hits both), on an X server of the script's own (Xvfb, 96 dpi, no window
# manager), and prints the median of the pairs' ratios with their min-max.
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
# (the single-instance lock of a tsumugi running elsewhere is not ours).
mkdir -m 700 "$work/runtime"
export DISPLAY=":$n" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_FONT_DPI

# One start of "$@": microseconds from the exec to the window mapped, into $elapsed.
start_us() { elapsed=$("$bin/window_map_wait" "$@" 2>"$work/wait.log") || { cat "$work/wait.log" >&2; exit 1; }; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm-up: the page cache, the font cache.
for ((i = 0; i < 3; i++)); do start_us "${program[@]}"; start_us "${peer[@]}"; done

as=() bs=() rs=()
for ((i = 0; i < pairs; i++)); do
  start_us "${program[@]}"
  a=$elapsed
  start_us "${peer[@]}"
  b=$elapsed
  as+=("$a") bs+=("$b")
  rs+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.6f", a / b }')")
done

stats() {  # median, min, max of the lines on stdin
  local v
  v=$(sort -g)
  printf '%s %s %s\n' "$(median <<<"$v")" "$(head -n 1 <<<"$v")" "$(tail -n 1 <<<"$v")"
}
read -r ma alo ahi < <(printf '%s\n' "${as[@]}" | stats)
read -r mb blo bhi < <(printf '%s\n' "${bs[@]}" | stats)
read -r mr rlo rhi < <(printf '%s\n' "${rs[@]}" | stats)

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "machine: ${cpu:-unknown processor}, $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: ${program[*]}"
echo "peer:    ${peer[*]}"
echo "exec to the window mapped on Xvfb (96 dpi, no window manager); $pairs interleaved pairs"
echo
printf '%-16s %10s %17s\n' "" "median ms" "min-max ms"
awk -v m="$ma" -v lo="$alo" -v hi="$ahi" 'BEGIN { printf "%-16s %10.2f %8.2f-%-8.2f\n", "tsumugi", m / 1e3, lo / 1e3, hi / 1e3 }'
awk -v m="$mb" -v lo="$blo" -v hi="$bhi" 'BEGIN { printf "%-16s %10.2f %8.2f-%-8.2f\n", "minimal window", m / 1e3, lo / 1e3, hi / 1e3 }'
echo
awk -v r="$mr" -v lo="$rlo" -v hi="$rhi" -v d="$((${ma%.*} - ${mb%.*}))" \
  'BEGIN { printf "ratio (median of the pairs): %.2f  (min-max %.2f-%.2f; medians differ by %+.1f ms)  goal 1.20\n", r, lo, hi, d / 1e3 }'
