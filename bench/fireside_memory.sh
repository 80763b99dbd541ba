#!/usr/bin/env bash
# How much memory fireside holds while the game runs: a stand-in game reads the
# launcher's resident set (now and at its peak) from /proc and the launcher's
# own dialogue is fed from a pipe.
#
# Usage: bench/fireside_memory.sh [FIRESIDE]   (default: build/src/programs/fireside)
set -euo pipefail

fireside=$(realpath "${1:-build/src/programs/fireside}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/kerblo" <<'GAME'
#!/bin/sh
grep -E '^(VmRSS|VmHWM|VmSize|VmStk)' "/proc/$PPID/status" > memory.txt
exit 0
GAME
chmod +x "$work/kerblo"

(cd "$work" && printf 'Bench Player\ryy' | "$fireside" > /dev/null)
echo "fireside while the game runs:"
sed 's/^/  /' "$work/memory.txt"
