#!/usr/bin/env bash
# The door on a real Synchronet, installed with the shipped install-xtrn.ini.
#
# Usage: tools/boards/synchronet.sh
#
# SBBS_DIR   a Synchronet built from its public sources (3.22a or newer), as
#            its BUILDING.md says for UNIX: the tree with ctrl/, text/, node1/
#            and exec/ holding (or linking to) sbbs, jsexec and makeuser. It is
#            copied, never changed. Default: /tmp/kerblo-boards/sbbs-src.
# WORK       where the trial board, the door's build and its prefix go.
#            Default: /tmp/kerblo-boards/synchronet (emptied first).
# JOBS       parallel jobs for the door's build (default 4).
#
# Debian packages: to build Synchronet, build-essential libarchive-dev
# libncurses-dev pkgconf unzip patch perl python3 libnspr4-dev autoconf2.13;
# for this trial, cmake ninja-build python3-pyte (installed when run as root).
#
# What it does: builds this tree and installs it under $WORK/prefix
# (cmake --install), copies the board to $WORK/sbbs with its terminal server on
# a free loopback port, adds a caller with makeuser, copies the prefix's
# install-xtrn.ini into xtrn/kerblo and runs `jsexec install-xtrn` on it as the
# docs say, starts the board and has tools/boards/caller.py call in through
# every entry the kit installed. Each step prints PASS, FAIL or SKIP; the last
# line sums them up. The exit code is 0 only when nothing failed. It takes about
# a minute once the door is built.
set -uo pipefail
# shellcheck source=tools/boards/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

board=synchronet
src=${SBBS_DIR:-/tmp/kerblo-boards/sbbs-src}
work=${WORK:-/tmp/kerblo-boards/synchronet}
prefix=$work/prefix
bbs=$work/sbbs
user="Dora Door" password=kerblo123

for program in sbbs jsexec makeuser; do
  [ -x "$src/exec/$program" ] ||
    skip_board $board "no built Synchronet in $src (exec/$program missing): build it from its sources as its BUILDING.md says, then set SBBS_DIR"
done
prepare_door $board "$work" "$prefix"

# The trial board: a copy of the configuration, texts and programs (the links
# in exec/ followed), with nodes 1 to 4.
mkdir -p "$bbs/data/user" "$bbs/xtrn"
cp -a "$src/ctrl" "$src/text" "$src/node1" "$bbs/" &&
  cp -aL "$src/exec" "$bbs/exec" || {
  fail_board $board board "copying $src failed"
}
for n in 2 3 4; do cp -a "$bbs/node1" "$bbs/node$n"; done
export SBBSCTRL=$bbs/ctrl
port=$(free_port)
# Telnet on loopback only, no RLogin or SSH.
sed -i 's/^\tTelnetInterface =.*/\tTelnetInterface = 127.0.0.1/;
        s/^\tOptions = XTRN_MINIMIZED | ALLOW_RLOGIN | ALLOW_SSH/\tOptions = XTRN_MINIMIZED/' "$bbs/ctrl/sbbs.ini"
# The stock timed events are left out: with the event thread off (ne below)
# they never run, and a caller's time would be cut to the next one ("Time's
# up" at logon).
"$python" - "$bbs/ctrl/xtrn.ini" <<'EOF'
import sys
path = sys.argv[1]
kept, skip = [], False
for line in open(path, encoding="latin-1").read().splitlines(True):
    if line.startswith("["):
        skip = line.startswith("[event:")
    if not skip:
        kept.append(line)
open(path, "w", encoding="latin-1").writelines(kept)
EOF
if "$bbs/exec/makeuser" "$user" -P "$password" -R "$user" -H Dora -S 50 -G F -B 12/10/75 \
  -L "London, UK" -N dora@example.com -T 555-555-5555 -A "1 Main St" -Z 12345 >"$work/makeuser.log" 2>&1; then
  verdict PASS $board - caller "\"$user\" added with makeuser"
else
  verdict FAIL $board - caller "makeuser: $(tail -1 "$work/makeuser.log")"
fi

# The kit, as docs/bbs-synchronet.md installs it.
door_dir=$bbs/xtrn/kerblo
mkdir -p "$door_dir"
cp "$kit/install-xtrn.ini" "$door_dir/"
ln -s "$kit/how2play.doc" "$door_dir/"
(cd "$bbs/exec" && yes y | timeout 120 ./jsexec -n install-xtrn ../xtrn/kerblo) >"$work/install-xtrn.log" 2>&1
if installed=$(grep -o 'Installed [0-9]* items from .* successfully' "$work/install-xtrn.log"); then
  verdict PASS $board - install-xtrn "$installed"
else
  verdict FAIL $board - install-xtrn "$(tail -3 "$work/install-xtrn.log" | tr '\n' ' ')"
fi

# Each installed entry, and the program its command line names.
entries=()
while IFS=$'\t' read -r name cmd; do
  entries+=("$name")
  program=""
  for word in $cmd; do
    case $word in
      /usr/bin/env | *=*) ;;
      *) program=$word && break ;;
    esac
  done
  if [ -x "$program" ]; then
    verdict PASS $board "$(echo "$name" | sed 's/[^A-Za-z0-9]\{1,\}/-/g; s/-$//')" kit-paths "$program"
  else
    verdict FAIL $board "$(echo "$name" | sed 's/[^A-Za-z0-9]\{1,\}/-/g; s/-$//')" kit-paths "the command names $program, which is not there (the door is $kerblo)"
  fi
done < <("$python" - "$bbs/ctrl/xtrn.ini" <<'EOF'
import sys
section = None
progs = {}
for line in open(sys.argv[1], encoding="latin-1"):
    line = line.strip()
    if line.startswith("["):
        section = line if line.startswith("[prog:") and "KERBLO" in line.upper() else None
        if section:
            progs[section] = {}
    elif section and "=" in line:
        key, value = line.split("=", 1)
        progs[section][key.strip()] = value.strip()
for prog in progs.values():
    print("%s\t%s" % (prog.get("name", ""), prog.get("cmd", "")))
EOF
)
if [ ${#entries[@]} -eq 0 ]; then
  fail_board $board entries "install-xtrn added no kerblo entry to ctrl/xtrn.ini"
fi

start_board $board "$bbs" "$port" "$work/sbbs.log" "the terminal server" \
  ./exec/sbbs t! "tp$port" nd ne nh
call_board $board "$(IFS=,; echo "${entries[*]}")"
