#!/usr/bin/env python3
"""One telnet caller on a real board, driven through every kerblo entry.

The board scripts beside this file set a board up, install the door with the
shipped kit and start the board on a loopback port; this driver then calls in
once for each entry, logs in, opens the entry, and tries the door as a caller
would: it plays to the card table, presses an arrow key there, erases a
character in the card field with Backspace, quits back to the board, and in a
second call hangs up at the table. Every step prints one line:

    PASS <board> <entry> <step>
    FAIL <board> <entry> <step> <why>
    SKIP <board> <entry> <step> <why>

and a summary line ends the run. The screen is read through pyte (Debian
package python3-pyte), the bytes are also kept as they came, so that stray
bytes before the door's greeting are seen too.

Usage: caller.py --board NAME --port N --entries A,B,... --door-dir DIR
                 --kerblo PATH [--user NAME --password PW] [--trace FILE]
"""

import argparse
import os
import re
import select
import socket
import sys
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
OPT_BINARY, OPT_ECHO, OPT_SGA, OPT_TTYPE, OPT_NAWS = 0, 1, 3, 24, 31
COLUMNS, ROWS = 80, 25

MAIN_MENU = "[**] MAIN MENU: "
TABLE_PROMPT = "What do you do? [?=Help] "
CARD_FIELD = "Which card: "
PAUSE = "[Pause]"
ANSI_SEQUENCE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[@-Z\\-_])")


class Timeout(Exception):
    """A screen or text that did not come in time."""


class ReplyingScreen(pyte.Screen):
    """A screen that answers the terminal queries boards send (cursor position)."""

    def __init__(self, columns, rows, answer):
        super().__init__(columns, rows)
        self._answer = answer

    def write_process_input(self, data):
        self._answer(data.encode("ascii"))


