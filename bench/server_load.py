#!/usr/bin/env python3
"""The game server under load: many idle callers, the time to the greeting, a burst.

Starts the built kerblo-server on a loopback rlogin listener in a scratch game
directory (its limits for one address raised, as for a board that hands over
many callers from one address) and measures:

  idle     N callers (default 1,000) at once, all at the main menu, then 30 s
           with no key: the CPU time of the server and its doors (each
           visit's process becomes its door) together as a share of one core
           (goal < 1 %), the server's own resident memory (goal < 16 MiB) and
           the proportional memory (Pss) of one door, averaged (goal < 1 MiB).
  latency  200 callers one after the other: the time from connect() to the
           first byte of the door's greeting, median and 90th percentile,
           against a plain fork and exec of /bin/true measured in the same run
           (goal: median < 20 ms).
  burst    200 connections opened at once on a server of 200 nodes: how many
           reach the main menu (goal: all).

Usage: bench/server_load.py [build-dir [callers [seconds]]]
       (defaults: build-bench, 1000 callers, 30 s)
"""
import os
import re
import resource
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MENU = b"[**] MAIN MENU: "
GREETING = b"Active at "


def raise_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


class Server:
    def __init__(self, build, directory, nodes):
        self.log_path = os.path.join(directory, "server.log")
        self.log = open(self.log_path, "wb")
        run = os.path.join(directory, "run")
        os.makedirs(run, exist_ok=True)
        env = dict(os.environ, RUNTIME_DIRECTORY=run)
        self.process = subprocess.Popen(
            [os.path.join(build, "src/programs/kerblo-server"), "--dir", directory,
             "--kerblo", os.path.join(build, "src/programs/kerblo"),
             "--rlogin", "127.0.0.1:0", "--nodes", str(nodes), "--per-address", str(nodes),
             "--per-second", "9999"],
            stderr=self.log, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env)
        deadline = time.time() + 10
        while time.time() < deadline:
            found = re.search(rb"rlogin callers on 127\.0\.0\.1:(\d+)", open(self.log_path, "rb").read())
            if found:
                self.port = int(found.group(1))
                return
            time.sleep(0.02)
        raise RuntimeError("kerblo-server did not start: " + open(self.log_path).read())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def connect(port, name):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"\0board\0[BN]" + name.encode() + b"\0ansi/38400\0")
    s.setblocking(False)
    return s


SEEN = {}  # what each caller's socket has shown lately


def wait_for_all(sockets, marker, timeout):
    seen = SEEN
    for s in sockets:
        seen.setdefault(s, b"")
    waiting = set(s for s in sockets if marker not in seen[s])
    deadline = time.time() + timeout
    while waiting and time.time() < deadline:
        poller = select.poll()
        by_fd = {}
        for s in waiting:
            poller.register(s, select.POLLIN)
            by_fd[s.fileno()] = s
        for fd, _ in poller.poll(200):
            s = by_fd[fd]
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            if not data:
                waiting.discard(s)
                continue
            seen[s] = (seen[s] + data)[-4096:]
            if marker in seen[s]:
                waiting.discard(s)
    return [s for s in sockets if marker in seen[s]]


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read()
            except OSError:
                continue
            fields = stat[stat.rfind(")") + 2:].split()
            if int(fields[1]) == pid:
                out.append(int(entry))
    return out


def cpu_ticks(pid):
    try:
        stat = open("/proc/%d/stat" % pid).read()
    except OSError:
        return 0
    fields = stat[stat.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def status_kib(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def pss_kib(pid):
    for line in open("/proc/%d/smaps_rollup" % pid):
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def process_name(pid):
    return open("/proc/%d/comm" % pid).read().strip()


def idle(build, callers, seconds):
    directory = tempfile.mkdtemp(prefix="kerblo-server-bench.")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "data", "how2play.doc"), directory)
    server = Server(build, directory, callers)
    try:
        sockets = []
        for i in range(callers):
            sockets.append(connect(server.port, "caller%d" % i))
            if i % 50 == 49:
                wait_for_all(sockets[-50:], MENU, 60)
        at_menu = wait_for_all(sockets, MENU, 120)
        print("idle: %d of %d callers at the main menu" % (len(at_menu), callers))
        # Each visit's process has become its door, which starts no child.
        doors = [v for v in children(server.process.pid) if process_name(v) == "kerblo"]
        everyone = [server.process.pid] + children(server.process.pid)
        ticks_per_second = os.sysconf("SC_CLK_TCK")
        before = sum(cpu_ticks(p) for p in everyone)
        time.sleep(seconds)
        after = sum(cpu_ticks(p) for p in everyone)
        share = 100.0 * (after - before) / ticks_per_second / seconds
        print("idle: %.3f %% of one core over %d s (server and %d doors)"
              % (share, seconds, len(doors)))
        print("idle: server resident %.1f MiB" % (status_kib(server.process.pid, "VmRSS") / 1024.0))
        door_pss = [pss_kib(d) for d in doors]
        if door_pss:
            print("idle: Pss of a door %.2f MiB on average (resident %.1f MiB)"
                  % (statistics.mean(door_pss) / 1024.0,
                     statistics.mean(status_kib(d, "VmRSS") for d in doors) / 1024.0))
        for s in sockets:
            s.close()
    finally:
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


def first_greeting_ms(port, name):
    start = time.perf_counter()
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"\0board\0[BN]" + name.encode() + b"\0ansi/38400\0")
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
        if len(data) > 1:  # the handshake's zero, then the door's first byte
            break
    took = (time.perf_counter() - start) * 1000.0
    s.sendall(b"q")
    s.close()
    return took


def fork_exec_ms():
    start = time.perf_counter()
    pid = os.posix_spawn("/bin/true", ["true"], os.environ)
    os.waitpid(pid, 0)
    return (time.perf_counter() - start) * 1000.0


def latency(build):
    directory = tempfile.mkdtemp(prefix="kerblo-server-bench.")
    server = Server(build, directory, 32)
    try:
        times = [first_greeting_ms(server.port, "lat%d" % i) for i in range(200)]
        plain = [fork_exec_ms() for _ in range(200)]
        median = statistics.median(times)
        p90 = statistics.quantiles(times, n=10)[-1]
        base = statistics.median(plain)
        print("latency: connect to the door's first byte: median %.2f ms, p90 %.2f ms; "
              "fork+exec of /bin/true: median %.2f ms; ratio %.1f" % (median, p90, base, median / base))
    finally:
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


def burst(build):
    directory = tempfile.mkdtemp(prefix="kerblo-server-bench.")
    server = Server(build, directory, 200)
    try:
        sockets = [connect(server.port, "burst%d" % i) for i in range(200)]
        served = wait_for_all(sockets, MENU, 120)
        busy = open(server.log_path, "rb").read().count(b" busy:")
        print("burst: %d of 200 connections reached the main menu, %d busy" % (len(served), busy))
        for s in sockets:
            s.close()
    finally:
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    callers = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    raise_descriptor_limit()
    latency(build)
    burst(build)
    idle(build, callers, seconds)


if __name__ == "__main__":
    main()
