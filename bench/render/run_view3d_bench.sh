#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times `varno view --3d` on a mesh of a million facets: writing the page,
# and opening it in headless chromium (software WebGL) until the scene is
# drawn (the page's data-ready attribute).
#   bash bench/render/run_view3d_bench.sh [BUILD]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/varno-view3d-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v chromium > /dev/null || { echo "no chromium: nothing to time" >&2; exit 1; }
# A binary STL of 1,000,000 facets on a wavy grid.
python3 - "$work/mesh.stl" <<'PY'
import math, struct, sys
n = 1000
with open(sys.argv[1], "wb") as f:
    f.write(b"\0" * 80 + struct.pack("<I", n * n))
    for i in range(n):
        for j in range(n):
            z = 5 * math.sin(0.05 * (i + j))
            f.write(struct.pack("<12fH", 0, 0, 1, i, j, z, i + 1, j, z, i, j + 1, z + 0.5, 0))
PY
"$build/bin/stlimport" "$work/mesh.stl" "$work/mesh.vno"
start=$(date +%s.%N)
"$build/bin/varno" view --3d "$work/mesh.vno" -o "$work/mesh.html"
written=$(date +%s.%N)
chromium --headless --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader --no-first-run \
  --user-data-dir="$work/profile" --virtual-time-budget=120000 --dump-dom "file://$work/mesh.html" 2>/dev/null \
  | grep -o 'data-ready="[^"]*"\|data-drawn-ms="[^"]*"' | tr '\n' ' ' > "$work/ready" || true
opened=$(date +%s.%N)
echo "1,000,000 facets: page $(stat -c %s "$work/mesh.html") bytes written in $(awk "BEGIN { printf \"%.2f\", $written - $start }") s;" \
  "chromium ran $(awk "BEGIN { printf \"%.2f\", $opened - $written }") s (start, virtual time, dump);" \
  "the page: $(cat "$work/ready")"