class Caller:
    """A telnet client with an 80x25 ANSI terminal behind it."""

    def __init__(self, host, port, encoding="cp437", trace=None):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.sock.setblocking(False)
        self.encoding = encoding
        self.raw = bytearray()  # the data bytes, telnet commands taken out
        self.text = ""  # the same, decoded
        self.screen = ReplyingScreen(COLUMNS, ROWS, self.send_raw)
        self.stream = pyte.Stream(self.screen)
        self.trace = trace
        self._telnet = bytearray()
        self.closed = False

    # -- the line ---------------------------------------------------------
    def send_raw(self, data):
        if self.closed:
            return
        try:
            self.sock.sendall(data)
        except OSError:
            self.closed = True

    def type(self, keys):
        data = keys.encode("latin-1") if isinstance(keys, str) else keys
        # A data byte 255 is doubled on a telnet line.
        self.send_raw(data.replace(b"\xff", b"\xff\xff"))

    def hang_up(self):
        """Drops the connection as a caller's modem or client would."""
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        except OSError:
            pass
        self.sock.close()
        self.closed = True

    def pump(self, seconds):
        """Reads whatever comes for up to `seconds`."""
        end = time.monotonic() + seconds
        while not self.closed:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                return
            try:
                chunk = self.sock.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                self.closed = True
                return
            if not chunk:
                self.closed = True
                return
            self._take(chunk)

    def _take(self, chunk):
        data = bytearray()
        buf = self._telnet + chunk
        self._telnet = bytearray()
        i = 0
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                data.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                self._telnet = buf[i:]
                break
            cmd = buf[i + 1]
            if cmd == IAC:
                data.append(IAC)
                i += 2
            elif cmd in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buf):
                    self._telnet = buf[i:]
                    break
                self._negotiate(cmd, buf[i + 2])
                i += 3
            elif cmd == SB:
                end = buf.find(bytes([IAC, SE]), i)
                if end < 0:
                    self._telnet = buf[i:]
                    break
                self._subnegotiation(buf[i + 2:end])
                i = end + 2
            else:
                i += 2
        if data:
            self.raw += data
            text = bytes(data).decode(self.encoding, errors="replace")
            self.text += text
            try:
                self.stream.feed(text)
            except (TypeError, ValueError):
                # A sequence the emulator cannot take (ENiGMA's logon sends
                # some with more numbers than VT100 has): the screen stays as
                # it was and reading goes on with a new parser.
                self.stream = pyte.Stream(self.screen)
            if self.trace:
                self.trace.write(bytes(data))
                self.trace.flush()

    def _negotiate(self, cmd, opt):
        if cmd == DO:
            if opt in (OPT_TTYPE, OPT_NAWS, OPT_BINARY, OPT_SGA):
                self.send_raw(bytes([IAC, WILL, opt]))
                if opt == OPT_NAWS:
                    self.send_raw(bytes([IAC, SB, OPT_NAWS, 0, COLUMNS, 0, ROWS, IAC, SE]))
            else:
                self.send_raw(bytes([IAC, WONT, opt]))
        elif cmd == WILL:
            if opt in (OPT_ECHO, OPT_SGA, OPT_BINARY):
                self.send_raw(bytes([IAC, DO, opt]))
            else:
                self.send_raw(bytes([IAC, DONT, opt]))

    def _subnegotiation(self, body):
        if len(body) >= 2 and body[0] == OPT_TTYPE and body[1] == 1:
            self.send_raw(bytes([IAC, SB, OPT_TTYPE, 0]) + b"ANSI" + bytes([IAC, SE]))

    # -- waiting ----------------------------------------------------------
    def mark(self):
        return len(self.text)

    def screen_text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def wait_for(self, patterns, since=0, timeout=20.0, plain=False):
        """Waits until one of patterns (texts or compiled regexes) is in the
        text since `since`; returns (index of the pattern, where it ends)."""
        if isinstance(patterns, (str, re.Pattern)):
            patterns = [patterns]
        end = time.monotonic() + timeout
        while True:
            hay = self.text[since:]
            if plain:
                # Boards colour prompts letter by letter: match the text with
                # the escape sequences taken out; the match then ends where
                # the text read so far ends.
                stripped = ANSI_SEQUENCE.sub("", hay)
                for n, pattern in enumerate(patterns):
                    if (pattern.search(stripped) if isinstance(pattern, re.Pattern) else pattern in stripped):
                        return n, len(self.text)
            for n, pattern in enumerate(patterns):
                if isinstance(pattern, re.Pattern):
                    found = pattern.search(hay)
                    if found:
                        return n, since + found.end()
                else:
                    at = hay.find(pattern)
                    if at >= 0:
                        return n, since + at + len(pattern)
            if self.closed:
                raise Timeout("the board closed the connection; the screen held:\n" + self.screen_text())
            left = end - time.monotonic()
            if left <= 0:
                raise Timeout(
                    "waited %.0f s for %r; the screen held:\n%s" % (timeout, [str(p) for p in patterns], self.screen_text())
                )
            self.pump(min(left, 0.2))

    def quiet(self, seconds=1.0):
        """Reads until nothing has come for `seconds` (at most 10 times that)."""
        end = time.monotonic() + 10 * seconds
        while time.monotonic() < end and not self.closed:
            before = len(self.raw)
            self.pump(seconds)
            if len(self.raw) == before:
                return


class Report:
    def __init__(self, board):
        self.board = board
        self.counts = {"PASS": 0, "FAIL": 0, "SKIP": 0}

    def line(self, verdict, entry, step, why=""):
        self.counts[verdict] += 1
        why = " ".join(why.split())  # one line, whatever the reason held
        if len(why) > 400:
            why = why[:400] + "..."
        print(("%s %s %s %s %s" % (verdict, self.board, entry, step, why)).rstrip(), flush=True)

    def summary(self):
        c = self.counts
        print("SUMMARY %s: %d passed, %d failed, %d skipped" % (self.board, c["PASS"], c["FAIL"], c["SKIP"]), flush=True)
        return 0 if c["FAIL"] == 0 else 1


# -- the door, once the board has started it --------------------------------
def reach_menu(c, since):
    """Answers the door's pauses until its main menu asks."""
    while True:
        n, at = c.wait_for([MAIN_MENU, PAUSE], since, timeout=30)
        if n == 0:
            return at
        c.type(" ")
        since = at


