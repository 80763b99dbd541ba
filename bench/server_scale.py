#!/usr/bin/env python3
"""The game server at scale: many idle telnet callers, then many of them playing.

Starts the built kerblo-server on a loopback telnet listener in a scratch game
directory (nodes and the limit for one address raised to the callers' number)
and measures:

  idle   N callers (default 9,999, the most nodes a server takes) registered
         through the name dialogue and at the main menu at once (each sent a
         key the menu ignores now and then, and once all are in, so that no
         door ends its visit for 120 s without a key), then S
         seconds with no key: the CPU ticks of the server process alone as a
         share of one core (goal < 1 %; the doors counted apart), the
         server's own resident memory (goal < 32 MiB) and its descriptors, and
         the proportional memory (Pss) of a door, from a sample of up to 500.
  play   P of those callers (default 1,000) then play at once, each driven by
         the computer caller of bench/visit_writes.py (P at the menu, level 4,
         the first card that goes, else a draw; the space bar for the computer
         players and every [Pause]; a new game when one ends) for T seconds: the time from each key sent
         to the first byte that comes back, median, 99th percentile and most
         (goal: p99 < 50 ms), and the keys that had no answer within a second.
         The script's own loops are part of every figure: W worker processes
         (default 8) serve the players, and their CPU use is printed.

The machine must take it: a door is about 0.5 MiB proportional and a process
(two with its line's receiver), so before it starts the script checks the
available memory (it uses at most half) and the room under the kernel's pid
limit, and takes fewer callers if it must, saying so. Everything it starts is
ended at the end, whatever happens.

Usage: bench/server_scale.py [build-dir] [--callers N] [--players P]
                             [--seconds S] [--play-seconds T] [--workers W]
       (defaults: build-bench, 9999, 1000, 30, 30, 8)
"""
import argparse
import multiprocessing
import os
import resource
import selectors
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from server_load import children, cpu_ticks, pss_kib, raise_descriptor_limit, status_kib  # noqa: E402
from visit_writes import QUIET, TABLE_PROMPT, TelnetPlayer  # noqa: E402
import web_load  # noqa: E402

MENU = b"[**] MAIN MENU: "
PASSWORD = b"bench-pass\r"
LOGIN = [(b"Enter your name: ", None), (b"(Yes/No)", b"y"), (b"Choose a password: ", PASSWORD),
         (b"Type the password again: ", PASSWORD), (MENU, b"")]
DOOR_PSS_MIB = 0.6  # a door's proportional memory and its sockets' buffers, with room to spare
TASKS_PER_DOOR = 2  # the door and its line's receiver thread


def mem_available_mib():
    for line in open("/proc/meminfo"):
        if line.startswith("MemAvailable:"):
            return int(line.split()[1]) // 1024
    return 0


def tasks_now():
    return sum(int(open("/proc/%s/status" % p).read().split("Threads:")[1].split()[0])
               for p in os.listdir("/proc") if p.isdigit() and os.path.exists("/proc/%s/status" % p))


def callers_the_machine_takes(wanted):
    by_memory = int(mem_available_mib() / 2 / DOOR_PSS_MIB)
    pid_max = int(open("/proc/sys/kernel/pid_max").read())
    by_pids = (pid_max - tasks_now() - 2000) // TASKS_PER_DOOR
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    by_descriptors = soft - 100
    taken = min(wanted, by_memory, by_pids, by_descriptors)
    if taken < wanted:
        print("scale: %d callers instead of %d (memory takes %d, pids %d, descriptors %d)"
              % (taken, wanted, by_memory, by_pids, by_descriptors))
    return taken


