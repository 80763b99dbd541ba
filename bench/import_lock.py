#!/usr/bin/env python3
"""How long kerblo-sysop's import holds the nodes' lock on a full player file.

A board of 20,000 players is given 65,535 players from JSON: 20,000 of them
with the names on file, the rest new, so that the file ends full. Two ways:

  import          the JSON's players in place of those on file
  import --merge  those on file replaced where they stand, the others added

Each runs RUNS times in a fresh directory of its own, under strace, which
stamps the moment the writers' lock is had (the fcntl that takes it) and the
moment it goes (the close of that descriptor); only those two calls are
traced. Prints the median and the longest time the lock was held, and the
median of the whole command's time untraced (reading and checking the JSON
comes before the lock). The goal: the lock held under 0.5 s.

Usage: bench/import_lock.py [--runs RUNS] KERBLO-SYSOP [KERBLO-SYSOP...]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import tempfile
import time

RECORD = 81
ON_FILE = 20000
IMPORTED = 65535


def record(name, experience):
    data = bytearray(RECORD)
    encoded = name.encode("ascii")
    data[0] = len(encoded)
    data[1:1 + len(encoded)] = encoded
    data[31:33] = experience.to_bytes(2, "little")
    return bytes(data)


def board():
    return b"".join(record(f"Board player {k}", k % 1000) for k in range(ON_FILE))


def players():
    names = [f"Board player {k}" for k in range(ON_FILE)]
    names += [f"Newcomer {k}" for k in range(IMPORTED - ON_FILE)]
    return json.dumps([{"name": n, "experience": k % 500,
                        "novice": {"games": 2, "wins": 1, "score": 40, "best": 30}}
                       for k, n in enumerate(names)])


LOCKED = re.compile(r"^(\d+) +([\d.]+) fcntl\((\d+), F_OFD_SETLK, \{l_type=F_WRLCK.*= 0$")
CLOSED = re.compile(r"^(\d+) +([\d.]+) close\((\d+)\) += 0$")


def lock_held(trace):
    """Seconds from the writers' lock taken to its descriptor's close."""
    taken = None
    for line in trace.splitlines():
        found = LOCKED.match(line)
        if found:
            taken = (found.group(3), float(found.group(2)))
            continue
        found = CLOSED.match(line)
        if found and taken and found.group(3) == taken[0]:
            return float(found.group(2)) - taken[1]
    raise RuntimeError("no lock taken and let go in the trace:\n" + trace)


def run_once(tool, args, dat, source, traced):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "KERBLO.DAT"), "wb") as f:
            f.write(dat)
        command = [tool] + args + [source]
        trace = os.path.join(work, "trace")
        if traced:
            command = ["strace", "-f", "-ttt", "-o", trace, "-e", "trace=fcntl,close"] + command
        start = time.monotonic()
        done = subprocess.run(command, cwd=work, capture_output=True, text=True)
        took = time.monotonic() - start
        if done.returncode != 0:
            raise RuntimeError(f"{command} ended with {done.returncode}: {done.stderr}")
        if not traced:
            return took
        with open(trace) as f:
            return lock_held(f.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("tools", nargs="+")
    options = parser.parse_args()
    dat = board()
    with tempfile.TemporaryDirectory() as inputs:
        source = os.path.join(inputs, "players.json")
        with open(source, "w") as f:
            f.write(players())
        for tool in (os.path.abspath(t) for t in options.tools):
            for args in (["import"], ["import", "--merge"]):
                held = [run_once(tool, args, dat, source, True) for _ in range(options.runs)]
                whole = [run_once(tool, args, dat, source, False) for _ in range(options.runs)]
                print(f"{tool} {' '.join(args)}: lock held median {statistics.median(held):.3f} s,"
                      f" longest {max(held):.3f} s; whole command median"
                      f" {statistics.median(whole):.3f} s ({options.runs} runs)")


if __name__ == "__main__":
    main()
