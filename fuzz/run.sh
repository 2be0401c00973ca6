#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang and runs each of them.
#
#   fuzz/run.sh SECONDS [BUILD_DIR]
#
# Every target runs for SECONDS, at most VARNO_FUZZ_PARALLEL (default 4) at
# a time, so the whole run takes about ceil(targets / 4) * SECONDS plus the
# build. Seeds: small inputs made by fuzz_seedgen, the sample files of
# VARNO_CORPUS_DIR (default ../shared/corpus, skipped when absent) and the
# kept regressions of fuzz/regressions/<target>/; they are copied into the
# work folder (VARNO_FUZZ_WORK, default fuzz/work), where the corpora grow
# and libFuzzer leaves what it finds (fuzz/work/<target>/artifacts/).
#
# Environment: VARNO_FUZZ_TARGETS (space-separated; default every target but
# iges, cadimport's, which runs only when named), VARNO_FUZZ_PARALLEL,
# VARNO_FUZZ_WORK, VARNO_CORPUS_DIR, VARNO_FUZZ_SOURCE (the source tree, for a
# copy of this script run from elsewhere), VARNO_FUZZ_SEED (see below).
#
# A run is by time and its mutations are random, so two runs differ. With
# VARNO_FUZZ_SEED set, each target instead makes a fixed number of
# executions from that seed (SECONDS times the target's usual rate on one
# core, so about SECONDS on a machine like ours), and a fresh work folder
# gives the same run every time: CI uses it, so that what passes before a
# push passes after. Three times SECONDS still bounds a slow machine.
#
# Prints a table of executions, coverage (cov/ft) and findings per target and
# exits non-zero when a target found something (a crash, a sanitizer report,
# a leak, a timeout, an out-of-memory, a broken property) or the build failed.
set -u -o pipefail

usage() { echo "usage: fuzz/run.sh SECONDS [BUILD_DIR]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
case "$1" in '' | *[!0-9]*) usage ;; esac
seconds=$1

root=${VARNO_FUZZ_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
build=$(realpath -m "${2:-$root/build-fuzz}")
work=$(realpath -m "${VARNO_FUZZ_WORK:-$root/fuzz/work}")
corpus=${VARNO_CORPUS_DIR:-$root/../shared/corpus}
parallel=${VARNO_FUZZ_PARALLEL:-4}
# cadimport's and stepimport's targets (iges and step, where Open CASCADE is
# installed) run only when named: Open CASCADE's own healing can spend minutes on one crafted entity,
# which would make a short run's length depend on luck.
read -r -a targets <<< "${VARNO_FUZZ_TARGETS:-stl glyphsheet emf wmf reader varno render model}"

# --- build ---
compiler=$(command -v clang++ || command -v clang++-14 || true)
ccompiler=$(command -v clang || command -v clang-14 || true)
if [ -z "$compiler" ] || [ -z "$ccompiler" ]; then
  echo "fuzz: clang is not installed (bash scripts/setup.sh installs it)" >&2
  exit 1
fi
generator=()
command -v ninja > /dev/null && [ ! -f "$build/Makefile" ] && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNO_FUZZ=ON -DVARNO_TESTS=OFF -DVARNO_BENCH=OFF \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_C_COMPILER="$ccompiler" > "$build.configure.log" 2>&1 || {
    cat "$build.configure.log" >&2
    echo "fuzz: configuring $build failed" >&2
    exit 1
  }
fi
# Only the targets this configuration defines (fuzz_iges needs Open CASCADE).
defined=$(cmake --build "$build" --target help 2> /dev/null | grep -o 'fuzz_[a-z]*' | sort -u)
build_targets=(fuzz_seedgen)
kept=()
for t in "${targets[@]}"; do
  if grep -qx "fuzz_$t" <<< "$defined"; then
    build_targets+=("fuzz_$t")
    kept+=("$t")
  elif [ -n "${VARNO_FUZZ_TARGETS:-}" ]; then
    echo "fuzz: no target fuzz_$t in $build" >&2
    exit 1
  else
    echo "fuzz: $build has no fuzz_$t (its library is not built here); skipped" >&2
  fi
done
targets=("${kept[@]}")
if ! cmake --build "$build" -j 4 --target "${build_targets[@]}" > "$build.build.log" 2>&1; then
  tail -50 "$build.build.log" >&2
  echo "fuzz: building the fuzz targets failed" >&2
  exit 1
fi
bin=$build/bin

# --- seeds ---
mkdir -p "$work"
generated=$work/generated-seeds
rm -rf "$generated"
if [ -d "$corpus" ]; then
  "$bin/fuzz_seedgen" "$generated" "$corpus" || { echo "fuzz: fuzz_seedgen failed" >&2; exit 1; }
else
  "$bin/fuzz_seedgen" "$generated" || { echo "fuzz: fuzz_seedgen failed" >&2; exit 1; }
fi

# Sample folders and input size limit per target.
samples_of() {
  case "$1" in
    stl) echo stl ;;
    emf) echo emf ;;
    wmf) echo "wmf emf" ;;  # enhanced files exercise the placeable and type checks
    iges) echo iges ;;
    step) echo step ;;
    *) echo "" ;;
  esac
}
# The inspector and the renderer read drawings, as the reader does: they
# share its seeds and dictionary.
input_kind_of() {
  case "$1" in
    varno | render) echo reader ;;
    *) echo "$1" ;;
  esac
}
# Executions per second of one target on one core of a current machine,
# from fresh seeds (a fixed run's length).
rate_of() {
  case "$1" in
    stl) echo 300 ;;
    glyphsheet | emf) echo 2000 ;;
    wmf | varno | render) echo 1400 ;;
    reader) echo 20000 ;;
    model) echo 30000 ;;
    *) echo 50 ;;
  esac
}
max_len_of() {
  case "$1" in
    model) echo 4096 ;;
    varno | render) echo 16384 ;;
    stl | glyphsheet) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

