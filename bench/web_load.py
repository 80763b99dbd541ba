#!/usr/bin/env python3
"""The game server's web listener: a key's round trip, and idle web callers.

Starts the built kerblo-server with a web and a telnet listener on loopback in
a scratch game directory (the limits of one address raised) and measures:

  echo   a key at the main menu to the door's first answer (V, then the
         rankings' question), through the WebSocket and through telnet in
         alternating rounds of the same run: median and 90th percentile of each
         and the ratio of the medians (goal: web median < 5 ms). The WebSocket
         client is this script's, so the browser's own drawing is not counted.
  idle   N web callers (default 200) at the main menu at once, then S seconds
         with no key: the CPU time of the server and of its visits' relays
         together as a share of one core (goal < 1 %); the doors apart.

Usage: bench/web_load.py [build-dir [callers [seconds [keys]]]]
       (defaults: build-bench, 200 callers, 20 s, 100 keys)
"""
import base64
import os
import re
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from server_load import children, cpu_ticks, raise_descriptor_limit  # noqa: E402

MENU = b"[**] MAIN MENU: "


class Server:
    """The built kerblo-server on loopback with a listener of each kind named
    ("web", "telnet", "ssh", ...), ports chosen by the system; the limits of one
    address raised to the nodes. server.port[kind] is each listener's port."""

    def __init__(self, build, directory, nodes, kinds=("web", "telnet")):
        self.log_path = os.path.join(directory, "server.log")
        self.log = open(self.log_path, "wb")
        run = os.path.join(directory, "run")
        os.makedirs(run, exist_ok=True)
        listeners = []
        for kind in kinds:
            listeners += ["--" + kind, "127.0.0.1:0"]
        self.process = subprocess.Popen(
            [os.path.join(build, "src/programs/kerblo-server"), "--dir", directory,
             "--kerblo", os.path.join(build, "src/programs/kerblo")] + listeners +
            ["--nodes", str(nodes), "--per-address", str(nodes), "--per-second", "9999"],
            stderr=self.log, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            env=dict(os.environ, RUNTIME_DIRECTORY=run))
        self.port = {}
        deadline = time.time() + 10
        while time.time() < deadline and len(self.port) < len(kinds):
            log = open(self.log_path, "rb").read()
            for kind in kinds:
                # The log names SSH in capitals, the other kinds as they are spelled.
                name = (kind.upper() if kind == "ssh" else kind).encode()
                found = re.search(name + rb" callers on 127\.0\.0\.1:(\d+)", log)
                if found:
                    self.port[kind] = int(found.group(1))
            time.sleep(0.05)
        if len(self.port) < len(kinds):
            self.stop()
            raise SystemExit("kerblo-server did not start:\n" + open(self.log_path).read())

    def __getattr__(self, kind):
        # server.web, server.telnet, server.ssh: the port of that listener.
        if kind in self.__dict__.get("port", {}):
            return self.port[kind]
        raise AttributeError(kind)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


class Conversation:
    """What a caller does with the door, whatever carries its bytes: the class
    below gives fd (what to wait on), send(keys) and receive(), which adds
    the door's bytes to seen and says whether any came."""

    def wait_for(self, marker, timeout=30):
        deadline = time.monotonic() + timeout
        while marker not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise SystemExit("no %r; last words %r" % (marker, self.seen[-200:]))
            if not self.receive():
                raise SystemExit("connection closed waiting for %r" % marker)
        self.seen = self.seen[self.seen.index(marker) + len(marker):]

    def answer(self, marker, keys):
        self.wait_for(marker)
        self.send(keys)

    def first_answer_ms(self, keys):
        # Whatever the door still had to say before the key is not its answer.
        time.sleep(0.02)
        while select.select([self.fd], [], [], 0)[0]:
            if not self.receive():
                raise SystemExit("connection closed")
        self.seen = b""
        start = time.perf_counter()
        self.send(keys)
        while not self.seen:
            select.select([self.fd], [], [], 5)
            if not self.receive():
                raise SystemExit("connection closed")
        return (time.perf_counter() - start) * 1000.0


class Caller(Conversation):
    """A caller's connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.fd = self.sock
        self.seen = b""


class TelnetCaller(Caller):
    def send(self, keys):
        self.sock.sendall(keys)

    def receive(self):
        data = self.sock.recv(65536)
        self.seen += data
        return bool(data)


class WebCaller(Caller):
    """A WebSocket client of the game's /play, as the page opens it."""

    def __init__(self, port):
        super().__init__(port)
        key = base64.b64encode(os.urandom(16)).decode()
        host = "127.0.0.1:%d" % port
        self.sock.sendall(("GET /play HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (host, host, key)).encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += self.sock.recv(4096)
        if not reply.startswith(b"HTTP/1.1 101"):
            raise SystemExit("WebSocket refused: %r" % reply[:200])
        self.buffer = reply[reply.index(b"\r\n\r\n") + 4:]
        self.frames()

    def send(self, keys):
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(keys))
        self.sock.sendall(bytes([0x82, 0x80 | len(keys)]) + mask + masked)

    def frames(self):
        while len(self.buffer) >= 2:
            length = self.buffer[1] & 0x7F
            at = 2
            if length == 126:
                if len(self.buffer) < 4:
                    return
                length, at = struct.unpack(">H", self.buffer[2:4])[0], 4
            elif length == 127:
                if len(self.buffer) < 10:
                    return
                length, at = struct.unpack(">Q", self.buffer[2:10])[0], 10
            if len(self.buffer) < at + length:
                return
            if self.buffer[0] & 0x0F == 2:
                self.seen += self.buffer[at:at + length]
            self.buffer = self.buffer[at + length:]

    def receive(self):
        data = self.sock.recv(65536)
        self.buffer += data
        self.frames()
        return bool(data)


def log_in(caller, name):
    caller.answer(b"Enter your name: ", name.encode() + b"\r")
    caller.answer(b"(Yes/No)", b"y")
    caller.answer(b"Choose a password: ", b"bench-pass\r")
    caller.answer(b"Type the password again: ", b"bench-pass\r")
    caller.wait_for(MENU)


def echo(server, keys):
    callers = {"web": WebCaller(server.web), "telnet": TelnetCaller(server.telnet)}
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
        medians[kind] = statistics.median(values)
        print("echo: %-6s median %.2f ms, 90th percentile %.2f ms (%d keys)"
              % (kind, medians[kind], values[int(len(values) * 0.9)], len(values)))
    print("echo: web / telnet medians %.2f" % (medians["web"] / medians["telnet"]))


def idle(server, callers, seconds):
    web = []
    batch = 10
    for first in range(0, callers, batch):
        group = [WebCaller(server.web) for _ in range(min(batch, callers - first))]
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
        web += group
    print("idle: %d web callers at the main menu" % len(web))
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
    for caller in web:
        caller.sock.close()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    callers = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    keys = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    raise_descriptor_limit()
    directory = tempfile.mkdtemp(prefix="kerblo-web-bench.")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "data", "how2play.doc"), directory)
    server = Server(build, directory, callers + 10)
    try:
        echo(server, keys)
        idle(server, callers, seconds)
    finally:
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