def reach_table(c, since):
    """From the main menu to the caller's first turn at the card table;
    returns where the table prompt that is the caller's own ended."""
    c.type("P")
    n, at = c.wait_for(["Your choice? "], since, timeout=20)
    c.type("4")
    n, at = c.wait_for(["(Yes/No)", PAUSE], at, timeout=20)
    if n == 0:
        c.type("N")
        n, at = c.wait_for([PAUSE], at, timeout=20)
    c.type(" ")
    n, at = c.wait_for([TABLE_PROMPT], at, timeout=20)
    return at


def own_turn(c, since, tries=40):
    """Presses P until the card field opens (the caller's turn); Space lets
    the computer players move meanwhile. Returns where the field began."""
    for _ in range(tries):
        c.quiet(0.5)
        mark = c.mark()
        c.type("P")
        try:
            _, at = c.wait_for([CARD_FIELD], mark, timeout=2.5)
            return mark
        except Timeout:
            pass
        if c.closed:
            raise Timeout("the board closed the connection")
        c.type(" ")
    raise Timeout("the card field never opened; the screen held:\n" + c.screen_text())


def card_field_row(c):
    for line in c.screen.display:
        if CARD_FIELD in line:
            return line
    return None


def run_door(c, report, entry, first_byte_at, back_at_board, hang_up, board_noise=(), plain_prompts=False):
    """Drives the door from its start. first_byte_at: where the door's output
    begins in c.text. back_at_board: patterns the board shows after a door.
    True when the caller got to the table."""
    try:
        menu_at = reach_menu(c, first_byte_at)
    except Timeout as e:
        report.line("FAIL", entry, "start", str(e))
        return False
    # The first thing the caller sees of the door is its greeting, "Active
    # at <speed> on Node <n>" in the door's colours: nothing the door's telnet
    # or the board left in between may come before it (the board's own words
    # that are expected there are in board_noise).
    head = c.text[first_byte_at:menu_at]
    greeting = head.find("Active at ")
    stray = head[:greeting] if greeting >= 0 else head[:60]
    stray = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", stray)
    for noise in board_noise:
        stray = re.sub(noise, "", stray)
    stray = stray.strip("\r\n \x00")
    if greeting < 0:
        report.line("FAIL", entry, "start", "no greeting before the main menu")
    elif stray:
        report.line("FAIL", entry, "start", "stray text before the greeting: %r" % stray[:80])
    else:
        report.line("PASS", entry, "start")
    sysop_signs = ("Championship Kerblo version", "Release Date: [", "Comport opened", "Time Limit of", "KERBLO: ")
    sysop = [s for s in sysop_signs if s in c.text[first_byte_at:menu_at]]
    if sysop:
        report.line("FAIL", entry, "sysop-lines", "the caller saw sysop lines: %s" % ", ".join(sysop))
    else:
        report.line("PASS", entry, "sysop-lines")

    try:
        table_at = reach_table(c, menu_at)
        report.line("PASS", entry, "table")
    except Timeout as e:
        report.line("FAIL", entry, "table", str(e))
        return False

    if hang_up:
        return True

    # An arrow key at the table: its letters must not run commands.
    c.quiet(1.0)
    mark = c.mark()
    c.type("\x1b[A")
    c.quiet(1.0)
    ran = [s for s in ("Alter Card", CARD_FIELD, PAUSE, "Draw Card") if s in c.text[mark:]]
    if ran:
        report.line("FAIL", entry, "arrow", "Up ran a command: %s" % ", ".join(ran))
    else:
        report.line("PASS", entry, "arrow")

    # Backspace (DEL, as today's terminals send it) in the card field.
    try:
        field_at = own_turn(c, c.mark())
        c.quiet(0.5)
        c.type("Z")
        c.type("Q")
        c.quiet(0.5)
        c.type("\x7f")
        c.quiet(1.0)
        row = card_field_row(c)
        shown = row[row.index(CARD_FIELD) + len(CARD_FIELD):].rstrip() if row else None
        if shown is None:
            report.line("FAIL", entry, "backspace", "no card field on the screen:\n" + c.screen_text())
        elif shown.replace("[", "").replace("]", "").strip() == "Z":
            report.line("PASS", entry, "backspace")
        else:
            report.line("FAIL", entry, "backspace", "the field shows %r after Z, Q, Backspace" % shown)
        mark = c.mark()
        c.type("\r")
        _, at = c.wait_for([PAUSE], mark, timeout=20)
        c.type(" ")
        c.wait_for([TABLE_PROMPT], at, timeout=20)
    except Timeout as e:
        report.line("FAIL", entry, "backspace", str(e))
        return True

    # Quit the game, then the door, back to the board.
    try:
        c.quiet(0.5)
        mark = c.mark()
        c.type("Q")
        _, at = c.wait_for(["(Yes/No)"], mark, timeout=20)
        c.type("Y")
        at = reach_menu(c, at)
        c.type("Q")
        c.wait_for(back_at_board, at, timeout=30, plain=plain_prompts)
        report.line("PASS", entry, "quit")
    except Timeout as e:
        report.line("FAIL", entry, "quit", str(e))
    return True