class Server(web_load.Server):
    """The server with a telnet listener alone, whose stop also waits for the
    doors it leaves behind."""

    def __init__(self, build, directory, nodes):
        super().__init__(build, directory, nodes, kinds=("telnet",))

    def stop(self):
        """Ends the server and then any door it left behind."""
        doors = [d for d in children(self.process.pid)]
        self.process.terminate()
        try:
            self.process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        deadline = time.time() + 60
        while time.time() < deadline:
            alive = [d for d in doors if os.path.exists("/proc/%d" % d)
                     and open("/proc/%d/stat" % d).read().split(") ")[1][0] != "Z"]
            if not alive:
                break
            time.sleep(0.2)
        for d in doors:
            try:
                os.kill(d, signal.SIGKILL)
            except OSError:
                pass
        self.log.close()


class Player(TelnetPlayer):
    """The computer caller, who starts another game whenever one ends."""

    def __init__(self, send):
        super().__init__(send)
        self.at_table = False

    def feed(self, data):
        super().feed(data)
        self.at_table = self.at_table or TABLE_PROMPT in self.text
        if self.game_over:
            self.game_over = False
            self.text = self.text[self.text.rfind(" is the winner!") + len(" is the winner!"):]


class Caller:
    """One telnet caller: answers the name dialogue, then may play."""

    def __init__(self, port, number):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.setblocking(False)
        self.name = b"scale %d\r" % number
        self.seen = b""
        self.step = 0
        self.player = None
        self.sent_at = None
        self.last = time.monotonic()

    def at_menu(self):
        return self.step >= len(LOGIN)

    def send(self, keys):
        self.sock.sendall(keys)

    def receive(self):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        if not data:
            return False
        if self.player is not None:
            self.player.feed(data)
            return True
        self.seen = (self.seen + data)[-8192:]
        while self.step < len(LOGIN) and LOGIN[self.step][0] in self.seen:
            marker, reply = LOGIN[self.step]
            self.seen = self.seen[self.seen.index(marker) + len(marker):]
            self.send(self.name if reply is None else reply)
            self.step += 1
        return True


def keep_awake(callers):
    """A key the main menu ignores: a door ends a visit after 120 s with none."""
    for caller in callers:
        if caller.at_menu():
            caller.send(b"x")


def log_in_all(server, count, selector):
    callers = []
    waiting = set()
    number = 0
    deadline = time.monotonic() + 60 + count * 0.05
    woken = time.monotonic()
    while (number < count or waiting) and time.monotonic() < deadline:
        if time.monotonic() - woken > 50:
            keep_awake(callers)
            woken = time.monotonic()
        while number < count and len(waiting) < 200:
            caller = Caller(server.telnet, number)
            selector.register(caller.sock, selectors.EVENT_READ, caller)
            callers.append(caller)
            waiting.add(caller)
            number += 1
        for key, _ in selector.select(0.2):
            caller = key.data
            if not caller.receive():
                selector.unregister(caller.sock)
                waiting.discard(caller)
            elif caller.at_menu():
                selector.unregister(caller.sock)
                waiting.discard(caller)
    at_menu = [c for c in callers if c.at_menu()]
    keep_awake(at_menu)
    return callers, at_menu


