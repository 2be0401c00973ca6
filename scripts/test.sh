#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the project twice (plain, and with address and undefined-behaviour
# sanitizers) and runs every test in both builds, then the tests of the
# threaded parts under the thread sanitizer. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test

jobs=$(nproc 2>/dev/null || echo 2)

# Every part of the suite is switched on explicitly: a missing dependency
# stops the configure step instead of leaving a part (and its tests) out.
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DVARNO_WERROR=ON -DVARNO_IGES=ON -DVARNO_PLUGINS=ON -DVARNO_RENDER=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build =="
# VARNO_PLAIN_BUILD names another folder for the plain build (CI uses one
# whose name holds a dot).
run_build "${VARNO_PLAIN_BUILD:-build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (address, undefined) =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNO_SANITIZE=ON -DVARNO_BENCH=OFF

echo "== thread-sanitizer build (the tests of the threaded and forking parts) =="
# The parts that run threads or worker processes: the STL reader in parts,
# the JSON printer's pieces, the PDF writer's deflate threads, the batch
# runner and the CAD importers' workers.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
tsan_tests=(stl_tests reader_tests convert_tests iges_worker_import_test step_worker_test render_tests)
cmake -S . -B build-tsan -G Ninja -DVARNO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_TSAN=ON \
  -DVARNO_BENCH=OFF -DVARNO_PYTHON=OFF
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
for test in "${tsan_tests[@]}"; do
  echo "-- $test"
  build-tsan/bin/"$test" --gtest_brief=1
done

echo "all tests passed in the three builds"
