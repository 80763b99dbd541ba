#!/usr/bin/env python3
"""The game server's SSH listener: a key's round trip, and idle SSH callers.

Starts the built kerblo-server with an SSH and a telnet listener on loopback in
a scratch game directory (the limits of one address raised) and measures:

  echo   a key at the main menu to the door's first answer (V, then the
         rankings' question), through Debian's OpenSSH client (ssh -tt, its
         standard input and output on pipes), through telnet straight from
         this script, and through telnet by a client process of its own (socat,
         so that both have a client between the player and the server), in
         alternating rounds of the same run: median and 90th percentile of each
         and the ratios of the medians (goal: SSH median within 2 times
         telnet's).
  idle   N SSH callers (default 200) at the main menu at once, then S seconds
         with no key: the CPU time of the server and of its visits' relays
         together as a share of one core (goal < 1 %); the doors apart. The
         clients' own CPU is not counted.

Usage: bench/ssh_load.py [build-dir [callers [seconds [keys]]]]
       (defaults: build-bench, 200 callers, 20 s, 100 keys)
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from server_load import children, cpu_ticks, raise_descriptor_limit  # noqa: E402
from web_load import MENU, Conversation, Server, TelnetCaller, log_in  # noqa: E402


class ClientProcess(Conversation):
    """A caller through a client program on pipes."""

    def __init__(self, command):
        self.process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=dict(os.environ, TERM="xterm"))
        self.fd = self.process.stdout.fileno()
        self.seen = b""

    def send(self, keys):
        self.process.stdin.write(keys)
        self.process.stdin.flush()

    def receive(self):
        data = os.read(self.fd, 65536)
        self.seen += data
        return bool(data)

    def close(self):
        self.process.kill()
        self.process.wait()


def SshCaller(port, directory):
    """The OpenSSH client as a new player, its pty forced with -tt."""
    return ClientProcess(
        ["ssh", "-tt", "-F", "/dev/null",
         "-o", "UserKnownHostsFile=" + os.path.join(directory, "known_hosts"),
         "-o", "GlobalKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=accept-new",
         "-o", "PubkeyAuthentication=no", "-o", "LogLevel=ERROR",
         "-p", str(port), "new@127.0.0.1"])


def SocatCaller(port):
    """A telnet caller through a client process: socat's TCP connection, which
    answers none of the door's offers (the door plays on without them)."""
    return ClientProcess(["socat", "-", "TCP:127.0.0.1:%d,nodelay" % port])


def echo(server, directory, keys):
    callers = {"ssh": SshCaller(server.ssh, directory), "telnet": TelnetCaller(server.telnet),
               "socat": SocatCaller(server.telnet)}
    for kind, caller in callers.items():
        log_in(caller, "echo " + kind)
    times = {kind: [] for kind in callers}
    for _ in range(keys):
        for kind, caller in callers.items():
            times[kind].append(caller.first_answer_ms(b"v"))
            caller.wait_for(b"View wich rankings? ")
            caller.send(b"4")
            caller.answer(b"[Pause]", b" ")
            caller.wait_for(MENU)
    medians = {}
    for kind, values in times.items():
        values.sort()
        medians[kind] = sorted(values)[len(values) // 2]
        print("echo: %-6s median %.2f ms, 90th percentile %.2f ms (%d keys)"
              % (kind, medians[kind], values[int(len(values) * 0.9)], len(values)))
    print("echo: ssh / telnet medians %.2f; ssh / telnet through socat %.2f"
          % (medians["ssh"] / medians["telnet"], medians["ssh"] / medians["socat"]))
    callers["ssh"].close()
    callers["socat"].close()


def idle(server, directory, callers, seconds):
    ssh = []
    batch = 10
    for first in range(0, callers, batch):
        group = [SshCaller(server.ssh, directory) for _ in range(min(batch, callers - first))]
        for i, caller in enumerate(group):
            caller.answer(b"Enter your name: ", ("idle %d\r" % (first + i)).encode())
        for caller in group:
            caller.answer(b"(Yes/No)", b"y")
        for caller in group:
            caller.answer(b"Choose a password: ", b"bench-pass\r")
        for caller in group:
            caller.answer(b"Type the password again: ", b"bench-pass\r")
        for caller in group:
            caller.wait_for(MENU, 60)
        ssh += group
    print("idle: %d SSH callers at the main menu" % len(ssh))
    time.sleep(2)
    visits = children(server.process.pid)
    doors = [d for v in visits for d in children(v)]
    ticks = os.sysconf("SC_CLK_TCK")
    served = [server.process.pid] + visits
    before, doors_before = sum(map(cpu_ticks, served)), sum(map(cpu_ticks, doors))
    time.sleep(seconds)
    after, doors_after = sum(map(cpu_ticks, served)), sum(map(cpu_ticks, doors))
    print("idle: server and %d relays %.3f %% of one core over %d s; the %d doors %.3f %%"
          % (len(visits), 100.0 * (after - before) / ticks / seconds, seconds, len(doors),
             100.0 * (doors_after - doors_before) / ticks / seconds))
    for caller in ssh:
        caller.close()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    callers = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    keys = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    raise_descriptor_limit()
    directory = tempfile.mkdtemp(prefix="kerblo-ssh-bench.")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "data", "how2play.doc"), directory)
    server = Server(build, directory, callers + 10, kinds=("ssh", "telnet"))
    try:
        echo(server, directory, keys)
        idle(server, directory, callers, seconds)
    finally:
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
