#!/usr/bin/env bash
# Builds the Debian package of a build tree into a scratch directory and checks
# what dpkg would install from it, its control fields, the hardening of its
# programs, and that lintian finds no error and no warning in it.
#
# Usage: tests/deb_package_test.sh BUILD_DIR SOURCE_DIR [HARDENED]
# HARDENED is 1 (the default) for a build with the hardening flags; a
# sanitizer build has none, and 0 leaves those checks out.
set -euo pipefail

usage="usage: deb_package_test.sh BUILD_DIR SOURCE_DIR [HARDENED]"
build=${1:?$usage}
source_dir=${2:?$usage}
hardened=${3:-1}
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
programs=(kerblo fireside kerblo-server kerblo-sysop kerblo-league)
expected=(/usr/games/kerblo /usr/games/fireside /usr/games/kerblo-server
          /usr/games/kerblo-sysop /usr/games/kerblo-league /usr/share/man/man6/kerblo.6.gz
          /usr/share/man/man6/fireside.6.gz /usr/share/man/man6/kerblo-server.6.gz
          /usr/share/man/man6/kerblo-sysop.6.gz /usr/share/man/man6/kerblo-league.6.gz
          /usr/share/kerblo/how2play.doc
          /usr/share/kerblo/install-xtrn.ini /usr/share/kerblo/enigma-doors.hjson
          /usr/share/doc/kerblo/README.md /usr/share/doc/kerblo/copyright
          /usr/share/doc/kerblo/changelog.gz /usr/lib/systemd/system/kerblo-server.service
          /usr/share/doc/kerblo/kerblo-server.conf.example)
for page in "$source_dir"/docs/*.md; do
  [ -e "$page" ] && expected+=("/usr/share/doc/kerblo/docs/$(basename "$page")")
done
for file in "${expected[@]}"; do
  grep -qxF "$file" "$scratch/files" || fail "$file is not in the package"
done
grep -q '^/usr/local' "$scratch/files" && fail "files under /usr/local"
grep -q '^/usr/bin/.' "$scratch/files" && fail "programs in /usr/bin, not /usr/games"

# The files themselves: the programs stripped and executable, the pages gzipped
# man pages, the help text as shipped.
dpkg-deb -x "$deb" "$scratch/root"
for program in "${programs[@]}"; do
  path=$scratch/root/usr/games/$program
  [ -x "$path" ] || fail "$program is not executable"
  readelf -S "$path" | grep -qE '\.symtab|\.debug_info' && fail "$program is not stripped"
  [ "$hardened" = 1 ] || continue
  # The distribution's hardening: position-independent, full RELRO (a
  # read-only relocation segment, every symbol bound at start-up), the stack
  # protector, and glibc's checked functions in place of the plain ones.
  # (Each listing is read whole: grep -q stopping early would break the pipe.)
  grep -q 'Type: *DYN' <<<"$(readelf -hW "$path")" || fail "$program is not position-independent"
  grep -q GNU_RELRO <<<"$(readelf -lW "$path")" || fail "$program has no RELRO segment"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$(readelf -dW "$path")" ||
    fail "$program is not bound at start-up (-z now)"
  symbols=$(readelf --dyn-syms -W "$path")
  grep -q __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "$program uses no fortified function"
done
zcat "$scratch/root/usr/share/doc/kerblo/changelog.gz" | sed -n 1p |
  grep -qF "kerblo ($(dpkg-deb -f "$deb" Version))" || fail "the changelog's last entry is not this version"
for page in "${programs[@]}"; do
  gzip -t "$scratch/root/usr/share/man/man6/$page.6.gz" || fail "$page.6.gz is not gzip"
  zcat "$scratch/root/usr/share/man/man6/$page.6.gz" | cmp -s - "$source_dir/docs/man/$page.6" ||
    fail "$page.6.gz does not hold the page"
done
# The sysop's tool runs from the package as it is.
"$scratch/root/usr/games/kerblo-sysop" --help | grep -q '^Usage: kerblo-sysop ' ||
  fail "kerblo-sysop --help does not run"
"$scratch/root/usr/games/kerblo-league" --help | grep -q '^Usage: kerblo-league ' ||
  fail "kerblo-league --help does not run"
# The service starts the packaged server, as the dynamic user it names.
unit=$scratch/root/usr/lib/systemd/system/kerblo-server.service
server_path=$(grep -m1 '/kerblo-server$' "$scratch/files" || true)
grep -qxF "ExecStart=$server_path --dir /var/lib/kerblo --config /etc/kerblo/kerblo-server.conf" "$unit" ||
  fail "the service's ExecStart is '$(grep ExecStart= "$unit")'"
for line in DynamicUser=yes StateDirectory=kerblo RuntimeDirectory=kerblo; do
  grep -qxF "$line" "$unit" || fail "the service has no $line"
done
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
for program in "${programs[@]}"; do
  binary="$scratch/root/usr/games/$program"
  needed=" $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}' | tr '\n' ' ') "
  for library in $(ldd "$binary" | awk -v needed="$needed" \
                     '$2 == "=>" && $3 ~ /^\// && index(needed, " " $1 " ") {print $3}'); do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")" 2>/dev/null || true)
    owner=${owner%%:*}
    [ -n "$owner" ] || { fail "no package owns $library"; continue; }
    [[ "$depends" == *" $owner "* ]] || fail "$program links $library of $owner, not in Depends:$depends"
  done
done

# libtelnet is loaded by the door, not linked: its package is named all the same.
[[ "$depends" == *" libtelnet2 "* ]] || fail "libtelnet2, which the door loads, is not in Depends:$depends"

# lintian, as Debian checks its packages: no error and no warning (its
# informational notes are left to the reader).
lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
  fail "lintian: $(grep -vF 'root privileges' "$scratch/lintian" | tr '\n' ' ')"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $(basename "$deb")"
  exit 1
fi
echo "$(basename "$deb"): ${#expected[@]} files and the control fields as expected"
