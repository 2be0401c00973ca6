#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks what `cmake --install` and CPack make of a build:
#
#   bash scripts/install-check.sh [BUILD]     (default build/, configured and built when needed)
#
# Installs into a staging prefix and moves the tree, then: runs the moved
# programs on the examples and compares their drawings with those of the
# build; checks that every program has a man page that renders cleanly, that
# no installed file refers to the build tree, that the plug-ins find their
# stand-in library beside them and that bash completion completes varno;
# builds a small consumer of the drawing library with find_package(varno)
# and with pkg-config and runs it on a drawing; compiles every installed
# header on its own; makes the .debs (one per component) and the .tar.gz,
# lists them with their sizes and dependencies, checks that varno pulls no
# Open CASCADE, installs each with `apt-get install --simulate` and all of
# them for real into a throwaway root (dpkg --root; removed again), and runs
# lintian on every .deb when it is installed: an error fails, warnings are
# shown (each one is justified in the README (package notes)).
#
# Nothing here depends on what the machine has installed already. Every
# failing step says what failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DVARNO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
build=$(cd "$build" && pwd)

stage=$(mktemp -d "${TMPDIR:-/tmp}/varno-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }
# A command that fails outside fail() names itself.
trap 'rc=$?; echo "install-check: line $LINENO: \"$BASH_COMMAND\" failed (exit $rc)" >&2' ERR
step() { echo "== install check: $* =="; }

step "install into a staging prefix and move it"
cmake --install "$build" --prefix "$stage/staged" > "$stage/install.log"
mv "$stage/staged" "$stage/moved"
prefix=$stage/moved
export PATH="$prefix/bin:$PATH"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(varno --version | head -n 1)" = "varno $version" ] || fail "varno --version says \"$(varno --version | head -n 1)\", the project is $version"
varno --version | grep -q '^License Apache-2.0' || fail "varno --version names no licence"
varno --help | grep -q '^commands:' || fail "varno --help lists no commands"

step "nothing installed refers to the build or the staging folder"
# Text files only: the debugging sections of the programs name their sources.
if grep -rlIF -e "$build" -e "$stage/staged" "$prefix"; then fail "the files above name the build or staging folder"; fi
while IFS= read -r f; do
  if file -b "$f" | grep -q '^ELF'; then
    rpath=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
    case "$rpath" in ''|'$ORIGIN') ;; *) fail "$f has the run path $rpath" ;; esac
  fi
done < <(find "$prefix/bin" "$prefix/lib" -type f)
[ -f "$prefix/share/doc/varno/copyright" ] || fail "no share/doc/varno/copyright installed"

step "man pages"
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  page="$prefix/share/man/man1/$name.1.gz"
  [ -f "$page" ] || fail "$name has no man page"
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1) || fail "$name.1 does not render"
  [ -z "$warnings" ] || fail "$name.1: $warnings"
done

