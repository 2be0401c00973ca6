# SPDX-License-Identifier: Apache-2.0
# Timing in rounds, for the benchmark scripts (sourced, not run): each
# figure is the fastest of several rounds, each round timing the command
# and then its floor right after it, so that both see the same machine:
#   floor  reading the input once and writing a file of the output's size
#          (cat IN >/dev/null; head -c SIZE /dev/zero >FILE)
# The caller sets bench_work (a temporary folder) and bench_rounds.

# The machine's load, for the header and footer lines.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# Wall seconds of a command, to the millisecond; its peak memory in KiB in
# bench_kib. Its standard output goes to $bench_work/stdout.
bench_time() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$bench_work/time" "$@" >"$bench_work/stdout" 2>"$bench_work/stderr" || {
    echo "bench: command failed: $*" >&2
    cat "$bench_work/stderr" >&2
    exit 1
  }
  end=$(date +%s%N)
  read -r bench_kib <"$bench_work/time"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
}

# bench_row LABEL INPUT OUTPUT command...: prints the command's fastest
# round, the fastest round of its floor and their ratio. OUTPUT is the file
# the command writes, or - for its standard output.
bench_row() {
  local label=$1 input=$2 output=$3 round t f best="" floor="" kib=0 size
  shift 3
  for ((round = 1; round <= bench_rounds; round++)); do
    t=$(bench_time "$@") || exit 1
    read -r bench_kib <"$bench_work/time"
    if [ "$output" = - ]; then size=$(stat -c %s "$bench_work/stdout"); else size=$(stat -c %s "$output"); fi
    f=$(bench_time bash -c "cat '$input' >/dev/null && head -c $size /dev/zero >'$bench_work/floor.out'") || exit 1
    rm -f "$bench_work/floor.out"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t kib=$bench_kib; fi
    if [ -z "$floor" ] || awk -v a="$f" -v b="$floor" 'BEGIN { exit !(a < b) }'; then floor=$f; fi
  done
  awk -v l="$label" -v t="$best" -v f="$floor" -v kib="$kib" -v size="$size" 'BEGIN {
    tt = t > 0 ? t : 0.0001; ff = f > 0 ? f : 0.0001
    printf "  %-34s %8.3f s  floor %7.3f s  %7.2fx floor  %8.1f MB out %8.1f MB/s  %8d KB peak\n",
           l, t, f, tt / ff, size / 1e6, size / 1e6 / tt, kib
  }'
}