prepare() {
  local t=$1 dir=$work/$1
  rm -rf "$dir/seeds" "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/seeds" "$dir/artifacts"
  local from
  from=$(input_kind_of "$t")
  cp "$generated/$from"/* "$dir/seeds/" 2> /dev/null || true
  local kind f
  for kind in $(samples_of "$t"); do
    [ -d "$corpus/$kind" ] || continue
    for f in "$corpus/$kind"/*; do
      [ -f "$f" ] || continue
      case "$f" in *.md | *.txt) continue ;; esac
      [ "$(stat -c %s "$f")" -le 262144 ] && cp "$f" "$dir/seeds/$kind-$(basename "$f")"
    done
  done
  if [ -d "$root/fuzz/regressions/$t" ]; then
    for f in "$root/fuzz/regressions/$t"/*; do
      case "$(basename "$f")" in README* | NOTES* | *.md) continue ;; esac
      [ -f "$f" ] && cp "$f" "$dir/seeds/regression-$(basename "$f")"
    done
  fi
}

run_one() {
  local t=$1 dir=$work/$1
  local dict=() extra=() limit=30
  local dictionary
  dictionary=$root/fuzz/dictionaries/$(input_kind_of "$t").dict
  [ -f "$dictionary" ] && dict=(-dict="$dictionary")
  # Open CASCADE's IGES transfer leaks what it had built when it gives up on
  # an entity midway; those leaks are the library's, so cadimport's target
  # looks for crashes and broken properties only.
  local asan=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
  if [ "$t" = iges ] || [ "$t" = step ]; then
    # Slow units inside Open CASCADE's transfer are the library's: only a
    # unit that runs for five minutes counts as a hang.
    extra=(-detect_leaks=0)
    asan="$asan:detect_leaks=0"
    limit=300
  else
    # No input of at most 64 KiB calls for a single block of 128 MiB: a
    # larger allocation is a count from the file trusted before its check.
    extra=(-malloc_limit_mb=128)
  fi
  local total=$seconds budget=() fixed=()
  if [ -n "${VARNO_FUZZ_SEED:-}" ]; then
    total=$((3 * seconds))
    budget=(-seed="$VARNO_FUZZ_SEED" -runs=$((seconds * $(rate_of "$t"))))
    # Comparisons of addresses steer the mutations too: the same addresses
    # on every run, where the machine allows it.
    setarch "$(uname -m)" -R true 2> /dev/null && fixed=(setarch "$(uname -m)" -R)
  fi
  (
    cd "$dir" || exit 1
    # The outer timeout only guards against a hung process; libFuzzer ends
    # the run itself after max_total_time.
    ASAN_OPTIONS=$asan \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      timeout --kill-after=30 $((total + 2 * limit + 60)) "${fixed[@]}" "$bin/fuzz_$t" \
      -max_total_time="$total" "${budget[@]}" -max_len="$(max_len_of "$t")" -timeout="$limit" -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "${dict[@]}" "${extra[@]}" \
      corpus seeds > "$dir/log" 2>&1
    echo $? > "$dir/rc"
  )
}

for t in "${targets[@]}"; do
  if [ ! -x "$bin/fuzz_$t" ]; then
    echo "fuzz: no target fuzz_$t" >&2
    exit 1
  fi
  prepare "$t"
  rm -f "$work/$t/rc" "$work/$t/log"
done

if [ -n "${VARNO_FUZZ_SEED:-}" ]; then
  echo "fuzz: running ${targets[*]}, a fixed run of about ${seconds}s each from seed $VARNO_FUZZ_SEED, $parallel at a time"
else
  echo "fuzz: running ${targets[*]} for ${seconds}s each, $parallel at a time"
fi
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

# --- report ---
status=0
printf '\n%-11s %12s %9s %7s %8s %8s %9s  %s\n' target executions exec/s cov ft corpus findings notes
for t in "${targets[@]}"; do
  dir=$work/$t
  log=$dir/log
  rc=$(cat "$dir/rc" 2> /dev/null || echo 1)
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" 2> /dev/null | tail -1 | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" 2> /dev/null | tail -1 | grep -o '[0-9]*$')
  if [ -z "$execs" ]; then
    # No final statistics (the run stopped on a finding): the last status line.
    execs=$(grep -o '^#[0-9]*' "$log" 2> /dev/null | tail -1 | tr -d '#')
  fi
  cov=$(grep -o 'cov: [0-9]*' "$log" 2> /dev/null | tail -1 | grep -o '[0-9]*$')
  ft=$(grep -o 'ft: [0-9]*' "$log" 2> /dev/null | tail -1 | grep -o '[0-9]*$')
  files=$(find "$dir/corpus" -type f 2> /dev/null | wc -l)
  findings=$(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) 2> /dev/null | wc -l)
  notes=""
  if [ "$findings" -gt 0 ] || [ "$rc" != 0 ]; then
    status=1
    [ "$findings" -eq 0 ] && findings=1
    notes=$(grep -m1 -E '==varno-fuzz==|ERROR: |runtime error|SUMMARY' "$log" 2> /dev/null | cut -c1-120)
    notes="${notes:-exit code $rc} (see $log)"
  fi
  printf '%-11s %12s %9s %7s %8s %8s %9s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
    "$files" "$findings" "$notes"
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: findings above; the inputs are in $work/<target>/artifacts/" >&2
fi
exit "$status"
