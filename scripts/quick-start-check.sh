#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the README's quick start as a new user would: in a fresh clone of the
# repository (its committed state), the build lines and then the commands,
# exactly as the README writes them, and checks what they made.
#
#   bash scripts/quick-start-check.sh [REPO]      (default: this clone)
#
# The install line (sudo apt-get install ./varno_*.deb) is the other way in
# and is left to scripts/install-check.sh. Every failing step says what
# failed.
set -euo pipefail
repo=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/varno-quick-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "quick-start-check: $*" >&2; exit 1; }

git clone -q "$repo" "$work/clone" || fail "cannot clone $repo"
cd "$work/clone"
# The code blocks of the README's "Quick start" part, in order.
awk '/^## Quick start/ { on = 1; next } /^## / { on = 0 } on && /^```/ { block = !block; if (block) n++; next }
     on && block { print > (dir "/block-" n ".sh") }' dir="$work" README.md
[ -f "$work/block-3.sh" ] || fail "the README's quick start has no three code blocks"
grep -q 'apt-get install' "$work/block-1.sh" || fail "the first block does not install the package"
# setup.sh needs root (or sudo) only for what is missing.
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
  sed -i 's|^bash scripts/setup.sh|: bash scripts/setup.sh|' "$work/block-2.sh"
fi
jobs=${VARNO_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "== the build lines"
sed "s|cmake --build build|cmake --build build -j $jobs|" "$work/block-2.sh" > "$work/build.sh"
cat "$work/block-2.sh"
bash -euo pipefail -c "$(cat "$work/build.sh"); $(cat "$work/block-3.sh")" > "$work/run.log" 2>&1 \
  || { tail -n 40 "$work/run.log"; fail "the quick start failed (above)"; }
echo "== the commands"
cat "$work/block-3.sh"
count=$(find out -name '*.vno' | wc -l)
[ "$count" -eq "$(find examples -type f | wc -l)" ] || fail "out/ holds $count drawings for $(find examples -type f | wc -l) examples"
for made in sample.html plate.html plate.png out/convert-summary.jsonl; do
  [ -s "$made" ] || fail "the quick start made no $made"
done
converted=$(grep -c '^converted ' "$work/run.log" || true)
[ "$converted" -eq "$count" ] || { cat "$work/run.log"; fail "jq shows $converted converted inputs, not $count"; }
grep '^converted ' "$work/run.log"
echo "quick start passed in a fresh clone"