def door_processes(kerblo):
    """The pids of running processes whose program is this kerblo."""
    pids = []
    want = os.path.realpath(kerblo)
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.path.realpath(os.readlink("/proc/%s/exe" % name)) == want:
                pids.append(int(name))
        except OSError:
            pass
    return pids


def check_hang_up(c, report, entry, kerblo, door_dir, before):
    """Hangs up at the table; the door must end and save the visit."""
    bulletin = os.path.join(door_dir, "KERBLO.BBS")
    hung_at = time.time()
    c.hang_up()
    end = time.monotonic() + 20
    while time.monotonic() < end and door_processes(kerblo):
        time.sleep(0.1)
    left = [p for p in door_processes(kerblo) if p not in before]
    if left:
        report.line("FAIL", entry, "hang-up", "kerblo still running 20 s after the hang-up (pids %s)" % left)
        return
    try:
        written = os.stat(bulletin).st_mtime >= hung_at - 1
    except OSError:
        written = False
    if written:
        report.line("PASS", entry, "hang-up")
    else:
        report.line("FAIL", entry, "hang-up", "the door ended but %s was not written after the hang-up" % bulletin)


# -- the boards -------------------------------------------------------------
def answer_until(c, since, target, answers, timeout=60, plain=False):
    """Answers the board's questions and pauses (pattern -> keys) until target
    shows; returns where target ended."""
    end = time.monotonic() + timeout
    patterns = [target] + [p for p, _ in answers]
    while True:
        n, since = c.wait_for(patterns, since, timeout=max(1.0, end - time.monotonic()), plain=plain)
        if n == 0:
            return since
        c.type(answers[n - 1][1])


def numbered_choice(c, since, name, layout):
    """The number a list on the screen gives the item called name; layout is
    a regex with groups (number, name) for one item of the list (a line may
    hold several)."""
    for line in c.screen.display:
        for found in re.finditer(layout, line):
            if found.group(2).strip() == name:
                return found.group(1)
    raise Timeout("no %r in the list on the screen:\n%s" % (name, c.screen_text()))


class Synchronet:
    """Synchronet's stock login, logon and shell: X, the section, the program."""

    name = "synchronet"
    back_at_board = ["Which or ", "Notices: "]
    plain_prompts = False
    between_calls = 3
    logon_answers = [("[Hit a key]", " "), ("uit]: ", "q\r"), ("(Y/n)?", "n"), ("(y/N)?", "n")]

    def __init__(self, args):
        self.args = args

    def open_entry(self, c, entry):
        _, at = c.wait_for(["Login: "], 0, timeout=30)
        c.type(self.args.user + "\r")
        _, at = c.wait_for(["Password: "], at, timeout=20)
        c.type(self.args.password + "\r")
        at = answer_until(c, at, "Notices: ", self.logon_answers)
        c.quiet(0.5)
        mark = c.mark()
        c.type("X")
        n, at = c.wait_for(["Which, ", "Which or "], mark, timeout=20)
        if n == 0:  # more than one section: the kit's entries are in Games
            c.quiet(0.5)
            c.type(numbered_choice(c, at, self.args.section, r"^\s*(\d+): (.*?)\s*$"))
            _, at = c.wait_for(["Which or "], at, timeout=20)
        c.quiet(0.5)
        number = numbered_choice(c, at, entry, r"^\s*(\d+) \S (.*?)\s*$")
        mark = c.mark()
        c.type(number)
        if int(number) > 9 or len(number) > 1:
            c.type("\r")
        # The board echoes the choice and sets its colours before the door runs.
        _, at = c.wait_for([re.compile(r"\r\n")], mark, timeout=10)
        return at

    board_noise = (r"\x00",)


