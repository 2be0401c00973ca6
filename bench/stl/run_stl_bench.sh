#!/usr/bin/env bash
# stlimport benchmark (not a test): generates a large binary and a large
# ASCII STL in a temporary folder, converts each with stlimport and prints
# time, throughput and peak memory beside two references measured in the
# same run:
#   I/O floor  reading the input twice and writing a file of the output's size
#   admesh -c  reading the same file with admesh (no checks)
#
#   run_stl_bench.sh STLIMPORT GENERATOR
# Environment: STL_BENCH_BINARY_FACETS (10000000), STL_BENCH_ASCII_FACETS
# (2000000), STL_BENCH_DIR (a folder for the temporary files, default TMPDIR).
set -euo pipefail

stlimport=${1:?path of stlimport}
generator=${2:?path of stl_bench_generate}
binary_facets=${STL_BENCH_BINARY_FACETS:-10000000}
ascii_facets=${STL_BENCH_ASCII_FACETS:-2000000}

if [ ! -x /usr/bin/time ]; then
  echo "stl bench: /usr/bin/time is needed (Debian package: time)" >&2
  exit 1
fi
have_admesh=1
command -v admesh >/dev/null 2>&1 || have_admesh=0

work=$(mktemp -d "${STL_BENCH_DIR:-${TMPDIR:-/tmp}}/stl_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command; sets seconds and peak_kib.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "stl bench: command failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  read -r seconds peak_kib <"$work/time"
}

row() {  # label seconds peak_kib input_bytes facets reference_seconds
  awk -v label="$1" -v s="$2" -v kib="$3" -v bytes="$4" -v n="$5" -v ref="$6" 'BEGIN {
    t = (s > 0) ? s : 0.005
    ratio = (ref > 0) ? sprintf("%.2fx", s / ref) : "-"
    printf "  %-26s %8.2f s %9.1f MB/s %12.0f facets/s %8.1f MiB  %s\n",
           label, s, bytes / 1e6 / t, n / t, kib / 1024, ratio
  }'
}

run_form() {  # form facets
  local form=$1 facets=$2
  local input="$work/$form.stl" output="$work/$form.vno" floor_out="$work/floor.out"
  "$generator" "$form" "$facets" "$input"
  local input_bytes output_bytes
  input_bytes=$(stat -c %s "$input")
  output_bytes=$((404 + 116 + 96 * facets))
  cat "$input" >/dev/null  # into the page cache, as for every run below

  echo "$form STL: $facets facets, $(awk -v b="$input_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB in," \
       "$(awk -v b="$output_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB out"
  echo "  (columns: time, MB/s of input, facets/s, peak memory, time relative to the I/O floor)"

  measure bash -c "cat '$input' '$input' >/dev/null && head -c $output_bytes /dev/zero >'$floor_out'"
  local floor=$seconds
  row "I/O floor" "$seconds" "$peak_kib" "$input_bytes" "$facets" "$floor"
  rm -f "$floor_out"

  measure "$stlimport" "$input" "$output"
  local ours=$seconds ours_kib=$peak_kib
  row "stlimport" "$seconds" "$peak_kib" "$input_bytes" "$facets" "$floor"
  if [ "$(stat -c %s "$output")" -ne "$output_bytes" ]; then
    echo "stl bench: stlimport wrote $(stat -c %s "$output") bytes, expected $output_bytes" >&2
    exit 1
  fi
  rm -f "$output"

  if [ "$have_admesh" -eq 1 ]; then
    measure admesh -c "$input"
    row "admesh -c" "$seconds" "$peak_kib" "$input_bytes" "$facets" "$floor"
    awk -v a="$seconds" -v o="$ours" 'BEGIN { printf "  stlimport is %.1fx as fast as admesh -c\n", a / (o > 0 ? o : 0.005) }'
  else
    echo "  admesh -c: not installed (Debian package: admesh)"
  fi
  awk -v f="$floor" -v o="$ours" -v kib="$ours_kib" 'BEGIN {
    printf "  stlimport takes %.2fx the I/O floor; peak memory %.1f MiB\n", o / (f > 0 ? f : 0.005), kib / 1024 }'
  rm -f "$input"
  echo
}

# Wall times depend on what else the machine runs: the load goes with them.
echo "stlimport benchmark on $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
     "$(date -u '+%Y-%m-%d %H:%M UTC')"
echo
run_form binary "$binary_facets"
run_form ascii "$ascii_facets"
