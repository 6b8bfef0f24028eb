#!/bin/sh
# Runs libFuzzer targets of a build made with -DISH32_FUZZ=ON, each for a
# given time, from a corpus seeded with the shared vectors (decode) and the
# seeds here (roundtrip, cmdline, names). Prints per target its executions
# per second and its coverage; fails when a target finds anything (the input is kept
# beside the corpus as crash-*, leak-*, timeout-* or oom-*).
#
#   run.sh BUILD_DIR [SECONDS] [TARGET...]      TARGET: decode roundtrip cmdline names
#
# SECONDS defaults to 30. The corpus grows in BUILD_DIR/fuzz-corpus/TARGET
# and is kept for the next run.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)
seconds=${2:-30}
shift $(( $# >= 2 ? 2 : 1 ))
[ $# -gt 0 ] || set -- decode roundtrip cmdline names

status=0
for target in "$@"; do
  exe=$build/bin/ish32_fuzz_$target
  [ -x "$exe" ] || { echo "fuzz $target: no $exe (configure with -DISH32_FUZZ=ON)" >&2; exit 2; }
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  case $target in
    decode) seeds="$here/../tests/vectors/encoded $here/../tests/vectors/damaged"; maxlen=20000 ;;
    roundtrip) seeds=$here/seeds/$target; maxlen=68 ;;
    *) seeds=$here/seeds/$target; maxlen=512 ;;
  esac
  log=$build/fuzz-$target.log
  # one process, the crash files beside the corpus; -timeout: one input may take 10 s at most
  if (cd "$build" && "$exe" -max_total_time="$seconds" -max_len=$maxlen -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-$target-" "$corpus" $seeds) >"$log" 2>&1; then
    result=ok
  else
    result=FOUND
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p')
  units=$(find "$corpus" -type f | wc -l)
  echo "fuzz $target: $result, ${seconds}s, ${execs:-?} runs, ${rate:-?} exec/s, coverage ${cov:-?}, corpus $units"
  [ "$result" = ok ] || tail -n 40 "$log"
done
exit $status