class Enigma:
    """ENiGMA½'s stock theme: the matrix, the login form, the logon sequence
    (pauses, the oneliners' question), the main menu's d, then the entry's
    command typed at the doors menu's prompt."""

    name = "enigma"
    back_at_board = ["...cmd:"]
    plain_prompts = True  # the theme colours its prompts letter by letter
    between_calls = 3
    logon_answers = [("smash your keyboard", " "), ("yeah! / nAH", "N\r"), ("yEAH! / nah", "N\r")]
    board_noise = ()

    def __init__(self, args):
        self.args = args

    def open_entry(self, c, entry):
        _, at = c.wait_for(["log off"], 0, timeout=30, plain=True)
        c.quiet(0.5)
        c.type("\r")  # lOGIN
        _, at = c.wait_for(["PASSW"], at, timeout=20, plain=True)
        c.quiet(0.5)
        c.type(self.args.user + "\r")
        c.type(self.args.password + "\r")
        answer_until(c, at, "...cmd:", self.logon_answers, plain=True)
        c.quiet(0.5)
        mark = c.mark()
        c.type("D\r")
        c.wait_for(["...cmd:"], mark, timeout=20, plain=True)
        c.quiet(0.5)
        mark = c.mark()
        c.type(entry + "\r")
        # What comes before the door's greeting is the board's echo of the
        # command and the doors menu's colours.
        self.board_noise = (re.escape(entry),)
        return mark


class Wwiv:
    """WWIV 5.9's stock menus. The first call registers the caller with NEW
    (the board has no users until then); later calls log in by name and
    password. The main menu's . opens the chains, numbered in their list."""

    name = "wwiv"
    back_at_board = ["Which Chain", "Conference"]
    plain_prompts = True
    # A caller still on the board ("You are already online on instance 1!")
    # cannot log in again: WWIV takes some seconds to see a hang-up.
    between_calls = 15
    # The board echoes the chain's number and says "Please wait..." before it
    # runs the chain.
    board_noise = (r"^\s*\d+", r"Please wait\.\.\.")
    # The new-user form, in the order its questions come (the first that
    # matches the newest text is answered).
    new_user = [
        ("Item to change or [Q] to Quit", "Q"),
        ("different password (Y/N)?", "Y"),
        ("enter a new password", "{password}\r"),
        ("PW: ", "{password}\r"),
        ("other editor commands", "/ABT\r"),
        ("Create a new user account", "Y"),
        ("How wide is your screen", "\r"),
        ("How tall is your screen", "\r"),
        ("Name (alias or real)", "{user}\r"),
        ("Real Name", "{user}\r"),
        ("Birth Date", "12101975"),
        ("12/10/1975", "\r"),
        ("Voice Phone", "5555555555"),
        ("555-555-5555", "\r"),
        ("Callsign", "\r"),
        ("Sex (Gender)", "F"),
        ("Country", "UK\r"),
        ("Postal Code", "12345\r"),
        ("Street Address", "1 Main St\r"),
        ("City", "London\r"),
        ("State", "UK\r"),
        ("Mail Address", "dora@example.com\r"),
        ("computer type", "1\r"),
    ]
    logon = [
        ("More? [Y/n/c]", "Y"),
        ("[PAUSE]", " "),
        ("Read your mail now?", "N"),
        ("For New Messages?", "N"),
        ("(Y/N)", "N"),
    ]

    def __init__(self, args):
        self.args = args
        self.registered = args.existing_user
        self.system_password = ""
        if args.wwiv_config:
            import json

            with open(args.wwiv_config, encoding="utf-8") as config:
                self.system_password = json.load(config)["config"]["systempw"]

    def _answer(self, c, since, table, target):
        """Answers by the newest text until target (plain) shows."""
        end = time.monotonic() + 120
        while time.monotonic() < end:
            c.quiet(0.8)
            tail = ANSI_SEQUENCE.sub("", c.text[since:])
            since = len(c.text)
            if target in tail:
                return since
            for pattern, keys in table:
                if pattern in tail[-200:]:
                    c.type(keys.format(user=self.args.user, password=self.args.password).encode().decode("unicode_escape"))
                    break
            if c.closed:
                raise Timeout("the board closed the connection; the screen held:\n" + c.screen_text())
        raise Timeout("never got to %r; the screen held:\n%s" % (target, c.screen_text()))

    def open_entry(self, c, entry):
        _, at = c.wait_for(["NN: "], 0, timeout=30)
        c.quiet(0.5)
        if not self.registered:
            c.type("NEW\r")
            try:
                at = self._answer(c, at, self.new_user + self.logon, "Conference")
            finally:
                self.registered = True  # the account is made before the logon
        else:
            c.type(self.args.user + "\r")
            _, at = c.wait_for(["PW: "], at, timeout=20, plain=True)
            c.type(self.args.password + "\r")
            # The board's first user is its sysop: WWIV asks for the system
            # password too (SY:).
            sysop = [("SY: ", self.system_password.replace("{", "{{").replace("}", "}}") + "\r")]
            at = self._answer(c, at, sysop + [("PH: ", "5555\r")] + self.logon, "Conference")
        c.quiet(0.5)
        mark = c.mark()
        c.type(".")
        c.wait_for(["Which Chain", "?=List"], mark, timeout=20, plain=True)
        c.quiet(0.5)
        number = numbered_choice(c, at, entry, r"(\d+)│\s*(.*?)\s*│")
        mark = c.mark()
        c.type(number + "\r")
        return mark


