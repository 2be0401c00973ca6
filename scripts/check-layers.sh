#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fails when a source file includes a header from a folder on its own floor
# or above it. Every folder of product code has a floor; a folder may
# include its own headers and those of lower floors only, so the include
# arrows all point down and each room can be read, built and changed with
# what lies beneath it alone. Tests, fuzz targets and benchmarks stand above
# everything and may include any folder.
#
#   bash scripts/check-layers.sh        # from anywhere in the tree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# folder floor (the longest folder prefix of a path decides)
floors='
base 0
model/format 0
varno 0
model 1
platform 1
converter 2
cad 2
stl 3
glyphs 3
metafile 3
iges 3
step 3
launcher 3
plugins 3
packaging 3
tools/dump 4
tools/glyphgen 4
tools/batch 5
tools/render 5
tools/varno 6
python 7
'
top_folders='tests fuzz bench'

floor_of() { # path -> "folder floor" of its longest matching prefix, or nothing
  awk -v p="$1" 'NF == 2 { if ((p == $1 || index(p, $1 "/") == 1) && length($1) > best) { best = length($1); hit = $1 " " $2 } }
                 END { if (hit != "") print hit }' <<<"$floors"
}

status=0
while IFS= read -r file; do
  top=${file%%/*}
  case " $top_folders " in *" $top "*) continue ;; esac
  read -r own own_floor <<<"$(floor_of "$(dirname "$file")")" || true
  if [ -z "${own:-}" ]; then
    echo "check-layers: $file lies in a folder with no floor; give it one in scripts/check-layers.sh" >&2
    status=1
    continue
  fi
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    read -r dep dep_floor <<<"$(floor_of "$(dirname "$inc")")" || true
    [ -n "${dep:-}" ] || continue  # a header beside the file, or outside the tree
    [ "$dep" = "$own" ] && continue
    if [ "$dep_floor" -ge "$own_floor" ]; then
      echo "check-layers: $file (floor $own_floor, $own) includes $inc (floor $dep_floor, $dep)" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')

if [ "$status" -eq 0 ]; then echo "check-layers: every include points to a lower floor"; fi
exit "$status"
