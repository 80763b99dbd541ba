#!/usr/bin/env bash
# The door on a real WWIV, with the chains of docs/bbs-wwiv.md.
#
# Usage: tools/boards/wwiv.sh
#
# WWIV_BUILD  a WWIV built from its public sources (5.9 or newer) with CMake as
#             its README says for Linux: the build directory, with bbs/bbs,
#             wwivconfig/wwivconfig, wwivd/wwivd, wwivutil/wwivutil and the
#             data archives in release/. It is copied from, never changed.
#             Default: /tmp/kerblo-boards/wwiv-build.
# WORK        where the trial board, the door's build and its prefix go.
#             Default: /tmp/kerblo-boards/wwiv (emptied first).
# JOBS        parallel jobs for the door's build (default 4).
#
# Debian packages: to build WWIV, build-essential cmake ninja-build
# libncurses-dev zlib1g-dev libfmt-dev libcereal-dev nlohmann-json3-dev
# libcpp-httplib-dev (WWIV's own copy of cereal's rapidjson headers is needed
# as well: Debian's cereal leaves them out); for this trial, python3-pyte
# (installed when run as root).
#
# What it does: builds this tree and installs it under $WORK/prefix
# (cmake --install), makes a board in $WORK/wwiv with `wwivconfig
# --initialize`, copies the prefix's run-kerblo beside the door's data in
# $WORK/door as docs/bbs-wwiv.md says, adds its two chains (STDIO, and the
# socket chain with telnet:%H) to data/chains.json with the page's fields,
# starts wwivd with its telnet listener on a free port, and has
# tools/boards/caller.py call in: the first call registers the caller with NEW,
# then each chain is played. Each step prints PASS, FAIL or SKIP; the last line
# sums them up. The exit code is 0 only when nothing failed.
set -uo pipefail
# shellcheck source=tools/boards/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

board=wwiv
src=${WWIV_BUILD:-/tmp/kerblo-boards/wwiv-build}
work=${WORK:-/tmp/kerblo-boards/wwiv}
prefix=$work/prefix
bbs=$work/wwiv
door_dir=$work/door
user="Dora Door" password=KERBLO12

for program in bbs/bbs wwivconfig/wwivconfig wwivd/wwivd wwivutil/wwivutil; do
  [ -x "$src/$program" ] ||
    skip_board $board "no built WWIV in $src ($program missing): build it from its sources as its README says, then set WWIV_BUILD"
done
prepare_door $board "$work" "$prefix" "$bbs" "$door_dir"

for program in bbs/bbs wwivconfig/wwivconfig wwivd/wwivd wwivutil/wwivutil; do
  cp "$src/$program" "$bbs/"
done
cp "$src"/release/*.zip "$bbs/"
if (cd "$bbs" && ./wwivconfig --initialize) >"$work/initialize.log" 2>&1; then
  verdict PASS $board - board "wwivconfig --initialize"
else
  fail_board $board board "wwivconfig --initialize: $(tail -2 "$work/initialize.log" | tr '\n' ' ')"
fi

# The kit: run-kerblo beside the door's data, as the page installs it.
install -m 755 "$kit/run-kerblo" "$door_dir/"
ln -s "$kit/how2play.doc" "$door_dir/"
if grep -q "^door=\${KERBLO:-$kerblo}" "$door_dir/run-kerblo"; then
  verdict PASS $board run-kerblo kit-paths "$kerblo"
else
  verdict FAIL $board run-kerblo kit-paths "$(grep '^door=' "$door_dir/run-kerblo") does not name $kerblo"
fi

port=$(free_port)
http_port=$(free_port)
"$python" - "$bbs/data" "$door_dir/run-kerblo" "$port" "$http_port" <<'EOF'
import json, os, sys
data, run_kerblo, port, http_port = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# The chains of docs/bbs-wwiv.md: B) Filename, E) Exec Mode (STDIO; DOOR32
# (Socket) is the mode WWIV keeps as "none"), F) Launch From Temp/Node
# Directory, D) ANSI Optional, H) Multi user Yes.
def chain(description, filename, mode):
    return {"filename": filename, "description": description, "exec_mode": mode, "dir": "temp",
            "ansi": False, "local_only": False, "multi_user": True, "acs": "", "regby": [],
            "usage": 0, "local_console_cp437": False, "pause": False}
chains = [
    chain("Championship Kerblo", run_kerblo + " %R 1", "STDIO"),
    chain("Championship Kerblo socket", "/usr/bin/env KERBLO_LINE=telnet:%H " + run_kerblo + " %R 1", "none"),
]
json.dump({"version": 1, "chains": chains}, open(os.path.join(data, "chains.json"), "w"), indent=2)
# wwivd: telnet on a free port, no SSH, no start-of-day event, no blocking
# lists or DNS look-ups (the trial has no network).
path = os.path.join(data, "wwivd.json")
config = json.load(open(path))
wwivd = config["wwivd"]
wwivd.update(telnet_port=port, ssh_port=-1, do_beginday_event=False, http_port=http_port)
wwivd["blocking"].update(use_dns_rbl=False, auto_blocklist=False, max_concurrent_sessions=4,
                         use_badip_txt=False, use_goodip_txt=False)
json.dump(config, open(path, "w"), indent=4)
EOF
verdict PASS $board - chains "the STDIO and socket chains of docs/bbs-wwiv.md in data/chains.json"

# wwivd listens on every interface (it has no setting for one); the trial's
# port is a free high one, and the board ends with the script.
start_board $board "$bbs" "$port" "$work/wwivd.log" "wwivd's telnet server" ./wwivd
call_board $board "Championship Kerblo,Championship Kerblo socket" --wwiv-config "$bbs/config.json"
