# shellcheck shell=bash
# Shared by the board trials in this directory (sourced, not run).
#
# Each trial installs the door from this source tree under a prefix in its
# work directory, sets up a board of its own there (a copy: the board given is
# never changed), installs the door into it with the kit the prefix holds,
# starts the board on a loopback port and hands over to caller.py, which calls
# in and prints the PASS/FAIL/SKIP lines.

tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck disable=SC2034  # used by the scripts that source this one
boards_dir="$tree/tools/boards"
python=${PYTHON:-/usr/bin/python3}

# verdict PASS|FAIL|SKIP <board> <entry> <step> [why]: one line of the report,
# for the steps this shell does itself (the caller's are caller.py's).
verdict() {
  local v=$1 board=$2 entry=$3 step=$4
  shift 4
  echo "$v $board $entry $step${*:+ $*}"
  case $v in
    PASS) passed=$((passed + 1)) ;;
    FAIL) failed=$((failed + 1)) ;;
    SKIP) skipped=$((skipped + 1)) ;;
  esac
}
passed=0 failed=0 skipped=0

# skip_board <board> <why>: the board is not there to try; ends the trial with 0.
skip_board() {
  verdict SKIP "$1" - board "$2"
  summary "$1"
  exit 0
}

# fail_board <board> <step> <why>: a step the rest cannot go on without failed;
# ends the trial with 1.
fail_board() {
  verdict FAIL "$1" - "$2" "$3"
  summary "$1"
  exit 1
}

# need_packages <package>...: installs what is missing when root, or says
# which are missing.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    for _ in 1 2 3 4 5 6; do  # another apt-get may hold dpkg's lock
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 && return 0
      sleep 10
    done
  fi
  echo "missing Debian packages: ${missing[*]}" >&2
  return 1
}

# install_door <prefix> <build dir>: builds this tree and installs it under
# prefix, as a sysop's `cmake --install` would.
install_door() {
  local prefix=$1 build=$2
  cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBLO_TESTS=OFF \
    -DKERBLO_LINK_COMPILE_COMMANDS=OFF >"$build.log" 2>&1 &&
    cmake --build "$build" -j "${JOBS:-4}" >>"$build.log" 2>&1 &&
    cmake --install "$build" --prefix "$prefix" >>"$build.log" 2>&1
}

# prepare_door <board> <work> <prefix> [dir...]: the trial's packages, an
# emptied work directory (and the dirs given, made), and this tree installed
# under prefix; sets kerblo and kit to the installed door and its kit.
prepare_door() {
  local board=$1 work=$2 prefix=$3
  shift 3
  need_packages cmake ninja-build python3-pyte || fail_board "$board" packages "see above"
  rm -rf "$work"
  mkdir -p "$work" "$@"
  install_door "$prefix" "$work/kerblo-build" ||
    fail_board "$board" door-install "see $work/kerblo-build.log"
  verdict PASS "$board" - door-install
  # shellcheck disable=SC2034  # used by the scripts that source this one
  kerblo=$prefix/games/kerblo kit=$prefix/share/kerblo
}

# start_board <board> <dir> <port> <log> <what> <command>...: runs the board's
# server from dir in a session of its own, stopped when the trial ends, and
# waits until it listens on port; what names it in the report.
start_board() {
  local board=$1 dir=$2 port=$3 log=$4 what=$5
  shift 5
  (cd "$dir" && exec setsid "$@" >"$log" 2>&1) &
  board_pid=$!
  trap 'kill $board_pid 2>/dev/null; wait $board_pid 2>/dev/null' EXIT
  wait_port "$port" 60 ||
    fail_board "$board" start "$what did not listen on $port: $(tail -2 "$log" | tr '\n' ' ')"
  verdict PASS "$board" - start "$what on 127.0.0.1:$port"
}

# call_board <board> <entries> [caller.py option]...: caller.py calls in on
# $port as $user through each of the entries (comma-separated), with the door
# in $door_dir and $kerblo; its lines are added to the counts and summed up.
call_board() {
  local board=$1 entries=$2
  shift 2
  mkdir -p "$work/traces"
  # shellcheck disable=SC2154  # door_dir, user and password: the trial's own
  "$python" "$boards_dir/caller.py" --board "$board" --port "$port" --entries "$entries" \
    --door-dir "$door_dir" --kerblo "$kerblo" --user "$user" --password "$password" \
    --trace "$work/traces" "$@" | grep --line-buffered -v '^SUMMARY' | tee "$work/caller.out"
  count_caller "$work/caller.out"
  summary "$board"
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_port <port> <seconds>: until something listens on 127.0.0.1:port.
wait_port() {
  local port=$1 n=$(($2 * 10))
  while [ $n -gt 0 ]; do
    "$python" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" 2>/dev/null && return 0
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}

# summary <board>: the last line, for the steps of both this shell and caller.py.
summary() {
  echo "SUMMARY $1: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}

# count_caller <file>: adds caller.py's lines in file to the counts.
count_caller() {
  passed=$((passed + $(grep -c '^PASS ' "$1" || true)))
  failed=$((failed + $(grep -c '^FAIL ' "$1" || true)))
  skipped=$((skipped + $(grep -c '^SKIP ' "$1" || true)))
}
