#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the project needs from Debian's packages; does nothing when
# everything is present already. Needs root or sudo.
#
#   bash scripts/setup.sh          building the suite and running scripts/samples.sh
#   bash scripts/setup.sh test     that, and the test, browser and benchmark tools
#                                  (scripts/test.sh, .ci/run)
set -euo pipefail

# Building (compiler, CMake, Ninja, Open CASCADE 7.6, cairo and fontconfig,
# OpenSSL's libcrypto for convert's stamps), three.js for `varno view --3d`,
# jq for the summaries of the quick start.
packages=(
  build-essential cmake ninja-build pkg-config
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev
  libcairo2-dev libpng-dev libssl-dev
  libjs-three jq
  python3-dev python3-numpy python3-pybind11                # the Python module
)
optional=()
if [ "${1:-}" = test ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev   # the tests and benchmarks
    poppler-utils                                             # pdftoppm: PDF pages compared as pictures
    clang libclang-rt-14-dev                                  # fuzzing
    clang-format universal-ctags                              # the format and size checks
    admesh assimp-utils python3-stl time faketime parallel librsvg2-bin bc  # benchmark references, fixed clocks
    dpkg-dev file groff-base lintian                          # the install check
    zsh fish                                                  # the completion test
    slurm-wlm munge                                           # the one-node Slurm check
    python3-pytest python3-setuptools python3-venv python3-pip doxygen  # the Python tests, pip, the API reference
  )
  # Wanted but not required: Debian's chromium runs the browser tests of
  # `varno view`, which skip with a message where it cannot be installed;
  # inkscape is the reference renderer of scripts/metafile-pictures.sh (a
  # check by eye, never needed by the tests).
  optional+=(chromium inkscape)
elif [ -n "${1:-}" ]; then
  echo "usage: bash scripts/setup.sh [test]" >&2
  exit 2
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_optional=()
for p in "${optional[@]}"; do installed "$p" || missing_optional+=("$p"); done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]} ${missing_optional[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for p in "${missing_optional[@]}"; do
  $SUDO apt-get install -y -qq --no-install-recommends "$p" ||
    echo "setup: $p could not be installed; the tests that need it will skip"
done
