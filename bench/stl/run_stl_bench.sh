#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# stlimport benchmark (not a test): generates a large binary and a large
# ASCII STL in a temporary folder, converts each with stlimport and prints
# time, throughput, facets per second and peak memory beside references
# measured in the same run:
#   I/O floor   reading the input twice and writing a file of the output's
#               size once, in 1 MiB blocks:
#                 cat IN IN >/dev/null; dd if=/dev/zero of=OUT bs=1M count=SIZE iflag=count_bytes
#   admesh -c   admesh reading the file (no checks)
#   assimp      assimp info FILE -r -s (raw import, minimal output)
#   numpy-stl   stl.mesh.Mesh.from_file(FILE) in Debian's python3
# The floor and stlimport are measured in interleaved rounds (floor, ours,
# floor, ours, ...) and each is given as its fastest round, so that both see
# the same machine; the peers run once each, on all processors.
# Each input is converted on a ladder of processors (taskset -c 0..k-1 for k
# = 1, 2, 4 and all), the floor pinned the same way, and each rung prints
# stlimport's ratio to its floor. Beside the large inputs, small ASCII ones
# (1 MiB and more) show where the reading in parts begins.
#
#   run_stl_bench.sh STLIMPORT GENERATOR
# Environment: STL_BENCH_BINARY_FACETS (10000000), STL_BENCH_ASCII_FACETS
# (1000000), STL_BENCH_SMALL_ASCII_FACETS ("4300 40000"; about 1 and 10 MB),
# STL_BENCH_ROUNDS (5), STL_BENCH_PEERS (1; 0 skips the peers),
# STL_BENCH_DIR (a folder for the temporary files, default TMPDIR).
set -euo pipefail

stlimport=${1:?path of stlimport}
generator=${2:?path of stl_bench_generate}
binary_facets=${STL_BENCH_BINARY_FACETS:-10000000}
ascii_facets=${STL_BENCH_ASCII_FACETS:-1000000}
small_ascii_facets=${STL_BENCH_SMALL_ASCII_FACETS:-4300 40000}
rounds=${STL_BENCH_ROUNDS:-5}
peers=${STL_BENCH_PEERS:-1}

if [ ! -x /usr/bin/time ]; then
  echo "stl bench: /usr/bin/time is needed (Debian package: time)" >&2
  exit 1
fi

work=$(mktemp -d "${STL_BENCH_DIR:-${TMPDIR:-/tmp}}/stl_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command; sets seconds (wall clock, to the millisecond) and peak_kib.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "stl bench: command failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  end=$(date +%s%N)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  read -r peak_kib <"$work/time"
}

row() {  # label seconds peak_kib input_bytes facets floor_seconds ours_seconds
  awk -v label="$1" -v s="$2" -v kib="$3" -v bytes="$4" -v n="$5" -v floor="$6" -v ours="$7" 'BEGIN {
    t = (s > 0) ? s : 0.001
    f = (floor > 0) ? floor : 0.001
    o = (ours > 0) ? ours : 0.001
    printf "  %-14s %8.4f s %9.1f MB/s %12.0f facets/s %8.1f MiB %7.2fx floor %7.2fx stlimport\n",
           label, s, bytes / 1e6 / t, n / t, kib / 1024, t / f, t / o
  }'
}

peer() {  # label input_bytes facets floor ours command...
  local label=$1 bytes=$2 n=$3 floor=$4 ours=$5
  shift 5
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "  $label: not installed"
    return
  fi
  measure "$@"
  row "$label" "$seconds" "$peak_kib" "$bytes" "$n" "$floor" "$ours"
}

# The processors of the ladder: 1, 2, 4 and all, as far as the machine has them.
ladder() {
  local all k
  all=$(nproc)
  for k in 1 2 4; do [ "$k" -lt "$all" ] && echo "$k"; done
  echo "$all"
}

# Interleaved rounds of the floor and stlimport on processors 0..cpus-1;
# sets floor, floor_kib, ours, ours_kib (the fastest round of each).
rounds_on() {  # cpus input output input_bytes output_bytes
  local cpus=$1 input=$2 output=$3 input_bytes=$4 output_bytes=$5 floor_out="$work/floor.out" round pin
  pin="taskset -c 0-$(($1 - 1))"
  floor=0 floor_kib=0 ours=0 ours_kib=0
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$floor_out" "$output"
    measure $pin bash -c "cat '$input' '$input' >/dev/null && dd if=/dev/zero of='$floor_out' bs=1M count=$output_bytes iflag=count_bytes status=none"
    if [ "$round" -eq 1 ] || awk -v a="$seconds" -v b="$floor" 'BEGIN { exit !(a < b) }'; then
      floor=$seconds floor_kib=$peak_kib
    fi
    rm -f "$floor_out"
    measure $pin "$stlimport" "$input" "$output"
    if [ "$round" -eq 1 ] || awk -v a="$seconds" -v b="$ours" 'BEGIN { exit !(a < b) }'; then
      ours=$seconds ours_kib=$peak_kib
    fi
    if [ "$(stat -c %s "$output")" -ne "$output_bytes" ]; then
      echo "stl bench: stlimport wrote $(stat -c %s "$output") bytes, expected $output_bytes" >&2
      exit 1
    fi
  done
  rm -f "$output"
}

run_form() {  # form facets [peers]
  local form=$1 facets=$2 with_peers=${3:-$peers}
  local input="$work/$form.stl" output="$work/$form.vno"
  "$generator" "$form" "$facets" "$input"
  local input_bytes output_bytes
  input_bytes=$(stat -c %s "$input")
  output_bytes=$((404 + 116 + 96 * facets))
  cat "$input" >/dev/null  # into the page cache, as for every run below

  echo "$form STL: $facets facets, $(awk -v b="$input_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB in," \
       "$(awk -v b="$output_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB out;" \
       "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "  (time; MB/s of input; facets/s; peak memory; time relative to the I/O floor and to stlimport;"
  echo "   floor and stlimport: fastest of $rounds interleaved rounds, both pinned to the same processors)"
  local cpus
  for cpus in $(ladder); do
    rounds_on "$cpus" "$input" "$output" "$input_bytes" "$output_bytes"
    row "floor, $cpus cpu" "$floor" "$floor_kib" "$input_bytes" "$facets" "$floor" "$ours"
    row "ours, $cpus cpu" "$ours" "$ours_kib" "$input_bytes" "$facets" "$floor" "$ours"
  done
  if [ "$with_peers" -ne 0 ]; then
    peer "admesh -c" "$input_bytes" "$facets" "$floor" "$ours" admesh -c "$input"
    peer "assimp" "$input_bytes" "$facets" "$floor" "$ours" assimp info "$input" -r -s
    if /usr/bin/python3 -c 'import stl.mesh' 2>/dev/null; then
      peer "numpy-stl" "$input_bytes" "$facets" "$floor" "$ours" \
        /usr/bin/python3 -W ignore -c 'import sys; from stl import mesh; mesh.Mesh.from_file(sys.argv[1])' "$input"
    else
      echo "  numpy-stl: not installed (Debian package: python3-stl)"
    fi
  fi
  echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -f "$input"
  echo
}

# Wall times depend on what else the machine runs: the load goes with them.
echo "stlimport benchmark on $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
     "$(date -u '+%Y-%m-%d %H:%M UTC')"
echo
run_form binary "$binary_facets"
run_form ascii "$ascii_facets"
for small in $small_ascii_facets; do run_form ascii "$small" 0; done
