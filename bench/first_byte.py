#!/usr/bin/env python3
"""Start-up: exec to the first byte on the caller's line, against exec's own cost.

Starts the built kerblo again and again with its caller on a pty (KERBLO_COM1
names the slave, the script holds the master) and times each run from just
before posix_spawn to the moment the master has the door's first byte. Side by
side, alternating run for run, it times the physical anchor: a minimal C
program (bench/pty_anchor.c) that opens the same pty and writes one line. The
door's standard descriptors are /dev/null, so no local screen is drawn; it is
sent SIGTERM once its first byte is in, and reaped before the next run.

Reports the median and the 10th and 90th percentiles of both, in
microseconds, and the ratio of the medians (goal: at most 1.3). Further
kerblo builds may be named to be measured in the same rounds.

Usage: bench/first_byte.py ANCHOR KERBLO [KERBLO...] [--runs N]
   (make bench builds build-bench/bench/pty_anchor and
    build-bench/src/programs/kerblo; 300 runs each by default)
"""
import os
import pty
import select
import signal
import statistics
import sys
import tempfile
import time
import tty

from bench_door_file import write_door_file


def time_one(argv, env, master, directory):
    null_in = (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0)
    null_out = (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)
    null_err = (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)
    poller = select.poll()
    poller.register(master, select.POLLIN)
    cwd = os.getcwd()
    os.chdir(directory)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[null_in, null_out, null_err])
        got = poller.poll(10000)
        first = time.perf_counter_ns()
    finally:
        os.chdir(cwd)
    if not got:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        raise SystemExit("%s sent nothing in 10 s" % argv[0])
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    # Drain until the program has gone, so the next run starts on an empty pty.
    while True:
        done, _ = os.waitpid(pid, os.WNOHANG)
        try:
            os.read(master, 65536)
        except (BlockingIOError, OSError):
            pass
        if done:
            break
        time.sleep(0.001)
    return (first - start) / 1000.0


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    args = [a for a in sys.argv[1:]]
    runs = 300
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if len(args) < 2:
        raise SystemExit(__doc__)
    anchor, doors = os.path.abspath(args[0]), [os.path.abspath(a) for a in args[1:]]

    master, slave = pty.openpty()
    tty.setraw(master)
    os.set_blocking(master, False)
    slave_path = os.ttyname(slave)
    # The slave stays open here, so the door's close never hangs the line up.
    with tempfile.TemporaryDirectory(prefix="kerblo-first-byte-") as directory:
        write_door_file(os.path.join(directory, "DOOR.SYS"))
        env = dict(os.environ, KERBLO_COM1=slave_path, TERM="xterm")
        programs = [("anchor", [anchor, slave_path])]
        programs += [(door, [door, "DOOR.SYS", "1"]) for door in doors]
        times = {name: [] for name, _ in programs}
        for name, argv in programs:  # one run each to warm the page cache
            time_one(argv, env, master, directory)
        for _ in range(runs):
            for name, argv in programs:
                times[name].append(time_one(argv, env, master, directory))
    anchor_median = statistics.median(times["anchor"])
    print("exec to first byte on the line, %d runs each, microseconds" % runs)
    print("%-50s %9s %9s %9s %7s" % ("program", "median", "p10", "p90", "ratio"))
    for name, _ in programs:
        median = statistics.median(times[name])
        print("%-50s %9.0f %9.0f %9.0f %7.2f" % (name[-50:], median, percentile(times[name], 0.1),
                                                 percentile(times[name], 0.9),
                                                 median / anchor_median))


if __name__ == "__main__":
    main()