step "the moved programs convert the examples as the build's do"
if command -v faketime > /dev/null; then clock=(faketime -f '2020-01-02 03:04:05'); else clock=(); fi
convert() { # program input name
  local program=$1 input=$2 name=$3
  (cd "$stage" && "${clock[@]}" "$prefix/bin/$program" "$input" "installed-$name.vno") \
    || fail "installed $program failed on $input"
  (cd "$stage" && "${clock[@]}" "$build/bin/$program" "$input" "built-$name.vno") || fail "built $program failed"
  if [ ${#clock[@]} -gt 0 ]; then
    cmp -s "$stage/installed-$name.vno" "$stage/built-$name.vno" || fail "$program: installed and built outputs differ"
  fi
  varno check "$stage/installed-$name.vno" > /dev/null || fail "$program wrote a damaged drawing"
  echo "$program $(basename "$input"): $(varno check "$stage/installed-$name.vno" | sed 's/.*: //')"
}
convert stlimport "$root/examples/box_ascii.stl" box
convert stlimport "$root/examples/tetra_binary.stl" tetra
convert emfimport "$root/examples/sample.emf" emf
convert wmfimport "$root/examples/sample.wmf" wmf
convert glyphsheet "$root/examples/letters.glyph" letters
if [ -x "$prefix/bin/cadimport" ]; then
  convert cadimport "$root/examples/plate.igs" plate > "$stage/cadimport.out"
  tail -n 1 "$stage/cadimport.out"
fi
if [ -x "$prefix/bin/stepimport" ]; then
  # The moved stepimport finds its STEP toolkits and reads a file of its own.
  printf 'ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((\x27\x27),\x272;1\x27);\nFILE_NAME(\x27e\x27,\x27\x27,(\x27\x27),(\x27\x27),\x27\x27,\x27\x27,\x27\x27);\nFILE_SCHEMA((\x27AUTOMOTIVE_DESIGN\x27));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n' > "$stage/empty.stp"
  convert stepimport "$stage/empty.stp" step > /dev/null
fi
if varno help render > /dev/null 2>&1; then
  varno render "$stage/installed-letters.vno" -o "$stage/letters.png" || fail "varno render failed"
  [ -s "$stage/letters.png" ] || fail "varno render wrote nothing"
fi
if varno help view > /dev/null 2>&1; then
  varno view "$stage/installed-letters.vno" -o "$stage/letters.html" || fail "varno view failed"
  grep -q 'data-seq=' "$stage/letters.html" || fail "varno view wrote a page without records"
fi
if varno help convert > /dev/null 2>&1; then
  # The moved varno finds the converters beside it.
  inputs=("$root/examples")
  [ -x "$prefix/bin/cadimport" ] || inputs=("$root"/examples/*.{stl,emf,wmf,glyph})
  varno convert -o "$stage/converted" -j 2 "${inputs[@]}" || fail "varno convert of examples/ failed"
fi
out=$(cd "$stage" && dxfrun a b 2>&1) && [ -z "$out" ] || fail "dxfrun without dxf.exe beside it: not a silent exit 0"
# The converters have no options: --help and --version are one argument too
# few, exit 1 in silence (cadimport and stepimport print their usage line).
for program in stlimport glyphsheet emfimport wmfimport cadimport stepimport; do
  [ -x "$prefix/bin/$program" ] || continue
  for word in --help --version; do
    rc=0; out=$("$program" "$word" 2>&1) || rc=$?
    [ "$rc" -eq 1 ] || fail "$program $word: exit $rc, not 1"
    case "$program:$out" in stlimport:|glyphsheet:|emfimport:|wmfimport:|"cadimport:usage: "*|"stepimport:usage: "*) ;;
      *) fail "$program $word printed: $out" ;; esac
  done
done

step "plug-ins find their stand-in library beside them, in the private lib/varno/"
for plugin in "$prefix"/lib/varno/lib*plug.so; do
  [ -e "$plugin" ] || break
  deps=$(ldd "$plugin")
  grep -q "libvarno_wok_standin.so => $prefix/lib/varno/" <<< "$deps" || fail "$(basename "$plugin"): $deps"
  ! grep -q "not found" <<< "$deps" || fail "$(basename "$plugin"): $deps"
done

step "bash completion (zsh and fish: the test PackagingCompletions)"
completions=$(bash -c '
  cd "$2"
  source "$1/share/bash-completion/completions/varno"
  complete_line() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _varno; echo "${COMPREPLY[*]}"; }
  complete_line varno ""
  complete_line varno render x.vno --view ""
  complete_line varno dump --j' _ "$prefix" "$stage")
echo "$completions"
grep -q '\binfo\b' <<< "$(sed -n 1p <<< "$completions")" || fail "no command completed"
if varno help render > /dev/null 2>&1; then
  grep -qw iso <<< "$(sed -n 2p <<< "$completions")" || fail "render --view values not completed"
fi
[ "$(sed -n 3p <<< "$completions")" = "--json" ] || fail "dump --json not completed"

step "a consumer of the library, with find_package(varno) and with pkg-config"
drawing="$stage/installed-letters.vno"
expected="$(varno check "$drawing" | sed 's/.*sound, \([0-9]*\) records/\1/')"
cmake -S "$root/tests/install/consumer" -B "$stage/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$stage/consumer.log" \
  || { cat "$stage/consumer.log"; fail "find_package(varno) failed"; }
cmake --build "$stage/consumer" > "$stage/consumer.log" || { cat "$stage/consumer.log"; fail "the CMake consumer does not build"; }
"$stage/consumer/consumer" "$drawing" "$stage/cmake-written.vno" | tee "$stage/consumer.out"
grep -q ": $expected records" "$stage/consumer.out" || fail "the CMake consumer read another record count than varno check ($expected)"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion varno)" = "$version" ] || fail "pkg-config varno has version $(pkg-config --modversion varno)"
# shellcheck disable=SC2046
c++ -std=c++17 -o "$stage/pc-consumer" "$root/tests/install/consumer/consumer.cpp" \
  $(pkg-config --cflags --libs varno) -Wl,-rpath,"$prefix/lib"
"$stage/pc-consumer" "$drawing" "$stage/pc-written.vno" | grep -q ": $expected records" || fail "the pkg-config consumer failed"
varno check "$stage/pc-written.vno" > /dev/null || fail "the consumer wrote a damaged drawing"

step "the Python module and the documentation in the moved tree"
if grep -q '^VARNO_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, varno
d = varno.open(sys.argv[1])
assert varno.__file__.startswith(sys.argv[2]), varno.__file__
print(varno.__file__, len(d), "records")
assert len(d) == int(sys.argv[3])' "$drawing" "$prefix" "$expected" || fail "the installed Python module does not read $drawing"
fi
for doc in README.md examples/consumer/CMakeLists.txt examples/consumer/consumer.cpp; do
  [ -f "$prefix/share/doc/varno/$doc" ] || fail "share/doc/varno/$doc is not installed"
done

step "every installed header compiles on its own"
count=0
while IFS= read -r header; do
  rel=${header#"$prefix/include/"}
  echo "#include \"$rel\"" | c++ -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I"$prefix/include" -x c++ - \
    || fail "$rel does not compile on its own"
  count=$((count + 1))
done < <(find "$prefix/include/varno" -name '*.h' | sort)
echo "$count headers"

step "packages"
(cd "$build" && cpack -G "DEB;TGZ" -B "$stage/packages" > "$stage/cpack.log" 2>&1) || { cat "$stage/cpack.log"; fail "cpack failed"; }
debs=("$stage"/packages/*.deb)
tgz=$(ls "$stage"/packages/*.tar.gz) || fail "cpack made no .tar.gz"
deb_of() { local f; for f in "${debs[@]}"; do [ "$(dpkg-deb --field "$f" Package)" = "$1" ] && { echo "$f"; return; }; done; }
printf '%-16s %9s %9s  %s\n' package ".deb" installed depends
for f in "${debs[@]}"; do
  printf '%-16s %9s %8sK  %s\n' "$(dpkg-deb --field "$f" Package)" "$(stat -c %s "$f")" \
    "$(dpkg-deb --field "$f" Installed-Size)" "$(dpkg-deb --field "$f" Depends)"
  [ "$(dpkg-deb --field "$f" Version)" = "$version" ] || fail "$(basename "$f") is not version $version"
  contents=$(dpkg-deb --contents "$f")  # whole: grep -q on a pipe would cut it short under pipefail
  grep -q "/usr/share/doc/$(dpkg-deb --field "$f" Package)/copyright$" <<< "$contents" \
    || fail "$(basename "$f") has no copyright file"
done
wanted=(libvarno1 libvarno-dev varno)
[ ! -x "$prefix/bin/cadimport" ] || wanted+=(varno-cad)
[ ! -d "$prefix/lib/varno" ] || wanted+=(varno-plugins)
for p in "${wanted[@]}"; do [ -n "$(deb_of "$p")" ] || fail "no package $p among: $(ls "$stage/packages")"; done
tools_deb=$(deb_of varno)
needs=(libstdc++6)
! varno help render > /dev/null 2>&1 || needs+=(libcairo2)
for needed in "${needs[@]}"; do
  grep -q "\b$needed\b" <<< "$(dpkg-deb --field "$tools_deb" Depends)" || fail "varno does not depend on $needed"
done
if [ -x "$prefix/bin/cadimport" ]; then
  grep -q 'libocct-data-exchange' <<< "$(dpkg-deb --field "$(deb_of varno-cad)" Depends)" \
    || fail "varno-cad does not depend on Open CASCADE"
fi
! grep -q '/usr/bin/cadimport$' <<< "$(dpkg-deb --contents "$tools_deb")" || fail "the varno package holds cadimport"
# Installing varno alone pulls no Open CASCADE: its dependencies, followed
# through the archive's package lists (whatever is installed here).
deps=$(dpkg-deb --field "$tools_deb" Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g')
if command -v apt-cache > /dev/null; then
  # shellcheck disable=SC2086
  closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances $deps 2>/dev/null | grep -v '^ ' | sort -u) || fail "apt-cache cannot follow varno's dependencies"
  ! grep -q '^libocct' <<< "$closure" || fail "installing varno pulls $(grep '^libocct' <<< "$closure" | tr '\n' ' ')"
  echo "varno's dependencies close over $(wc -l <<< "$closure") packages, none of Open CASCADE"
fi
echo "$(basename "$tgz"):"
tar tzf "$tgz" > "$stage/tgz.list"
grep -q '^varno-[^/]*/bin/varno$' "$stage/tgz.list" || fail "the .tar.gz holds no bin/varno"
echo "$(wc -l < "$stage/tgz.list") entries"

step "apt-get install --simulate, each package and all together"
if command -v apt-get > /dev/null; then
  # --reinstall: the same answer whether or not this version is installed.
  for f in "${debs[@]}"; do
    name=$(dpkg-deb --field "$f" Package)
    extra=()
    [ "$name" != libvarno-dev ] || extra=("$(deb_of libvarno1)")
    apt-get install --simulate --reinstall "$f" "${extra[@]}" > "$stage/apt.log" 2>&1 \
      || { cat "$stage/apt.log"; fail "apt cannot install $name"; }
    grep -q "^Inst $name " "$stage/apt.log" || { cat "$stage/apt.log"; fail "apt would not install $name"; }
    echo "$name: $(grep -c '^Inst' "$stage/apt.log") packages to unpack"
  done
  apt-get install --simulate --reinstall "${debs[@]}" > "$stage/apt.log" 2>&1 \
    || { cat "$stage/apt.log"; fail "apt cannot install the packages together"; }
else
  echo "apt-get is not here: no simulated install"
fi

step "install into a throwaway root with dpkg, run, remove"
root_dir=$stage/root
mkdir -p "$root_dir/var/lib/dpkg/info" "$root_dir/var/lib/dpkg/updates" "$stage/stubs"
: > "$root_dir/var/lib/dpkg/status"
# The maintainer scripts run outside the root (no shell in it); ldconfig
# there would touch this machine's cache, so a stub stands in.
printf '#!/bin/sh\nexit 0\n' > "$stage/stubs/ldconfig"
chmod +x "$stage/stubs/ldconfig"
dpkg_root() {
  PATH="$stage/stubs:$PATH" dpkg --root="$root_dir" --force-depends --force-not-root --force-script-chrootless \
    --log=/dev/null "$@" > "$stage/dpkg.log" 2>&1 || { cat "$stage/dpkg.log"; fail "dpkg $* failed in the throwaway root"; }
}
if [ "$(id -u)" -eq 0 ] || dpkg --help 2>/dev/null | grep -q force; then
  dpkg_root --install "${debs[@]}"
  usr=$root_dir/usr
  (cd "$stage" && "$usr/bin/stlimport" "$root/examples/box_ascii.stl" deb-box.vno) || fail "the packaged stlimport failed"
  "$usr/bin/varno" check "$stage/deb-box.vno" > /dev/null || fail "the packaged varno failed"
  for plugin in "$usr"/lib/varno/lib*plug.so; do
    [ -e "$plugin" ] || break
    ldd "$plugin" | grep -q "libvarno_wok_standin.so => $usr/lib/varno/" || fail "packaged $(basename "$plugin") misses its stand-in"
  done
  cmake -S "$root/tests/install/consumer" -B "$stage/deb-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$usr" > "$stage/consumer.log" \
    && cmake --build "$stage/deb-consumer" >> "$stage/consumer.log" || { cat "$stage/consumer.log"; fail "the consumer does not build on the packages"; }
  LD_LIBRARY_PATH="$usr/lib" "$stage/deb-consumer/consumer" "$drawing" "$stage/deb-written.vno" | grep -q ": $expected records" \
    || fail "the consumer built on the packages read another record count"
  installed=$(PATH="$stage/stubs:$PATH" dpkg --root="$root_dir" -l | grep -c '^ii') || true
  echo "$installed packages installed and working in the throwaway root"
  # shellcheck disable=SC2046
  dpkg_root --purge $(for f in "${debs[@]}"; do dpkg-deb --field "$f" Package; done)
  left=$( (find "$usr" -type f 2>/dev/null || true) | head -n 5)
  [ -z "$left" ] || fail "files left after removing the packages: $left"
else
  echo "no root and no dpkg here: the packages were unpacked only"
fi

if command -v lintian > /dev/null; then
  step "lintian (errors fail; warnings are justified in the README (package notes))"
  lintian --allow-root "${debs[@]}" > "$stage/lintian.log" 2>&1 || true
  cat "$stage/lintian.log"
  ! grep -q '^E:' "$stage/lintian.log" || fail "lintian found errors (above)"
  known='maintscript-calls-ldconfig|pkg-config-unavailable-for-cross-compilation'
  unknown=$(grep '^W:' "$stage/lintian.log" | grep -Ev "$known" || true)
  [ -z "$unknown" ] || fail "lintian warnings not justified in the README (package notes): $unknown"
else
  echo "lintian is not installed: the packages were not linted"
fi
echo "install check passed"