def door_pss_mib(doors):
    sample = doors[::max(1, len(doors) // 500)]
    values = []
    for door in sample:
        try:
            values.append(pss_kib(door))
        except OSError:
            pass
    return statistics.mean(values) / 1024.0 if values else 0.0


def idle(server, seconds):
    time.sleep(2)
    doors = children(server.process.pid)
    ticks = os.sysconf("SC_CLK_TCK")
    before, doors_before = cpu_ticks(server.process.pid), [cpu_ticks(d) for d in doors]
    time.sleep(seconds)
    after, doors_after = cpu_ticks(server.process.pid), [cpu_ticks(d) for d in doors]
    alive = children(server.process.pid)
    door_ticks = sum(a - b for a, b in zip(doors_after, doors_before) if a >= b)
    print("idle: the server %.3f %% of one core over %d s; its %d doors together %.3f %% "
          "(%d of them still there at the end)"
          % (100.0 * (after - before) / ticks / seconds, seconds, len(doors),
             100.0 * door_ticks / ticks / seconds, len(alive)))
    descriptors = len(os.listdir("/proc/%d/fd" % server.process.pid))
    print("idle: the server %.1f MiB resident, %d descriptors open; a door %.2f MiB proportional "
          "(sample of %d)" % (status_kib(server.process.pid, "VmRSS") / 1024.0, descriptors,
                             door_pss_mib(doors), len(doors[::max(1, len(doors) // 500)])))


def play_part(players, seconds, results):
    """One worker's share of the players, served from its own loop."""
    selector = selectors.DefaultSelector()

    def sender(caller):
        def send(keys):
            caller.send(keys)
            if caller.sent_at is None:
                caller.sent_at = time.monotonic()
        return send

    for caller in players:
        caller.player = Player(sender(caller))
        caller.player.feed(MENU)
        caller.last = 0.0
        selector.register(caller.sock, selectors.EVENT_READ, caller)
    answered = []
    unanswered = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        events = selector.select(0.01)
        now = time.monotonic()
        for key, _ in events:
            caller = key.data
            if caller.sent_at is not None:
                answered.append((now - caller.sent_at) * 1000.0)
                caller.sent_at = None
            if not caller.receive():
                selector.unregister(caller.sock)
                caller.player.done = True
            caller.last = now
        for caller in players:
            if caller.player.done or now - caller.last < QUIET:
                continue
            if caller.sent_at is not None and now - caller.sent_at >= 1.0:
                unanswered += 1
                caller.sent_at = None
            if caller.sent_at is None and caller.player.act():
                caller.last = now
    tabled = sum(1 for c in players if c.player.at_table)
    cpu = sum(os.times()[:2])
    results.put((answered, unanswered, tabled, cpu))


def play(players, seconds, workers):
    context = multiprocessing.get_context("fork")
    results = context.Queue()
    shares = [players[i::workers] for i in range(workers)]
    processes = [context.Process(target=play_part, args=(share, seconds, results)) for share in shares if share]
    for process in processes:
        process.start()
    answered, unanswered, tabled, cpu = [], 0, 0, 0.0
    try:
        for _ in processes:
            part = results.get(timeout=seconds + 120)
            answered += part[0]
            unanswered += part[1]
            tabled += part[2]
            cpu += part[3]
    finally:
        for process in processes:
            process.join(timeout=10)
            if process.is_alive():
                process.kill()
                process.join()
    if not answered:
        print("play: no key answered")
        return
    answered.sort()
    print("play: %d callers (%d reached the card table), %d keys answered in %d s: "
          "median %.2f ms, p99 %.2f ms, most %.1f ms; %d keys unanswered within 1 s"
          % (len(players), tabled, len(answered), seconds, statistics.median(answered),
             answered[min(len(answered) - 1, int(len(answered) * 0.99))], answered[-1], unanswered))
    print("play: the script's %d workers used %.0f %% of one core on average" % (len(processes), 100.0 * cpu / seconds))


def main():
    parser = argparse.ArgumentParser(description="kerblo-server with many telnet callers")
    parser.add_argument("build", nargs="?", default="build-bench")
    parser.add_argument("--callers", type=int, default=9999)
    parser.add_argument("--players", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--play-seconds", type=int, default=30)
    parser.add_argument("--workers", type=int, default=8)
    options = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # each figure as it comes, also into a file
    raise_descriptor_limit()
    count = callers_the_machine_takes(min(options.callers, 9999))
    directory = tempfile.mkdtemp(prefix="kerblo-scale-bench.")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "data", "how2play.doc"), directory)
    server = Server(options.build, directory, count)
    selector = selectors.DefaultSelector()
    callers = []
    try:
        started = time.monotonic()
        callers, at_menu = log_in_all(server, count, selector)
        print("idle: %d of %d callers at the main menu (%.0f s to log them all in)"
              % (len(at_menu), count, time.monotonic() - started))
        idle(server, options.seconds)
        play(at_menu[:options.players], options.play_seconds, options.workers)
    finally:
        for caller in callers:
            caller.sock.close()
        selector.close()
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
