#!/usr/bin/env python3
"""What one visit costs the line: writes and bytes, and TCP segments a table.

A caller plays one Novice game through the built kerblo and leaves: from the
main menu P, level 4, the hand as text; at each of its own turns it lays the
first card of its hand that goes on the top card, or draws; the space bar
hurries the computer players and answers every [Pause], and Q at the menu
ends the visit once the game is over. Two ways, each for every kerblo named:

  pty     the caller's line is a pty (KERBLO_COM1 names its slave) and the
          local screen a second pty; the door runs under strace, which counts
          its writes to each. Prints writes and bytes per visit and bytes per
          write, for the line and for the local screen.
  telnet  the caller's line is a TCP connection on the loopback address that
          the "board" accepted and set TCP_NODELAY on, as BBSes do, handed to
          the door as telnet:<fd>; tcpdump captures the loopback while the
          game is played. Every key of the caller's starts a response; for the
          responses that end with the table's prompt it prints the door's data
          segments: mean and most (goal: at most 2).

Usage: bench/visit_writes.py {pty|telnet} KERBLO [KERBLO...]
"""
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import tty

from bench_door_file import write_door_file

TABLE_PROMPT = "What do you do? [?=Help] "
MENU_PROMPT = "[**] MAIN MENU: "
QUIET = 0.25  # the door has written nothing for this long: it waits for a key
SEQUENCE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def without_telnet(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == 255 and i + 1 < len(data):
            command = data[i + 1]
            if command == 255:
                out.append(255)
                i += 2
            elif command == 250:  # subnegotiation up to IAC SE
                end = data.find(b"\xff\xf0", i)
                i = len(data) if end < 0 else end + 2
            elif command in (251, 252, 253, 254):
                i += 3
            else:
                i += 2
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


COLOURS = {"Ren": "R", "Buque": "B", "Yoren": "Y", "Gani": "G"}
VALUES = {"Skip": "S", "Back-Up": "B", "Take 2": "T"}


def face_of(name):
    """The short name's colour and value letters of a card's long name."""
    if name == "Wild Kerblo":
        return "W", "0"
    if name == "Take 4 Wild Kerblo":
        return "W", "4"
    colour, _, value = name.partition(" ")
    if colour not in COLOURS:
        return None
    return COLOURS[colour], value if len(value) == 1 else VALUES.get(value, "?")


class Player:
    """Answers whatever the door waits for, once its output has fallen quiet:
    lays the first card of its hand that goes on the top card, else draws."""

    def __init__(self, send):
        self.send = send
        self.text = ""
        self.game_over = False
        self.done = False
        self.choice = ""
        self.typing = []  # keys of a card name, typed one at a time as a caller does

    def feed(self, data):
        self.text = (self.text + data.decode("cp437"))[-32768:]
        if " is the winner!" in self.text:
            self.game_over = True

    def last_field(self, label):
        """The plain text after the last label on the table, to the end of its row.
        The hand's rows are cleared first and its cards written from the saved
        cursor on: they follow the restore."""
        at = self.text.rfind(label)
        if at < 0:
            return ""
        rest = self.text[at + len(label):at + len(label) + 1200]
        if rest.startswith("\x1b[s"):
            rest = rest[rest.find("\x1b[u"):]
        rest = SEQUENCE.sub("", rest)
        return rest.split("\n")[0].split("\r")[0]

    def table_move(self):
        if not self.last_field("Whose turn: ").startswith("*** YOU ***"):
            return b" "  # a computer player's turn: hurry it
        top = face_of(self.last_field("Top card is a ").split(".")[0].strip())
        hand = [c.strip() for c in self.last_field("Your hand is: ").split(",") if c.strip()]
        for card in hand:
            colour, value = card[0], card[1] if len(card) > 1 else "0"
            if top and (colour == "W" or top[0] == "W" or colour == top[0] or value == top[1]):
                self.choice = card
                return b"p"
        return b"d"

    def act(self):
        tail = SEQUENCE.sub("", self.text[-600:])
        if self.typing:
            self.send(self.typing.pop(0))
        elif tail.endswith("[Pause]"):
            self.send(b" ")
        elif tail.endswith("Your choice? "):
            self.send(b"4")
        elif tail.endswith("(Yes/No)"):
            self.send(b"n")
        elif tail.endswith("Which card: [  ]\b\b\b"):
            self.typing = [c.encode() for c in self.choice] + [b"\r"]
            self.send(self.typing.pop(0))
        elif tail.endswith(TABLE_PROMPT):
            self.send(self.table_move())
        elif tail.endswith(MENU_PROMPT):
            self.send(b"q" if self.game_over else b"p")
            self.done = self.game_over
        else:
            return False
        return True


class TelnetPlayer(Player):
    """The same player on a telnet connection: the door's commands are not text."""

    def feed(self, data):
        super().feed(without_telnet(data))


def play(read_fds, caller_read, player, pid, timeout=600):
    """Runs the visit: reads every descriptor, has the player answer, until the door ends."""
    deadline = time.monotonic() + timeout
    last = time.monotonic()
    poller = select.poll()
    for fd in read_fds:
        poller.register(fd, select.POLLIN)
    while time.monotonic() < deadline:
        for fd, _ in poller.poll(20):
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                poller.unregister(fd)
                continue
            if fd == caller_read:
                player.feed(data)
                last = time.monotonic()
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            return True
        if time.monotonic() - last > QUIET and not player.done:
            if player.act():
                last = time.monotonic()
    return False


def spawn(argv, env, directory, stdio, pass_fds=()):
    return subprocess.Popen(argv, cwd=directory, env=env, stdin=stdio, stdout=stdio, stderr=stdio,
                            pass_fds=pass_fds, start_new_session=True)


def pty_visit(kerblo):
    caller, caller_slave = pty.openpty()
    tty.setraw(caller)
    console, console_slave = pty.openpty()
    tty.setraw(console)
    line_path = os.ttyname(caller_slave)
    with tempfile.TemporaryDirectory(prefix="kerblo-visit-") as directory:
        write_door_file(os.path.join(directory, "DOOR.SYS"))
        trace = os.path.join(directory, "trace")
        env = dict(os.environ, KERBLO_COM1=line_path, TERM="xterm")
        door = spawn(["strace", "-f", "-qq", "-e", "trace=openat,write,writev,sendto,sendmsg",
                      "-o", trace, kerblo, "DOOR.SYS", "1"], env, directory, console_slave)
        os.close(console_slave)
        player = Player(lambda keys: os.write(caller, keys))
        ok = play([caller, console], caller, player, door.pid)
        door.wait()
        os.close(caller_slave)
        if not ok:
            raise SystemExit("the visit did not end")
        line_fds, counts = set(), {"line": [0, 0], "screen": [0, 0]}
        with open(trace) as f:
            for entry in f:
                opened = re.search(r'openat\(.*"%s".*\) = (\d+)' % re.escape(line_path), entry)
                if opened:
                    line_fds.add(int(opened.group(1)))
                    continue
                wrote = re.search(r"\b(write|writev|sendto|sendmsg)\((\d+),.*\) = (\d+)$",
                                  entry.strip())
                if not wrote:
                    continue
                fd, n = int(wrote.group(2)), int(wrote.group(3))
                kind = "line" if fd in line_fds else "screen" if fd == 1 else None
                if kind:
                    counts[kind][0] += 1
                    counts[kind][1] += n
    for fd in (caller, console):
        os.close(fd)
    return counts


def telnet_visit(kerblo):
    capture_tool = shutil.which("tcpdump")
    if capture_tool is None or shutil.which("tshark") is None:
        raise SystemExit("tcpdump and tshark are needed")
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    with tempfile.TemporaryDirectory(prefix="kerblo-telnet-") as directory:
        write_door_file(os.path.join(directory, "DOOR.SYS"))
        capture = os.path.join(directory, "lo.pcap")
        dump = subprocess.Popen([capture_tool, "-i", "lo", "-s", "0", "-U", "-w", capture,
                                 "tcp port %d" % port], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # the capture is running before the first segment
        client = socket.create_connection(("127.0.0.1", port))
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        board_end, _ = listener.accept()
        board_end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        console, console_slave = pty.openpty()
        tty.setraw(console)
        fd = board_end.fileno()
        env = dict(os.environ, KERBLO_COM1="telnet:%d" % fd, TERM="xterm")
        door = spawn([kerblo, "DOOR.SYS", "1"], env, directory, console_slave, pass_fds=(fd,))
        os.close(console_slave)
        board_end.close()
        client.setblocking(False)

        player = TelnetPlayer(client.sendall)
        read_fd = client.fileno()
        ok = play([read_fd, console], read_fd, player, door.pid)
        door.wait()
        time.sleep(0.5)
        dump.terminate()
        dump.wait()
        client.close()
        os.close(console)
        if not ok:
            raise SystemExit("the visit did not end")
        fields = subprocess.run(["tshark", "-r", capture, "-T", "fields", "-e", "tcp.srcport",
                                 "-e", "tcp.len", "-e", "tcp.payload"],
                                capture_output=True, text=True, check=True).stdout
    responses = []  # the door's data segments after each key of the caller's
    current = None
    for row in fields.splitlines():
        parts = row.split("\t")
        if len(parts) < 2 or not parts[1] or int(parts[1]) == 0:
            continue
        from_door = int(parts[0]) == port
        payload = bytes.fromhex(parts[2]) if len(parts) > 2 and parts[2] else b""
        if not from_door:
            current = [0, b""]
            responses.append(current)
        elif current is not None:
            current[0] += 1
            current[1] += payload
    tables = [r[0] for r in responses
              if SEQUENCE.sub("", without_telnet(r[1]).decode("cp437")).endswith(TABLE_PROMPT)]
    return tables


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("pty", "telnet"):
        raise SystemExit(__doc__)
    mode, programs = sys.argv[1], [os.path.abspath(p) for p in sys.argv[2:]]
    for kerblo in programs:
        if mode == "pty":
            counts = pty_visit(kerblo)
            print("visit_writes: one Novice visit, %s" % kerblo)
            for kind in ("line", "screen"):
                writes, size = counts[kind]
                print("  %-6s %6d writes, %7d bytes, %6.1f bytes a write"
                      % (kind, writes, size, size / max(writes, 1)))
        else:
            tables = telnet_visit(kerblo)
            if not tables:
                raise SystemExit("no table prompt was seen")
            print("visit_writes: one Novice visit over telnet with TCP_NODELAY, %s" % kerblo)
            print("  %d table prompts: %.2f TCP segments each on average, %d at most (goal: <= 2)"
                  % (len(tables), sum(tables) / len(tables), max(tables)))


if __name__ == "__main__":
    main()