BOARDS = {"synchronet": Synchronet, "enigma": Enigma, "wwiv": Wwiv}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--board", required=True, choices=sorted(BOARDS))
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--entries", required=True, help="the entries' names as the board lists them, comma-separated")
    parser.add_argument("--door-dir", required=True, help="the door's directory (KERBLO.BBS is written there)")
    parser.add_argument("--kerblo", required=True, help="the installed kerblo program")
    parser.add_argument("--user", default="Dora Door")
    parser.add_argument("--password", default="kerblo123")
    parser.add_argument("--section", default="Games")
    parser.add_argument("--existing-user", action="store_true", help="the caller has an account already (WWIV)")
    parser.add_argument("--wwiv-config", help="WWIV's config.json: the first caller is the sysop, asked for its system password")
    parser.add_argument("--trace", help="a directory for each call's bytes")
    args = parser.parse_args()
    board = BOARDS[args.board](args)
    report = Report(args.board)
    for entry in args.entries.split(","):
        label = re.sub(r"\W+", "-", entry).strip("-")
        for hang_up in (False, True):
            trace = None
            if args.trace:
                trace = open(os.path.join(args.trace, "%s%s.bin" % (label, "-hangup" if hang_up else "")), "wb")
            before = door_processes(args.kerblo)
            try:
                c = Caller("127.0.0.1", args.port, trace=trace)
                first = board.open_entry(c, entry)
            except (Timeout, OSError) as e:
                report.line("FAIL", label, "open", "%s: %s" % ("hang-up call" if hang_up else "first call", e))
                continue
            at_table = run_door(
                c, report, label, first, board.back_at_board, hang_up, board.board_noise, board.plain_prompts
            )
            if hang_up and at_table:
                check_hang_up(c, report, label, args.kerblo, args.door_dir, before)
            elif hang_up:
                report.line("SKIP", label, "hang-up", "the caller did not get to the table")
                c.hang_up()
            else:
                c.hang_up()
            # The board logs the caller off before the next call logs in again.
            time.sleep(board.between_calls)
    return report.summary()


if __name__ == "__main__":
    sys.exit(main())
