# Pieces the benchmark scripts share; sourced, not run.

# Wall time of "$@" in microseconds, into $elapsed (bash's own clock, and no
# subshell: no process but the command's).
run_us() {
  local t0 t1
  t0=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null 2>&1
  t1=${EPOCHREALTIME/[.,]/}
  elapsed=$((10#$t1 - 10#$t0))
}

# A small job is timed as `reps` runs in a row, so that one sample is not
# lost in the clock's and the scheduler's grain.
reps=1
rep() {
  local i
  for ((i = 0; i < reps; i++)); do "$@"; done
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pair_stats: from the caller's samples as, bs and ratios rs, sets the
# caller's ma, mb, mr (medians) and lo, hi (the ratios' min and max).
pair_stats() {
  ma=$(printf '%s\n' "${as[@]}" | median)
  mb=$(printf '%s\n' "${bs[@]}" | median)
  mr=$(printf '%s\n' "${rs[@]}" | median)
  lo=$(printf '%s\n' "${rs[@]}" | sort -g | head -n 1)
  hi=$(printf '%s\n' "${rs[@]}" | sort -g | tail -n 1)
}

# mail_log MIB FIELDS OUT TEXT...: about MIB MiB of mails of prose ("From "
# and Subject lines; with FIELDS=1 also From: and Date: as real mails have
# them) with the ISH texts spread through it, into OUT. The same each run.
mail_log() {
  local mib=$1 fields=$2 out=$3 prose lines step start t
  shift 3
  prose=$out.prose
  awk -v total=$((mib * 1048576)) -v seed=14 -v fields="$fields" '
    BEGIN {
      srand(seed)
      split("the of and to in is was for on that with as by at from this have are be or it an not but had", w, " ")
      while (bytes < total) {
        m++
        line = sprintf("From user%d@example.jp  Mon May  6 07:08:%02d 2024", m % 97, m % 60); print line; bytes += length(line) + 1
        if (fields) {
          line = sprintf("From: user%d@example.jp", m % 97); print line; bytes += length(line) + 1
          line = sprintf("Date: Mon, 6 May 2024 07:08:%02d +0900", m % 60); print line; bytes += length(line) + 1
        }
        line = sprintf("Subject: notes %d", m); print line; bytes += length(line) + 1
        print ""; bytes += 1
        n = 20 + int(rand() * 60)
        for (i = 0; i < n; i++) {
          len = (rand() < 0.1) ? 90 + int(rand() * 60) : 10 + int(rand() * 60)
          line = (rand() < 0.2) ? "> " : ""
          while (length(line) < len) line = line w[1 + int(rand() * 24)] " "
          print line; bytes += length(line) + 1
        }
        print ""; bytes += 1
      }
    }' > "$prose"
  lines=$(wc -l < "$prose")
  step=$((lines / ($# + 1)))
  {
    start=1
    for t in "$@"; do
      sed -n "${start},$((start + step - 1))p" "$prose"
      cat "$t"
      start=$((start + step))
    done
    sed -n "${start},\$p" "$prose"
  } > "$out"
  rm -f "$prose"
}
