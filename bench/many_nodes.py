#!/usr/bin/env python3
"""A board of many idle nodes: CPU, wake-ups and memory of 200 doors at once.

Starts the built kerblo 200 times in one scratch directory (the nodes share
KERBLO.DAT and the bulletins, as on a real board), each with its caller on a
pty line of its own (KERBLO_COM1 names the pty's slave, the script holds the
master) and its sysop's screen on a second pty. Once every door shows its main
menu, nobody types for 30 seconds; then the callers hang up and the doors leave.
Reports, over those 30 seconds, the CPU time of all doors together as a share
of one core (goal: under 1 %), their wake-ups a second together (voluntary
context switches of every thread, from /proc/<pid>/task/*/status), and their
resident memory together, as the sum of each process's resident set (VmRSS,
counting shared library pages once per process) and of its proportional share
(Pss, shared pages split between the processes using them).

Usage: bench/many_nodes.py [path/to/kerblo [nodes [seconds]]]
       (defaults: build/src/programs/kerblo, 200 nodes, 30 s)
"""
import os
import pty
import resource
import select
import sys
import tempfile
import time
import tty

from bench_door_file import write_door_file

MENU = b"[**] MAIN MENU: \x1b[1;34m"  # the prompt, then the colour of the answer


class Node:
    def __init__(self, program, directory, node):
        self.caller, caller_slave = pty.openpty()
        tty.setraw(self.caller)
        os.set_blocking(self.caller, False)
        self.line_path = os.ttyname(caller_slave)
        door_file = os.path.join(directory, "DOOR%d.SYS" % node)
        write_door_file(door_file, node, "Node %d Caller" % node)
        self.pid, self.console = pty.fork()
        if self.pid == 0:
            os.close(self.caller)
            os.chdir(directory)
            os.environ["KERBLO_COM1"] = self.line_path
            os.environ["TERM"] = "xterm"
            os.execv(program, ["kerblo", door_file, "1"])
        os.close(caller_slave)
        os.set_blocking(self.console, False)
        self.seen = b""

    def drain(self):
        for fd in (self.caller, self.console):
            try:
                while True:
                    got = os.read(fd, 65536)
                    if not got:
                        break
                    if fd == self.caller:
                        self.seen = (self.seen + got)[-4096:]
            except (BlockingIOError, OSError):
                pass

    def at_menu(self):
        return self.seen.endswith(MENU)


def proc_status(pid, field):
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(field):
                        total += int(line.split()[1])
    except FileNotFoundError:
        pass
    return total


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kib(pid):
    rss = pss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def pump(nodes, seconds):
    # poll, not select: a thousand nodes hold descriptors far above select's 1,024.
    end = time.monotonic() + seconds
    fds = {}
    poller = select.poll()
    for n in nodes:
        for fd in (n.caller, n.console):
            fds[fd] = n
            poller.register(fd, select.POLLIN)
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        for fd, _ in poller.poll(int(min(left, 0.5) * 1000) + 1):
            fds[fd].drain()


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/programs/kerblo")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 8 * count + 64)), hard))
    with tempfile.TemporaryDirectory(prefix="kerblo_nodes_") as directory:
        nodes = [Node(program, directory, i + 1) for i in range(count)]
        deadline = time.monotonic() + 120
        while not all(n.at_menu() for n in nodes):
            if time.monotonic() > deadline:
                sys.exit("only %d of %d doors reached the main menu"
                         % (sum(n.at_menu() for n in nodes), count))
            pump(nodes, 0.2)
        pump(nodes, 1.0)  # every menu drawn whole

        wakes_before = sum(proc_status(n.pid, "voluntary_ctxt_switches:") for n in nodes)
        cpu_before = sum(cpu_seconds(n.pid) for n in nodes)
        start = time.monotonic()
        pump(nodes, seconds)
        wall = time.monotonic() - start
        cpu = sum(cpu_seconds(n.pid) for n in nodes) - cpu_before
        wakes = sum(proc_status(n.pid, "voluntary_ctxt_switches:") for n in nodes) - wakes_before
        memory = [memory_kib(n.pid) for n in nodes]
        threads = sum(len(os.listdir("/proc/%d/task" % n.pid)) for n in nodes)

        for n in nodes:
            os.close(n.caller)  # the callers hang up
        left = set(n.pid for n in nodes)
        give_up = time.monotonic() + 60
        while left and time.monotonic() < give_up:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid:
                left.discard(pid)
            else:
                for n in nodes:
                    try:
                        os.read(n.console, 65536)
                    except OSError:
                        pass
                time.sleep(0.01)
        percent = 100.0 * cpu / wall
        rss = sum(m[0] for m in memory) / 1024.0
        pss = sum(m[1] for m in memory) / 1024.0
        print("many_nodes: %d doors idle at their main menus, lines on ptys, %.1f s" % (count, wall))
        print("  CPU together %.3f s = %.3f%% of one core (goal: < 1%%)" % (cpu, percent))
        print("  wake-ups together %d = %.2f a second (%d threads)" % (wakes, wakes / wall, threads))
        print("  resident memory together: %.1f MiB RSS, %.1f MiB PSS (%.2f MiB RSS each)"
              % (rss, pss, rss / count))
        if left:
            print("  %d doors had not left 60 s after their callers hung up" % len(left))
        return 0 if percent < 1.0 and not left else 2


if __name__ == "__main__":
    sys.exit(main())
