#!/usr/bin/env bash
# What the distribution's hardening flags cost at start-up: the door built for
# Release with and without them (KERBLO_HARDEN), both stripped as the package
# ships them, each started to print its usage text and end, timed by hyperfine.
# Binding every symbol at start-up (full RELRO) is where a cost would show.
#
# Usage: bench/startup_hardening.sh [RUNS]   (default 500; run from the top of the tree)
set -euo pipefail

runs=${1:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for harden in ON OFF; do
  tree=build-bench-harden-$harden
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBLO_TESTS=OFF -DKERBLO_HARDEN=$harden \
        -DKERBLO_LINK_COMPILE_COMMANDS=OFF >/dev/null
  cmake --build "$tree" -j 4 --target kerblo >/dev/null
  strip -o "$work/kerblo-harden-$harden" "$tree/src/programs/kerblo"
done
cd "$work"
hyperfine -N --warmup 50 --runs "$runs" "./kerblo-harden-ON /? 1" "./kerblo-harden-OFF /? 1"
