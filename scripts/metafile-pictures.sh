#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders metafiles twice, for a look side by side: our conversion drawn by
# `varno render`, and the metafile itself drawn by Inkscape (Debian's
# inkscape, installed by setup.sh as an optional package) as a reference.
#
#   bash scripts/metafile-pictures.sh build OUTDIR [FILE.emf|FILE.wmf ...]
#
# Without files, every EMF and WMF of the corpus folder (VARNO_CORPUS_DIR,
# default ../shared/corpus beside the clone). Writes OUTDIR/NAME.varno.png
# and OUTDIR/NAME.reference.png (the latter only where Inkscape opens the
# file), 600 pixels wide.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: metafile-pictures.sh BUILD OUTDIR [FILES...]}
out=${2:?usage: metafile-pictures.sh BUILD OUTDIR [FILES...]}
shift 2
bin=$(cd "$build" && pwd)/bin
corpus=${VARNO_CORPUS_DIR:-$root/../shared/corpus}
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$corpus"/emf/*.emf "$corpus"/wmf/*.wmf)
fi
mkdir -p "$out"
have_inkscape=1
command -v inkscape >/dev/null || { have_inkscape=0; echo "metafile-pictures: no inkscape, our pictures only" >&2; }
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  case "$name" in *.emf) prog=emfimport ;; *.wmf) prog=wmfimport ;; *) continue ;; esac
  "$bin/$prog" "$f" "$out/$name.vno" || { echo "$name: $prog failed ($?)" >&2; continue; }
  "$bin/varno" render "$out/$name.vno" -o "$out/$name.varno.png" --width 600
  if [ "$have_inkscape" -eq 1 ]; then
    rm -f "$out/$name.reference.png"
    timeout 120 inkscape "$f" --export-type=png --export-filename="$out/$name.reference.png" \
      --export-width=600 --export-background=white >/dev/null 2>&1 || true
    [ -f "$out/$name.reference.png" ] || echo "$name: inkscape could not draw it" >&2
  fi
done
echo "metafile-pictures: written to $out"
