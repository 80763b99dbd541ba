#!/usr/bin/env bash
# Builds the Debian package of a build tree into a scratch directory and checks
# what dpkg would install from it and its control fields.
#
# Usage: tests/deb_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=${1:?usage: deb_package_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: deb_package_test.sh BUILD_DIR SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/kerblo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single kerblo_*.deb"; ls "$scratch"; exit 1; }
deb=${debs[0]}

# The files, as dpkg lists them.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/files"
expected=(/usr/bin/kerblo /usr/bin/fireside /usr/bin/kerblo-sysop /usr/share/man/man6/kerblo.6.gz
          /usr/share/man/man6/fireside.6.gz /usr/share/man/man6/kerblo-sysop.6.gz
          /usr/share/kerblo/how2play.doc
          /usr/share/doc/kerblo/README.md)
for page in "$source_dir"/docs/*.md; do
  [ -e "$page" ] && expected+=("/usr/share/doc/kerblo/docs/$(basename "$page")")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$scratch/files" || fail "$file is not in the package"
done
grep -q '^/usr/local' "$scratch/files" && fail "files under /usr/local"

# The files themselves: the programs stripped and executable, the pages gzipped
# man pages, the help text as shipped.
dpkg-deb -x "$deb" "$scratch/root"
for program in kerblo fireside kerblo-sysop; do
  path=$scratch/root/usr/bin/$program
  [ -x "$path" ] || fail "$program is not executable"
  readelf -S "$path" | grep -qE '\.symtab|\.debug_info' && fail "$program is not stripped"
done
for page in kerblo fireside kerblo-sysop; do
  gzip -t "$scratch/root/usr/share/man/man6/$page.6.gz" || fail "$page.6.gz is not gzip"
  zcat "$scratch/root/usr/share/man/man6/$page.6.gz" | cmp -s - "$source_dir/docs/man/$page.6" ||
    fail "$page.6.gz does not hold the page"
done
# The sysop's tool runs from the package as it is.
"$scratch/root/usr/bin/kerblo-sysop" --help | grep -q '^Usage: kerblo-sysop ' ||
  fail "kerblo-sysop --help does not run"
cmp -s "$scratch/root/usr/share/kerblo/how2play.doc" "$source_dir/data/how2play.doc" ||
  fail "how2play.doc differs from the shipped one"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kerblo ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Version)" =~ ^[0-9]+(\.[0-9]+)+$ ]] || fail "Version is '$(field Version)'"
[ -n "$(field Description | sed -n 2p)" ] || fail "no long description"
# Every library the programs link directly comes from a package named in Depends
# (what those libraries link in turn is their own packages' concern).
depends=" $(field Depends | tr ',|' '  ') "
for program in kerblo fireside kerblo-sysop; do
  binary="$scratch/root/usr/bin/$program"
  needed=" $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}' | tr '\n' ' ') "
  for library in $(ldd "$binary" | awk -v needed="$needed" \
                     '$2 == "=>" && $3 ~ /^\// && index(needed, " " $1 " ") {print $3}'); do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")" 2>/dev/null || true)
    owner=${owner%%:*}
    [ -n "$owner" ] || { fail "no package owns $library"; continue; }
    [[ "$depends" == *" $owner "* ]] || fail "$program links $library of $owner, not in Depends:$depends"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $(basename "$deb")"
  exit 1
fi
echo "$(basename "$deb"): ${#expected[@]} files and the control fields as expected"
