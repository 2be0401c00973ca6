#!/usr/bin/env bash
# Converts every bundled sample in examples/ into a drawing under out/,
# prints what each drawing holds and draws it to PNG in `varno render`'s
# defaults (meshes iso and shaded, CAD models and 2-D drawings from the top,
# each page fitting what is drawn); writes a viewer page (`varno view`) for
# the enhanced metafile. Installs and builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

mkdir -p out
bin=build/bin
status=0

converter_for() {
  case "${1,,}" in
    *.stl) echo stlimport ;;
    *.emf) echo emfimport ;;
    *.wmf) echo wmfimport ;;
    *.igs|*.iges) echo cadimport ;;
    *.glyph) echo glyphsheet ;;
    *) echo "" ;;
  esac
}

for input in examples/*; do
  [ -f "$input" ] || continue
  tool=$(converter_for "$input")
  [ -n "$tool" ] || continue
  name=$(basename "$input")
  output="out/${name}.vno"
  echo "== $tool $input -> $output"
  if [ ! -x "$bin/$tool" ]; then
    echo "   ($tool is not built yet; skipped)"
    continue
  fi
  set +e
  "$bin/$tool" "$input" "$output"
  rc=$?
  set -e
  echo "   exit code $rc"
  if [ $rc -ne 0 ]; then status=1; continue; fi
  if [ -x "$bin/varno" ]; then
    "$bin/varno" info "$output" | sed 's/^/   /'
    if "$bin/varno" render --help >/dev/null 2>&1; then
      "$bin/varno" render "$output" -o "${output%.vno}.png" && echo "   picture: ${output%.vno}.png"
    fi
  fi
done
if [ -x "$bin/varno" ] && [ -f out/sample.emf.vno ] && "$bin/varno" view --help >/dev/null 2>&1; then
  "$bin/varno" view out/sample.emf.vno -o out/sample.emf.html && echo "== viewer page: out/sample.emf.html (open it in a browser)"
fi
exit $status
