#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Converts every input we keep at hand with the programs of one build, under a
# fixed clock, so that two builds can be compared byte for byte:
#
#   bash scripts/convert-all.sh build   /tmp/before
#   bash scripts/convert-all.sh build-x /tmp/after
#   diff -r /tmp/before /tmp/after && echo identical
#
# Inputs: the real files of the corpus folder (VARNO_CORPUS_DIR, default
# ../shared/corpus beside the clone, skipped when absent), examples/, the kept
# fuzz regressions of the converter targets and the glyph files glyphgen
# writes. Each output lands as OUTDIR/<group>/<file>.vno (with cadimport's
# .log beside it); OUTDIR/exit-codes.txt holds one line per input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: convert-all.sh BUILD OUTDIR}
out=${2:?usage: convert-all.sh BUILD OUTDIR}
bin=$(cd "$build" && pwd)/bin
corpus=${VARNO_CORPUS_DIR:-$root/../shared/corpus}
command -v faketime >/dev/null || { echo "convert-all: faketime is needed (apt-get install faketime)" >&2; exit 1; }

rm -rf "$out"; mkdir -p "$out"
out=$(cd "$out" && pwd)
codes="$out/exit-codes.txt"
: > "$codes"

convert() { # program group input
  local prog=$1 group=$2 in=$3 name rc
  name=$(basename "$in")
  mkdir -p "$out/$group"
  set +e
  (cd "$out/$group" && TZ=UTC faketime -f '2026-01-01 12:00:00' "$bin/$prog" "$in" "$name.vno" >"$name.console" 2>&1)
  rc=$?
  set -e
  [ -s "$out/$group/$name.console" ] || rm -f "$out/$group/$name.console"
  echo "$group/$name $prog $rc" >> "$codes"
}

kind_program() {
  case "$1" in
    emf) echo emfimport ;; wmf) echo wmfimport ;; stl) echo stlimport ;;
    iges|igs) echo cadimport ;; step|stp) echo stepimport ;; glyph|glyphsheet) echo glyphsheet ;; *) echo "" ;;
  esac
}

if [ -d "$corpus" ]; then
  for dir in "$corpus"/*/; do
    group=$(basename "$dir"); prog=$(kind_program "$group")
    [ -n "$prog" ] || continue
    for f in "$dir"*; do [ -f "$f" ] && convert "$prog" "corpus-$group" "$f"; done
  done
fi

for f in "$root"/examples/*; do
  [ -f "$f" ] || continue
  prog=$(kind_program "${f##*.}")
  [ -n "$prog" ] && convert "$prog" examples "$f"
done

for dir in "$root"/fuzz/regressions/*/; do
  [ -d "$dir" ] || continue
  group=$(basename "$dir"); prog=$(kind_program "$group")
  [ -n "$prog" ] || continue
  for f in "$dir"*; do
    [ -f "$f" ] && [ "$(basename "$f")" != NOTES ] && convert "$prog" "regressions-$group" "$f"
  done
done

if [ -x "$bin/glyphgen" ]; then
  mkdir -p "$out/glyphgen-inputs"
  for k in sample empty full; do
    "$bin/glyphgen" "$k" "$out/glyphgen-inputs/$k.glyph"
    convert glyphsheet glyphgen "$out/glyphgen-inputs/$k.glyph"
  done
fi

echo "convert-all: $(wc -l < "$codes") inputs converted into $out"
