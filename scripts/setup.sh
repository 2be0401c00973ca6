#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian's packages.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev
  libcairo2-dev libxml2-dev
  clang libclang-rt-14-dev
  admesh assimp-utils python3-stl time faketime
  dpkg-dev file groff-base lintian
  libssl-dev parallel
  librsvg2-bin
  slurm-wlm munge
)
# Wanted but not required: Debian's chromium runs the browser test of
# `varno view`, which skips with a message where it cannot be installed.
optional=(chromium)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

missing_optional=()
for p in "${optional[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing_optional+=("$p")
  fi
done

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
