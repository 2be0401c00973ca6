#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Python module benchmark (not a test): converts a generated binary STL of
# VARNO_BENCH_FACETS facets (default 10 M) with stlimport and runs
# facets_bench.py on the drawing (a 915 MiB file for 10 M facets; about
# 2 GiB of free memory are needed for the copies).
#   run_python_bench.sh PYTHON PACKAGE_DIR STLIMPORT GENERATOR
set -euo pipefail
python=${1:?interpreter}
package=${2:?folder holding the package varno}
stlimport=${3:?path of stlimport}
generator=${4:?path of stl_bench_generate}
facets=${VARNO_BENCH_FACETS:-10000000}
work=$(mktemp -d "${VARNO_BENCH_DIR:-${TMPDIR:-/tmp}}/python_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$generator" binary "$facets" "$work/in.stl"
"$stlimport" "$work/in.stl" "$work/d.vno"
rm -f "$work/in.stl"
PYTHONPATH="$package" "$python" "$(dirname "$0")/facets_bench.py" "$work/d.vno"
