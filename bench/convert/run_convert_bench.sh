#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# varno convert benchmark (not a test): about 5,000 mixed small files (copies
# of the corpus's small files and of generated STL and glyph files, in 50
# folders), converted three ways with the same converters, one job per
# processor:
#   varno convert -j N   kind by content, digests, stamps, summary
#   xargs -P N           a prepared list of "converter input output", each
#                        started directly (through env, no shell)
#   GNU parallel -j N    the same list, one shell per job (its usual way)
# and prints files per second for each (best of ROUNDS runs, alternating),
# then the rate of a varno convert rerun that finds every output up to date.
#
#   run_convert_bench.sh BINDIR [CORPUS]
# Environment: CONVERT_BENCH_FILES (5000), CONVERT_BENCH_JOBS (the processor
# count), CONVERT_BENCH_ROUNDS (3), CONVERT_BENCH_DIR (temporary folder's
# parent, default TMPDIR).
set -euo pipefail

bin=$(cd "${1:?folder of varno and the converters}" && pwd)
corpus=${2:-}
files=${CONVERT_BENCH_FILES:-5000}
jobs=${CONVERT_BENCH_JOBS:-$(nproc)}
rounds=${CONVERT_BENCH_ROUNDS:-3}
have_parallel=1
command -v parallel >/dev/null 2>&1 || { have_parallel=0; echo "convert bench: GNU parallel not found (Debian package: parallel); its row is left out" >&2; }

# No dot in the folder names: cadimport cuts its log name at the first one.
work=$(mktemp -d "${CONVERT_BENCH_DIR:-${TMPDIR:-/tmp}}/convert-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- The pool: small inputs of every kind, each with its converter. ---
pool="$work/pool"
mkdir -p "$pool"
: > "$work/pool.list"  # converter file
add_pool() { echo "$1 $2" >> "$work/pool.list"; }

if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  for group in emf:emfimport wmf:wmfimport stl:stlimport iges:cadimport; do
    dir=${group%%:*} prog=${group##*:}
    [ -x "$bin/$prog" ] || continue
    for f in "$corpus/$dir"/*; do
      [ -f "$f" ] || continue
      case "$f" in *.md|*.txt) continue ;; esac
      size=$(stat -c %s "$f")
      [ "$size" -le 65536 ] || continue
      # Only inputs their converter accepts: the three ways then do the same work.
      "$bin/$prog" "$f" "$work/probe.vno" >/dev/null 2>&1 || continue
      cp "$f" "$pool/$dir-$(basename "$f")"
      add_pool "$prog" "$dir-$(basename "$f")"
    done
  done
fi
for kind in sample empty full; do
  "$bin/glyphgen" "$kind" "$pool/glyph-$kind.glyph"
  add_pool glyphsheet "glyph-$kind.glyph"
done
# Small ASCII and binary STL solids of 4 to 400 facets.
for n in 4 12 40 120 400; do
  awk -v n="$n" 'BEGIN { srand(n); print "solid gen" n;
    for (i = 0; i < n; i++) { print " facet normal 0 0 1"; print "  outer loop";
      for (v = 0; v < 3; v++) printf "   vertex %.4f %.4f %.4f\n", rand() * 100, rand() * 100, rand() * 10;
      print "  endloop"; print " endfacet" }
    print "endsolid gen" n }' > "$pool/ascii-$n.stl"
  add_pool stlimport "ascii-$n.stl"
  perl -e '
    my $n = shift; srand($n);
    print pack("A80", "generated binary solid"), pack("V", $n);
    for (1 .. $n) { print pack("f<12", 0, 0, 1, map { rand(100) } 1 .. 9), "\0\0" }' "$n" > "$pool/binary-$n.stl"
  add_pool stlimport "binary-$n.stl"
done
pool_size=$(wc -l < "$work/pool.list")

# --- The inputs: the pool repeated up to the file count, in 50 folders. ---
in="$work/in"
: > "$work/jobs.list"  # converter input output, for xargs and parallel
i=0
while [ "$i" -lt "$files" ]; do
  while read -r prog name && [ "$i" -lt "$files" ]; do
    folder="f$((i % 50))"
    mkdir -p "$in/$folder"
    cp "$pool/$name" "$in/$folder/$i-$name"
    echo "$bin/$prog $in/$folder/$i-$name @OUT@/$folder/$i-$name.vno" >> "$work/jobs.list"
    i=$((i + 1))
  done < "$work/pool.list"
done
bytes=$(du -sb "$in" | cut -f1)

# Each way writes into a fresh output folder with the same subfolders.
fresh_out() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  for k in $(seq 0 49); do mkdir -p "$work/out/f$k"; done
  sed "s|@OUT@|$work/out|" "$work/jobs.list" > "$work/jobs.now"
}

run_varno() { "$bin/varno" convert -o "$work/out" -j "$jobs" "$in" 2>/dev/null || true; }
run_xargs() { xargs -P "$jobs" -n 3 env < "$work/jobs.now" >/dev/null 2>&1 || true; }
run_parallel() { parallel --will-cite -j "$jobs" --colsep ' ' '{1} {2} {3}' :::: "$work/jobs.now" >/dev/null 2>&1 || true; }

declare -A best
ways=(varno xargs)
[ "$have_parallel" -eq 1 ] && ways+=(parallel)
for round in $(seq 1 "$rounds"); do
  for way in "${ways[@]}"; do
    fresh_out
    start=$(date +%s%N)
    "run_$way"
    end=$(date +%s%N)
    ns=$((end - start))
    outputs=$(find "$work/out" -name '*.vno' | wc -l)
    if [ "$outputs" -ne "$files" ]; then
      echo "convert bench: $way wrote $outputs of $files outputs" >&2
      exit 1
    fi
    if [ -z "${best[$way]:-}" ] || [ "$ns" -lt "${best[$way]}" ]; then best[$way]=$ns; fi
  done
done

# A rerun over outputs that are all up to date: digests and stamps only.
fresh_out
run_varno
start=$(date +%s%N)
"$bin/varno" convert -o "$work/out" -j "$jobs" "$in" 2>/dev/null
end=$(date +%s%N)
rerun_ns=$((end - start))
if [ "$(grep -c '"status":"skipped"' "$work/out/convert-summary.jsonl")" -ne "$files" ]; then
  echo "convert bench: the rerun did not skip every input" >&2
  exit 1
fi

echo "varno convert benchmark: $files files ($pool_size distinct inputs, $((bytes / 1024)) KiB), $jobs jobs,"
echo "  $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg); best of $rounds rounds"
printf '  %-28s %10s %12s %10s\n' "way" "seconds" "files/s" "vs xargs"
for way in "${ways[@]}"; do
  case $way in
    varno) label="varno convert -j $jobs" ;;
    xargs) label="xargs -P $jobs" ;;
    parallel) label="GNU parallel -j $jobs" ;;
  esac
  awk -v label="$label" -v ns="${best[$way]}" -v ref="${best[xargs]}" -v n="$files" \
    'BEGIN { printf "  %-28s %10.2f %12.0f %9.2fx\n", label, ns / 1e9, n / (ns / 1e9), ref / ns }'
done
awk -v label="varno convert, all up to date" -v ns="$rerun_ns" -v n="$files" \
  'BEGIN { printf "  %-28s %10.2f %12.0f\n", label, ns / 1e9, n / (ns / 1e9) }'
