#!/usr/bin/env python3
"""Peak memory of one kerblo visit that views the rankings of a full record file.

Runs the built kerblo in launcher mode on a pty in a scratch directory holding a
KERBLO.DAT of 65,535 players, chooses V and each ranking 0 to 4 in turn, quits,
and reports the largest resident set the process reached, as /usr/bin/time
measures it (kerblo started by time, a small program, so that the figure is not
that of the Python process the pty was forked from), with the time the visit took.

Usage: bench/visit_memory.py [path/to/kerblo [players]]
       (defaults: build/src/programs/kerblo, 65,535 players)
"""
import os
import pty
import random
import select
import shutil
import struct
import sys
import tempfile
import time

PLAYERS = 65535
TIME = "/usr/bin/time"


def record(name, experience, stats):
    raw = name.encode("cp437")[:30]
    out = struct.pack("<B30sH", len(raw), raw, experience)
    for games, wins, score, high in stats:
        out += struct.pack("<HiiH", games, wins, score, high & 0xFFFF)
    assert len(out) == 81
    return out


def write_record_file(path, players):
    rng = random.Random(65535)
    with open(path, "wb") as f:
        for i in range(players):
            stats = []
            for _ in range(4):
                games = rng.randrange(200)
                wins = rng.randrange(games) if games else 0
                stats.append((games, wins, rng.randrange(20000) - 5000, rng.randrange(1500)))
            f.write(record("Player number %d of the board" % i, rng.randrange(65536), stats))


def write_door_file(path, name):
    lines = ["COM0:", "0", "8", "1", "0", "Y", "N", "N", "N", name, "My House", "My Phone",
             "My Bus Phone", "", "999", "1", "01/01/80", "6000", "100", "GR", "24", "Y", "1,",
             "1", "01/01/99", "0"]
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp437"))


class Visit:
    def __init__(self, program, directory, report):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.environ["TERM"] = "xterm"
            os.environ["LC_ALL"] = "C.UTF-8"
            os.execv(TIME, [TIME, "-f", "%M", "-o", report,
                            program, "FIRESIDE.SYS", "1", "@Fireside"])
        self.seen = b""

    def wait_for(self, text, timeout=20.0):
        deadline = time.time() + timeout
        while text.encode() not in self.seen:
            left = deadline - time.time()
            if left <= 0:
                raise SystemExit("timed out waiting for %r" % text)
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    self.seen += os.read(self.fd, 65536)
                except OSError:
                    raise SystemExit("kerblo ended while waiting for %r" % text)
        self.seen = self.seen[self.seen.index(text.encode()) + len(text):]

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def finish(self):
        # Read until the program closes its terminal, then reap it.
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    if not os.read(self.fd, 65536):
                        break
                except OSError:
                    break
            done, status, usage = os.wait4(self.pid, os.WNOHANG)
            if done:
                return status, usage
        _, status, usage = os.wait4(self.pid, 0)
        return status, usage


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/programs/kerblo")
    players = int(sys.argv[2]) if len(sys.argv) > 2 else PLAYERS
    directory = tempfile.mkdtemp(prefix="kerblo-memory-")
    try:
        write_record_file(os.path.join(directory, "KERBLO.DAT"), players)
        write_door_file(os.path.join(directory, "FIRESIDE.SYS"), "Player number %d of the board" % (players - 1))
        report = os.path.join(directory, "time-report")
        started = time.time()
        visit = Visit(program, directory, report)
        for key in "01234":
            visit.wait_for("MAIN MENU: ")
            visit.type("V")
            visit.wait_for("View wich rankings? ")
            visit.type(key)
            visit.wait_for("[Pause]")
            visit.type(" ")
        visit.wait_for("MAIN MENU: ")
        visit.type("Q")
        status, _ = visit.finish()
        took = time.time() - started
        code = os.waitstatus_to_exitcode(status)
        with open(report) as f:
            peak_kib = int(f.read().split()[-1])
        print("kerblo exit code: %d" % code)
        print("visit with five rankings views over %d players: %.2f s" % (players, took))
        print("peak resident memory: %d KiB = %.2f MiB" % (peak_kib, peak_kib / 1024.0))
        return 0 if code == 0 else 1
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
