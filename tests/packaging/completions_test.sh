#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The completions of packaging/completions/ in their shells, against the
# varno of a build: commands, option values, options, convert's -o as a
# folder, *.vno for the drawing commands.
#   bash completions_test.sh SOURCE_DIR BIN_DIR
# A shell that is not installed is skipped with a line saying so; exit 77
# (skipped) when none is.
set -euo pipefail
src=$1 bin=$2
export PATH="$bin:$PATH"
work=$(mktemp -d "${TMPDIR:-/tmp}/varno-completions.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out.d && touch a.vno b.txt
# Without render (-DVARNO_RENDER=OFF) the --view values are not tried.
view=iso
varno help render > /dev/null 2>&1 || view=""
failed=0 ran=0
expect() { # shell case got wanted-words...
  local shell=$1 what=$2 got=$3; shift 3
  for w in "$@"; do
    if ! grep -qw -- "$w" <<< "$got"; then
      echo "FAIL $shell: $what: no \"$w\" in: $got"; failed=1
    fi
  done
}
refuse() { # shell case got unwanted-word
  if grep -qw -- "$4" <<< "$3"; then echo "FAIL $1: $2: \"$4\" offered: $3"; failed=1; fi
}

if command -v bash > /dev/null; then
  ran=1
  c() { bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _varno; echo "${COMPREPLY[*]}"' _ "$src/packaging/completions/varno.bash" "$@"; }
  expect bash commands "$(c varno "")" info dump check convert --version
  [ -z "$view" ] || expect bash "render --view" "$(c varno render x.vno --view "")" top front side iso
  expect bash "convert -o" "$(c varno convert -o "")" out.d
  refuse bash "convert -o" "$(c varno convert -o "")" a.vno
  expect bash "info FILE" "$(c varno info "")" a.vno out.d
  refuse bash "info FILE" "$(c varno info "")" b.txt
  expect bash "convert options" "$(c varno convert --s)" --summary --shard
  echo "bash: completed"
fi

if command -v zsh > /dev/null; then
  ran=1
  # The completion system's functions stand in as printers of what they get.
  z() { zsh -f -c '
    _describe() { shift 3; print -r -- "${(P)1}" }
    compadd() { [[ $1 == -- ]] && shift; print -r -- "$*" }
    _files() { setopt localoptions nullglob extendedglob
      if [[ $1 == -/ ]]; then print -r -- */; elif [[ $1 == -g ]]; then print -r -- ${~2}; else print -r -- *; fi }
    source "$1" > /dev/null 2>&1; shift
    words=("$@"); CURRENT=$#; _varno' _ "$src/packaging/completions/_varno" "$@"; }
  expect zsh commands "$(z varno "")" info dump check convert --version
  [ -z "$view" ] || expect zsh "render --view" "$(z varno render x.vno --view "")" top front side iso
  expect zsh "convert -o" "$(z varno convert -o "")" out.d
  refuse zsh "convert -o" "$(z varno convert -o "")" a.vno
  expect zsh "info FILE" "$(z varno info "")" a.vno
  refuse zsh "info FILE" "$(z varno info "")" b.txt
  expect zsh "convert options" "$(z varno convert --s)" --summary --shard
  echo "zsh: completed"
else
  echo "zsh is not installed: its completion is not tried"
fi

if command -v fish > /dev/null; then
  ran=1
  f() { fish -c "source '$src/packaging/completions/varno.fish'; complete -C '$1'" | cut -f1 | tr '\n' ' '; }
  expect fish commands "$(f 'varno ')" info dump check convert --version
  [ -z "$view" ] || expect fish "render --view" "$(f 'varno render x.vno --view ')" top front side iso
  expect fish "convert -o" "$(f 'varno convert -o ')" out.d
  refuse fish "convert -o" "$(f 'varno convert -o ')" a.vno
  expect fish "info FILE" "$(f 'varno info ')" a.vno
  expect fish "convert options" "$(f 'varno convert --s')" --summary --shard
  echo "fish: completed"
else
  echo "fish is not installed: its completion is not tried"
fi

[ "$ran" -eq 1 ] || exit 77
exit $failed
