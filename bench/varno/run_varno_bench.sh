#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# varno benchmark (not a test): memory and time of `varno check`,
# `check --strict`, `info --json` and `dump --json` on drawings of growing
# size (one facet set from stlimport of generated binary STLs), and what
# varno does with inputs it must refuse: a sparse 3 GiB file under a 1 GiB
# address-space limit, and /dev/zero.
#
# Peak memory is the peak resident set of /usr/bin/time. varno maps the
# drawing, so pages of the file that a command touches count there too;
# they are the page cache's, dropped under memory pressure, not memory
# varno allocates. A command that does not touch the payload (check of a
# facet set) stays at a few MiB whatever the size.
#
#   run_varno_bench.sh VARNO STLIMPORT GENERATOR
# Each figure is the fastest of several rounds, each beside its floor
# (reading the drawing, writing the output's size; bench/rounds.sh); the
# output goes to a file, as the floor's does.
# Environment: VARNO_BENCH_FACETS (space-separated facet counts, default
# "100000 1000000 10000000"), VARNO_BENCH_ROUNDS (5), VARNO_BENCH_DIR (a
# folder for the temporary files, default TMPDIR).
set -euo pipefail

varno=${1:?path of varno}
stlimport=${2:?path of stlimport}
generator=${3:?path of stl_bench_generate}
sizes=${VARNO_BENCH_FACETS:-100000 1000000 10000000}

if [ ! -x /usr/bin/time ]; then
  echo "varno bench: /usr/bin/time is needed (Debian package: time)" >&2
  exit 1
fi

work=$(mktemp -d "${VARNO_BENCH_DIR:-${TMPDIR:-/tmp}}/varno_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

bench_work=$work
bench_rounds=${VARNO_BENCH_ROUNDS:-5}
source "$(dirname "$0")/../rounds.sh"

echo "varno bench on $(nproc) processors, load $(bench_load); fastest of $bench_rounds rounds, each beside its floor"
for facets in $sizes; do
  "$generator" binary "$facets" "$work/in.stl"
  "$stlimport" "$work/in.stl" "$work/d.vno"
  rm -f "$work/in.stl"
  bytes=$(stat -c %s "$work/d.vno")
  echo "$facets facets, drawing of $((bytes / 1048576)) MiB, load $(bench_load):"
  bench_row "check" "$work/d.vno" - "$varno" check "$work/d.vno"
  bench_row "check --strict" "$work/d.vno" - "$varno" check --strict "$work/d.vno"
  bench_row "info --json" "$work/d.vno" - "$varno" info --json "$work/d.vno"
  bench_row "dump --json" "$work/d.vno" - "$varno" dump --json "$work/d.vno"
  rm -f "$work/d.vno" "$work/stdout"
done
echo "load after: $(bench_load)"

echo "inputs that are refused:"
truncate -s 3G "$work/huge.vno"
set +e
(ulimit -v 1048576; "$varno" check "$work/huge.vno" >/dev/null 2>"$work/stderr")
echo "  3 GiB file under a 1 GiB address-space limit: exit $? ($(cat "$work/stderr"))"
timeout 10 "$varno" check /dev/zero >/dev/null 2>"$work/stderr"
echo "  /dev/zero: exit $? ($(cat "$work/stderr"))"
