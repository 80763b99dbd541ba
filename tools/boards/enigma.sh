#!/usr/bin/env bash
# The door on a real ENiGMA½, with every entry of the shipped enigma-doors.hjson.
#
# Usage: tools/boards/enigma.sh
#
# ENIGMA_DIR  an ENiGMA½ checkout from its public sources (0.5.0-beta or
#             newer) with its modules installed (`npm install` in it, as its
#             documentation says). It is copied, never changed.
#             Default: /tmp/kerblo-boards/enigma-src.
# WORK        where the trial board, the door's build and its prefix go.
#             Default: /tmp/kerblo-boards/enigma (emptied first).
# JOBS        parallel jobs for the door's build (default 4).
#
# Debian packages: nodejs and npm (the board asks for Node 22; it ran on 20),
# build-essential and python3 for its native modules; for this trial, cmake
# ninja-build python3-pyte (installed when run as root).
#
# What it does: builds this tree and installs it under $WORK/prefix
# (cmake --install), copies the board to $WORK/enigma, makes its configuration
# with the board's own `oputil.js config new`, puts every entry of the prefix's
# enigma-doors.hjson into the doors menu (each reached by typing its name in
# capitals at the doors menu's prompt; the door's directory becomes
# $WORK/door), adds a caller, starts the board with its telnet server on a free
# loopback port and has tools/boards/caller.py call in through every entry.
# Each step prints PASS, FAIL or SKIP; the last line sums them up. The exit code
# is 0 only when nothing failed. About three minutes once the door is built.
set -uo pipefail
# shellcheck source=tools/boards/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

board=enigma
src=${ENIGMA_DIR:-/tmp/kerblo-boards/enigma-src}
work=${WORK:-/tmp/kerblo-boards/enigma}
prefix=$work/prefix
bbs=$work/enigma
door_dir=$work/door
user="Dora Door" password=kerblo123

{ [ -f "$src/main.js" ] && [ -d "$src/node_modules/hjson" ]; } ||
  skip_board $board "no ENiGMA with its modules in $src: check it out, run npm install in it, then set ENIGMA_DIR"
command -v node >/dev/null || skip_board $board "no node to run the board with"
prepare_door $board "$work" "$prefix" "$door_dir"
ln -s "$kit/how2play.doc" "$door_dir/"

cp -a "$src" "$bbs" && rm -rf "$bbs/.git" "$bbs/config/config.hjson" "$bbs/config/menus" "$bbs/db" "$bbs/logs" || {
  fail_board $board board "copying $src failed"
}
mkdir -p "$bbs/logs" "$bbs/db"
port=$(free_port)
if (cd "$bbs" && "$python" "$boards_dir/pty-answer.py" 'Create a new configuration?=>y\r' \
  'Configuration path:=>\r' 'BBS name:=>Kerblo Trial BBS\r' 'First message conference:=>\r' \
  'Conference description:=>\r' 'First area in message conference:=>\r' 'Area description:=>\r' \
  'Logging level:=>\r' -- node oputil.js config new) >"$work/config-new.log" 2>&1 &&
  grep -q 'Configuration generated' "$work/config-new.log"; then
  verdict PASS $board - config "oputil.js config new"
else
  fail_board $board config "oputil.js config new: see $work/config-new.log"
fi
if (cd "$bbs" && node "$boards_dir/enigma-setup.js" "$port" "$kit/enigma-doors.hjson" "$door_dir" \
  "$user" "$password") >"$work/entries.txt" 2>"$work/setup.log"; then
  verdict PASS $board - kit "$(wc -l <"$work/entries.txt") entries of enigma-doors.hjson in the doors menu, caller \"$user\" added"
else
  fail_board $board kit "$(tail -2 "$work/setup.log" | tr '\n' ' ')"
fi
entries=()
while IFS=$'\t' read -r command program; do
  entries+=("$command")
  if [ -x "$program" ]; then
    verdict PASS $board "$command" kit-paths "$program"
  else
    verdict FAIL $board "$command" kit-paths "the entry runs $program, which is not there (the door is $kerblo)"
  fi
done <"$work/entries.txt"

start_board $board "$bbs" "$port" "$work/enigma.log" "the telnet server" node main.js
call_board $board "$(IFS=,; echo "${entries[*]}")"
