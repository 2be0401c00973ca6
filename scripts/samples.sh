#!/usr/bin/env bash
# Converts every bundled sample in examples/ into a drawing under out/ and
# prints what each drawing holds. Installs and builds what it needs first.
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
exit $status
