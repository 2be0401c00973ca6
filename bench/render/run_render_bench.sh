#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times `varno render` to PNG, SVG and PDF (in its defaults) on a drawing of
# 1 million facets (a mesh: shaded, iso), one of 100 000 (facets large
# enough to be drawn with their edges) and one of 255 trimmed spline
# surfaces (a CAD model: hairlines, top view), beside rsvg-convert drawing
# our own SVG of the same drawing to a PNG of the same size, with peak
# memory; also `varno check` and `varno view` on the same files, and the
# time headless chromium takes to open and paint the view page once. Peak
# memory is the resident size, which counts the pages of the mapped drawing.
# Each figure is the fastest of several rounds, each beside its floor
# (reading the input, writing the output's size; bench/rounds.sh), and the
# machine's load is printed before and after.
#   bench/render/run_render_bench.sh [BUILD_DIR] [--ten-million]
# --ten-million adds a 10-million-facet mesh (a 960 MB drawing) and checks
# that xmllint and rsvg-convert open its SVG without special flags.
# Environment: RENDER_BENCH_ROUNDS (5).
set -euo pipefail
build=${1:-build}
big=${2:-}
bin="$build/bin"
bench_work=$(mktemp -d)
bench_rounds=${RENDER_BENCH_ROUNDS:-5}
trap 'rm -rf "$bench_work"' EXIT
source "$(dirname "$0")/../rounds.sh"

cmake --build "$build" --target varno make_bench_drawings >/dev/null
varno="$bin/varno"
rsvg=$(command -v rsvg-convert || true)
browser=$(command -v chromium || true)
work=$bench_work

echo "processors: $(nproc), load average: $(bench_load); fastest of $bench_rounds rounds, each beside its floor"
"$bin/make_bench_drawings" facets "$work/facets.vno" 1000000
"$bin/make_bench_drawings" facets "$work/edged.vno" 100000
"$bin/make_bench_drawings" surfaces "$work/surfaces.vno" 255
names=(facets edged surfaces)
if [ "$big" = --ten-million ]; then
  "$bin/make_bench_drawings" facets "$work/facets10m.vno" 10000000
  names+=(facets10m)
fi

for name in "${names[@]}"; do
  file="$work/$name.vno"
  echo "$name.vno ($(du -h "$file" | cut -f1)), load $(bench_load)"
  bench_row "varno check" "$file" - "$varno" check "$file"
  bench_row "varno render to PNG" "$file" "$work/$name.png" "$varno" render "$file" -o "$work/$name.png"
  bench_row "varno render to SVG" "$file" "$work/$name.svg" "$varno" render "$file" -o "$work/$name.svg"
  bench_row "varno render to PDF" "$file" "$work/$name.pdf" "$varno" render "$file" -o "$work/$name.pdf"
  if [ -n "$rsvg" ]; then
    width=$(sed -n 's/.*viewBox="0 0 \([0-9]*\) \([0-9]*\)".*/\1/p' "$work/$name.svg" | head -n 1)
    bench_row "rsvg-convert our SVG to PNG" "$work/$name.svg" "$work/$name-rsvg.png" \
      "$rsvg" --width "$width" "$work/$name.svg" -o "$work/$name-rsvg.png"
  else
    echo "  (rsvg-convert not installed: apt-get install librsvg2-bin)"
  fi
  bench_row "varno view to HTML" "$file" "$work/$name.html" "$varno" view "$file" -o "$work/$name.html"
  if [ -n "$browser" ] && [ "$name" != facets10m ]; then
    # Start, parse, lay out and paint the page once (software drawing).
    seconds=$(bench_time "$browser" --headless --no-sandbox --disable-gpu \
      --user-data-dir="$work/profile-$name" --window-size=1200,800 --screenshot="$work/$name-page.png" \
      "file://$work/$name.html")
    printf '  %-34s %8.3f s (once)\n' "the page in headless chromium" "$seconds"
  fi
  printf '  %-34s %s SVG, %s HTML, largest attribute %s bytes\n' "sizes" \
    "$(du -h "$work/$name.svg" | cut -f1)" "$(du -h "$work/$name.html" | cut -f1)" \
    "$(grep -o '="[^"]*"' "$work/$name.svg" | awk '{ if (length($0) > m) m = length($0) } END { print m - 3 }')"
  if [ "$name" = facets10m ]; then
    xmllint --noout "$work/$name.svg" && echo "  xmllint opens the SVG without flags"
    [ -n "$rsvg" ] && "$rsvg" "$work/$name.svg" -o /dev/null && echo "  rsvg-convert opens the SVG without flags"
  fi
done
echo "load average after: $(bench_load)"
