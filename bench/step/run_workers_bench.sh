#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# stepimport on models of many separate roots with 1, 2, 4, 8 and all
# processors (taskset), best of several interleaved rounds, each round
# beside its floor (bench/rounds.sh: reading the input, writing a file of
# the drawing's size); then every corpus STEP file (one root each) on one
# processor and on all, where the automatic choice must cost nothing. The
# drawing, log and console of every run must equal those of one processor
# (the clock held by faketime).
#
#   run_workers_bench.sh STEPIMPORT MAKE_MANY_ROOTS WORKDIR [CORPUS]
set -euo pipefail
stepimport=$(realpath "$1") make=$(realpath "$2") work=$3 corpus=${4:-}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../rounds.sh
source "$here/rounds.sh"
bench_rounds=${ROUNDS:-5}
mkdir -p "$work"
bench_work=$(cd "$work" && pwd)
command -v faketime >/dev/null || { echo "faketime is needed (apt-get install faketime)" >&2; exit 1; }
all=$(nproc)
ladder=(1 2 4 8 "$all")
echo "machine: $all processors, load $(bench_load)"

# timed CPUS INPUT: seconds of one run of stepimport in run-CPUS, its
# console kept there, and its peak memory (KiB, the largest process).
timed() {
  local t
  t=$(bench_time env -C "$bench_work/run-$1" TZ=UTC faketime -f '2026-01-01 12:00:00' \
    taskset -c "0-$(($1 - 1))" "$stepimport" "$2" model.vno) || exit 1
  cp "$bench_work/stdout" "$bench_work/run-$1/console.txt"
  echo "$t $(cat "$bench_work/time")"
}

same_as_one() { # input folder-of-cpus...
  local in=$1 c f
  shift
  for c in "$@"; do
    for f in model.vno model.log console.txt; do
      cmp -s "$bench_work/run-1/$f" "$bench_work/run-$c/$f" ||
        { echo "$(basename "$in"): $f on $c processors differs from one processor" >&2; exit 1; }
    done
  done
}

# row INPUT CPUS...: best wall time per processor count and the speed-up
# over the first, the floor beside the first.
row() {
  local in=$1 round c t m f floor="" speed
  shift
  declare -A best=() kib=()
  for c in "$@"; do mkdir -p "$bench_work/run-$c"; done
  for ((round = 1; round <= bench_rounds; round++)); do
    for c in "$@"; do
      read -r t m < <(timed "$c" "$in")
      if [ -z "${best[$c]:-}" ] || awk -v a="$t" -v b="${best[$c]}" 'BEGIN { exit !(a < b) }'; then
        best[$c]=$t kib[$c]=$m
      fi
    done
    f=$(bench_time bash -c "cat '$in' >/dev/null && head -c $(stat -c %s "$bench_work/run-1/model.vno") /dev/zero >'$bench_work/floor.out'")
    if [ -z "$floor" ] || awk -v a="$f" -v b="$floor" 'BEGIN { exit !(a < b) }'; then floor=$f; fi
  done
  rm -f "$bench_work/floor.out"
  same_as_one "$in" "$@"
  printf '%-30s %7.3f s floor' "$(basename "$in")" "$floor"
  for c in "$@"; do
    speed=$(awk -v a="${best[$1]}" -v b="${best[$c]}" 'BEGIN { printf "%.2f", a / b }')
    printf '  %3s cpu %6.3f s %5sx %4d MB' "$c" "${best[$c]}" "$speed" $((kib[$c] / 1024))
  done
  echo
}

echo "== many roots: 1, 2, 4, 8 and $all processors (speed-up over one)"
for model in 400:SCSCb 1600:SCSCb 400:bcst; do
  roots=${model%%:*} kinds=${model#*:}
  "$make" "$bench_work/roots-$roots-$kinds.stp" "$roots" "$kinds" >/dev/null
  row "$bench_work/roots-$roots-$kinds.stp" "${ladder[@]}"
done
if [ -n "$corpus" ] && [ -d "$corpus/step" ]; then
  echo "== corpus (one root each): 1 and $all processors (the automatic choice keeps one process)"
  for f in "$corpus"/step/*; do
    [ "$(basename "$f")" = README.md ] || row "$f" 1 "$all"
  done
fi
echo "(best of $bench_rounds interleaved rounds; MB: peak resident memory of the largest process;"
echo " outputs identical to one processor; load $(bench_load))"
