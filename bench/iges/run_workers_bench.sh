#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# cadimport on models of many independent entities with 1, 2, 4, 8 and all
# processors (taskset), best of several interleaved rounds, beside the
# one-processor run; the drawing, log and console of every run must equal
# those of one processor (the clock held by faketime).
#
#   run_workers_bench.sh CADIMPORT MAKE_MANY_FACES WORKDIR [CORPUS]
set -euo pipefail
cadimport=$(realpath "$1") make=$(realpath "$2") work=$3 corpus=${4:-}
rounds=${ROUNDS:-5}
mkdir -p "$work"
work=$(cd "$work" && pwd)
command -v faketime >/dev/null || { echo "faketime is needed (apt-get install faketime)" >&2; exit 1; }
all=$(nproc)
ladder=(1 2 4 8 "$all")
echo "machine: $all processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

inputs=()
for faces in 400 2000; do
  "$make" "$work/faces-$faces.igs" "$faces" >/dev/null
  inputs+=("$work/faces-$faces.igs")
done
if [ -n "$corpus" ] && [ -d "$corpus/iges" ]; then
  # The corpus files of 100 entities or more.
  for f in "$corpus"/iges/*.igs "$corpus"/iges/*.iges; do
    [ -f "$f" ] || continue
    n=$(grep -c 'D[ 0-9]\{7\}$' "$f" || true)
    [ $((n / 2)) -ge 100 ] && inputs+=("$f")
  done
fi

run() { # cpus input folder -> seconds
  local cpus=$1 in=$2 dir=$3 start end
  mkdir -p "$dir"
  start=$(date +%s.%N)
  (cd "$dir" && TZ=UTC faketime -f '2026-01-01 12:00:00' taskset -c "0-$((cpus - 1))" "$cadimport" "$in" model.vno >console.txt)
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

printf '%-28s' input; for c in "${ladder[@]}"; do printf '%12s' "$c cpu"; done; echo
for in in "${inputs[@]}"; do
  declare -A best=()
  for ((r = 0; r < rounds; ++r)); do
    for c in "${ladder[@]}"; do
      t=$(run "$c" "$in" "$work/run-$c")
      if [ -z "${best[$c]:-}" ] || (($(echo "$t < ${best[$c]}" | bc))); then best[$c]=$t; fi
    done
  done
  for c in "${ladder[@]}"; do
    for f in model.vno model.log console.txt; do
      cmp -s "$work/run-1/$f" "$work/run-$c/$f" || { echo "$(basename "$in"): $f on $c processors differs from one processor" >&2; exit 1; }
    done
  done
  printf '%-28s' "$(basename "$in")"
  for c in "${ladder[@]}"; do printf '%7.3f s %s' "${best[$c]}" "$(echo "scale=2; ${best[1]} / ${best[$c]}" | bc)x"; done
  echo
  unset best
done
echo "(each cell: best wall time of $rounds rounds and the speed-up over one processor; outputs identical)"
