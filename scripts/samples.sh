#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Converts every sample in examples/ with `varno convert` (each file by its
# content) into out/, prints what each drawing holds and draws it to PNG in
# `varno render`'s defaults; writes pages to explore in a browser
# (out/sample.emf.html, and out/plate.igs.3d.html in 3-D) and prints the
# summary through jq. Installs and builds what it needs first (without the
# tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
varno=build/bin/varno

status=0
echo "== varno convert -o out examples/"
"$varno" convert -o out examples/ || status=1
for output in out/*.vno; do
  [ -f "$output" ] || continue
  echo "== $output"
  "$varno" info "$output" | sed 's/^/   /'
  if "$varno" help render >/dev/null 2>&1; then
    "$varno" render "$output" -o "${output%.vno}.png" && echo "   picture: ${output%.vno}.png"
  fi
done
if [ -f out/sample.emf.vno ] && "$varno" help view >/dev/null 2>&1; then
  "$varno" view out/sample.emf.vno -o out/sample.emf.html && echo "== viewer page: out/sample.emf.html (open it in a browser)"
  if [ -f out/plate.igs.vno ] && [ -f /usr/share/javascript/three/three.min.js ]; then
    "$varno" view --3d out/plate.igs.vno -o out/plate.igs.3d.html && echo "== 3-D page: out/plate.igs.3d.html"
  fi
fi
if command -v jq > /dev/null; then
  echo "== the summary (out/convert-summary.jsonl)"
  jq -r '"\(.status)\t\(.kind)\t\(.input)\t\(.elements // "-") elements\t\(.reason // "")"' out/convert-summary.jsonl
fi
exit $status
