#!/usr/bin/env bash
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
# header on its own; makes the .deb and the .tar.gz, lists them, checks the
# .deb's dependencies and runs lintian on it when it is installed (its
# findings are shown, not fatal).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DVARNO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
build=$(cd "$build" && pwd)

stage=$(mktemp -d "${TMPDIR:-/tmp}/varno-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }
step() { echo "== install check: $* =="; }

step "install into a staging prefix and move it"
cmake --install "$build" --prefix "$stage/staged" > "$stage/install.log"
mv "$stage/staged" "$stage/moved"
prefix=$stage/moved
export PATH="$prefix/bin:$PATH"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(varno --version)" = "varno $version" ] || fail "varno --version says \"$(varno --version)\", the project is $version"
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

step "plug-ins find their stand-in library beside them"
for plugin in "$prefix"/lib/lib*plug.so; do
  [ -e "$plugin" ] || break
  deps=$(ldd "$plugin")
  grep -q "libvarno_wok_standin.so => $prefix/lib/" <<< "$deps" || fail "$(basename "$plugin"): $deps"
  ! grep -q "not found" <<< "$deps" || fail "$(basename "$plugin"): $deps"
done

step "bash completion"
completions=$(bash -c '
  source "$1/share/bash-completion/completions/varno"
  complete_line() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _varno; echo "${COMPREPLY[*]}"; }
  complete_line varno ""
  complete_line varno render x.vno --view ""
  complete_line varno dump --j' _ "$prefix")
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
deb=$(ls "$stage"/packages/*.deb)
tgz=$(ls "$stage"/packages/*.tar.gz)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
needs=(libstdc++6)
[ ! -x "$prefix/bin/cadimport" ] || needs+=(libocct-foundation-7.6 libocct-data-exchange-7.6)
! varno help render > /dev/null 2>&1 || needs+=(libcairo2)
for needed in "${needs[@]}"; do
  grep -q "\b$needed\b" <<< "$depends" || fail "the .deb does not depend on $needed ($depends)"
done
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the .deb is not version $version"
echo "$(basename "$tgz"):"
tar tzvf "$tgz"
tar tzf "$tgz" > "$stage/tgz.list"
grep -q '^varno-[^/]*/bin/varno$' "$stage/tgz.list" || fail "the .tar.gz holds no bin/varno"
# The package's own tree works where it is unpacked, and apt can satisfy
# its dependencies (a simulation: nothing is installed).
dpkg-deb -x "$deb" "$stage/deb-root"
(cd "$stage" && "$stage/deb-root/usr/bin/stlimport" "$root/examples/box_ascii.stl" deb-box.vno) || fail "the packaged stlimport failed"
"$stage/deb-root/usr/bin/varno" check "$stage/deb-box.vno" > /dev/null || fail "the packaged varno failed"
if command -v apt-get > /dev/null; then
  apt-get install --simulate "$deb" > "$stage/apt.log" 2>&1 || { cat "$stage/apt.log"; fail "apt cannot install the .deb"; }
  grep '^Inst' "$stage/apt.log"
fi
if command -v lintian > /dev/null; then
  step "lintian (findings are reported, not fatal)"
  lintian --allow-root "$deb" || true
else
  echo "lintian is not installed: the .deb was not linted"
fi
echo "install check passed"
