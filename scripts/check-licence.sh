#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fails when a source, build or script file of the tree does not name its
# licence (an SPDX-License-Identifier line among its first three lines).
#   bash scripts/check-licence.sh
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while IFS= read -r f; do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: Apache-2.0' && continue
  echo "check-licence: $f does not name its licence (SPDX-License-Identifier: Apache-2.0)" >&2
  missing=1
done < <(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*.pyi' '*.cmake' '*.in' '*.1' '*.html' '*.bash' '*.fish' \
           'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run' 'packaging/completions/_varno' 'packaging/container/*')
[ "$missing" -eq 0 ] && echo "check-licence: every source file names its licence"
exit "$missing"
