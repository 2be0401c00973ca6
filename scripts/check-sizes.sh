#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Lists product functions over 100 lines and product files over 600 lines
# (tests, fuzz targets and benchmarks aside); exits 1 when there is one.
#   bash scripts/check-sizes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ctags >/dev/null || { echo "check-sizes: universal-ctags is needed (apt-get install universal-ctags)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v -E '^(tests|fuzz|bench)/')
status=0
for f in "${files[@]}"; do
  lines=$(wc -l <"$f")
  if [ "$lines" -gt 600 ]; then echo "check-sizes: $f has $lines lines (more than 600)"; status=1; fi
done
while read -r name file start end; do
  length=$((end - start + 1))
  if [ "$length" -gt 100 ]; then echo "check-sizes: $file:$start $name has $length lines (more than 100)"; status=1; fi
done < <(ctags -x --_xformat='%N %F %n %{end}' --kinds-C++=f --fields=+ne -o - "${files[@]}" 2>/dev/null | awk 'NF == 4')
[ "$status" -eq 0 ] && echo "check-sizes: no product function over 100 lines, no product file over 600"
exit "$status"
