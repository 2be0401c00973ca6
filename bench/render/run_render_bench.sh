#!/usr/bin/env bash
# Times `varno render` to PNG on a drawing of 1 million facets and one of
# 100,000 polylines, with peak memory, beside the time of `varno check` on
# the same files (SVG, shaded PNG and PDF too). Peak memory is the resident
# size, which counts the pages of the mapped drawing.
#   bench/render/run_render_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target varno-render make_bench_drawings render_bench_check >/dev/null
# varno-render runs the same entry point as `varno render`.
render=("$bin/varno-render")
check=("$bin/render_bench_check")
if cmake --build "$build" --target varno >/dev/null 2>&1 && [ -x "$bin/varno" ]; then check=("$bin/varno" check); fi

"$bin/make_bench_drawings" facets "$work/facets.vno" 1000000
"$bin/make_bench_drawings" polylines "$work/polylines.vno" 100000

measure() {  # label, command...: prints seconds and peak resident KB
  local label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
  read -r seconds kb <"$work/time"
  printf '  %-22s %7.2f s  %8d KB peak\n' "$label" "$seconds" "$kb"
}

for name in facets polylines; do
  file="$work/$name.vno"
  echo "$name.vno ($(du -h "$file" | cut -f1))"
  measure "check (${check[*]##*/})" "${check[@]}" "$file"
  measure "render to PNG" "${render[@]}" "$file" -o "$work/$name.png"
  measure "render to SVG" "${render[@]}" "$file" -o "$work/$name.svg"
  if [ "$name" = facets ]; then
    measure "render to PNG --shade" "${render[@]}" "$file" -o "$work/$name-shaded.png" --shade
    measure "render to PDF" "${render[@]}" "$file" -o "$work/$name.pdf"
  fi
done
