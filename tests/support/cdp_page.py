#!/usr/bin/env python3
"""A page in headless Chromium, driven through the DevTools protocol over a
pipe (--remote-debugging-pipe), for the program tests of the web listener.

Reads one command a line on standard input and answers each with one line:
"ok" and a hex-encoded result, or "error" and why. Texts travel as hex so that
any byte passes.

  open URL        loads URL in the page and waits for it to load
  type HEX        types the text key by key (CR is the Enter key)
  screen          the 25 rows of window.kerbloTerminal's buffer, joined by LF
  socket          the state of window.kerbloSocket: none, connecting, open, closed
  ended           whether the page shows that the connection has ended (yes/no)
  frames          the bytes of the WebSocket messages received since last asked
  eval HEX        the JSON of a JavaScript expression's value (awaited)
  shot PATH       a PNG screenshot of the page to PATH
  seams           the JSON of a look at the screenshot's block characters: runs
                  of full and half blocks of one colour must be that colour at
                  every pixel inside them, with no line where two cells meet
  close           closes the page (the browser keeps running)
  quit            ends the browser
"""
import base64
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_JS = """(() => {
  const t = window.kerbloTerminal;
  if (!t) return null;
  const b = t.buffer.active, rows = [];
  for (let y = 0; y < t.rows; y++) {
    const line = b.getLine(b.viewportY + y);
    rows.push(line ? line.translateToString(true) : '');
  }
  return rows.join('\\n');
})()"""

SOCKET_JS = """(() => {
  const s = window.kerbloSocket;
  if (!s) return 'none';
  return ['connecting', 'open', 'closing', 'closed'][s.readyState];
})()"""

# The block cells of the terminal as the check sees them: the screen's place
# in CSS pixels, a cell's size, the device pixel ratio, and for each row the
# cells holding a full block (U+2588), an upper half (U+2580) or a lower half
# (U+2584) with the colour the cell should show in its filled part and in the
# rest. The colours are worked out here from the buffer's attributes, not from
# the page's drawing.
BLOCKS_JS = """(() => {
  const t = window.kerbloTerminal;
  if (!t) return null;
  const P = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa',
             '#aaaaaa', '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff',
             '#55ffff', '#ffffff'];
  const fg = (c) => c.isFgPalette() ? P[(c.getFgColor() & 15) + (c.isBold() && c.getFgColor() < 8 ? 8 : 0)]
                  : c.isFgRGB() ? '#' + c.getFgColor().toString(16).padStart(6, '0') : '#aaaaaa';
  const bg = (c) => c.isBgPalette() ? P[c.getBgColor() & 15]
                  : c.isBgRGB() ? '#' + c.getBgColor().toString(16).padStart(6, '0') : '#000000';
  const box = t.element.querySelector('.xterm-screen').getBoundingClientRect();
  const b = t.buffer.active, probe = b.getNullCell(), cells = [];
  for (let y = 0; y < t.rows; y++) {
    const line = b.getLine(b.viewportY + y);
    for (let x = 0; line && x < t.cols; x++) {
      const c = line.getCell(x, probe);
      const code = c.getCode();
      if (code !== 0x2588 && code !== 0x2580 && code !== 0x2584) continue;
      const on = c.isInverse() ? bg(c) : fg(c), off = c.isInverse() ? fg(c) : bg(c);
      cells.push([x, y, code, on, off]);
    }
  }
  return {left: box.left, top: box.top, width: box.width / t.cols, height: box.height / t.rows,
          ratio: window.devicePixelRatio || 1, cells: cells};
})()"""

ENDED_JS = "document.getElementById('ended') && !document.getElementById('ended').hidden"


def decode_png(data):
    """The pixels of an 8-bit, non-interlaced RGB or RGBA PNG as (width, height,
    rows), each row a bytes object of RGB triples."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"a PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    step = 3 if colour == 2 else 4
    stride = width * step
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        rows.append(bytes(line) if step == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
    return width, height, rows


def find_seams(png, blocks):
    """Looks inside every run of two or more neighbouring block cells of one
    colour (full blocks side by side or one above the other, and the filled
    halves of half blocks side by side) for pixels of another colour. The
    outermost pixel of a run on each side is left out, where the edge of the
    run itself may blend with what lies beyond."""
    width, height, rows = decode_png(png)
    ratio = blocks["ratio"]
    cw, ch = blocks["width"], blocks["height"]
    cells = {(x, y): (code, on) for x, y, code, on, _ in blocks["cells"]}

    def rgb(colour):
        return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))

    def edge_x(x):
        return round((blocks["left"] + x * cw) * ratio)

    def edge_y(y):
        return round((blocks["top"] + y * ch) * ratio)

    runs, looked, off, worst = 0, 0, 0, None

    def look(x0, x1, y0, y1, colour, where):
        nonlocal runs, looked, off, worst
        runs += 1
        want = rgb(colour)
        for py in range(max(y0 + 1, 0), min(y1 - 1, height)):
            row = rows[py]
            for px in range(max(x0 + 1, 0), min(x1 - 1, width)):
                got = tuple(row[px * 3:px * 3 + 3])
                looked += 1
                if max(abs(a - b) for a, b in zip(got, want)) > 3:
                    off += 1
                    if worst is None:
                        worst = f"{where}: pixel {px},{py} is {got}, not {want}"

    # Side by side: full blocks over the whole cell, half blocks over their half.
    for code, top_share, bottom_share in ((0x2588, 0, 1), (0x2580, 0, 0.5), (0x2584, 0.5, 1)):
        for (x, y), (c, on) in sorted(cells.items(), key=lambda item: (item[0][1], item[0][0])):
            if c != code or cells.get((x - 1, y)) == (code, on):
                continue
            end = x
            while cells.get((end + 1, y)) == (code, on):
                end += 1
            if end > x:
                look(edge_x(x), edge_x(end + 1), edge_y(y + top_share), edge_y(y + bottom_share),
                     on, f"cells {x}-{end} of row {y}")
    # One above the other: full blocks.
    for (x, y), (c, on) in sorted(cells.items()):
        if c != 0x2588 or cells.get((x, y - 1)) == (0x2588, on):
            continue
        end = y
        while cells.get((x, end + 1)) == (0x2588, on):
            end += 1
        if end > y:
            look(edge_x(x), edge_x(x + 1), edge_y(y), edge_y(end + 1), on,
                 f"rows {y}-{end} of column {x}")
    return {"runs": runs, "pixels": looked, "off": off, "first": worst or ""}


class Browser:
    def __init__(self, user_data_dir):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands on descriptor 3 and writes on 4: the
        # child's ends are moved there after fork, from numbers above them.
        child_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        child_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
        for fd in (to_browser_r, from_browser_w):
            os.close(fd)

        def to_3_and_4():
            os.dup2(child_r, 3)
            os.dup2(child_w, 4)

        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + user_data_dir,
                 "--remote-debugging-pipe", "--window-size=1100,800",
                 "--hide-scrollbars", "--mute-audio", "--disable-extensions",
                 # The TLS tests serve a certificate of their own making.
                 "--ignore-certificate-errors"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.process = subprocess.Popen(
            [shutil.which("chromium") or "chromium"] + flags + ["about:blank"],
            preexec_fn=to_3_and_4, close_fds=False, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(child_r)
        os.close(child_w)
        os.set_inheritable(self.to_browser, False)
        os.set_inheritable(self.from_browser, False)
        self.next_id = 0
        self.pending = b""
        self.events = []
        self.frames = bytearray()
        self.session = None

    def _read_message(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser has gone")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error'].get('message')}")
                return reply.get("result", {})
            self._event(reply)

    def _event(self, event):
        method = event.get("method")
        params = event.get("params", {})
        if method == "Network.webSocketFrameReceived":
            frame = params.get("response", {})
            if frame.get("opcode") == 2:
                self.frames += base64.b64decode(frame.get("payloadData", ""))
        else:
            self.events.append(method)

    def attach(self):
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.target = page["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": self.target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Network"):
            self.call(domain + ".enable")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"].get("text", "exception"))
        return result["result"].get("value")

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        deadline = time.monotonic() + 15
        while self.evaluate("document.readyState") != "complete":
            if time.monotonic() > deadline:
                raise RuntimeError("the page did not load")
            time.sleep(0.05)

    def key(self, ch):
        if ch == "\r":
            down = {"type": "keyDown", "key": "Enter", "code": "Enter", "text": "\r",
                    "unmodifiedText": "\r", "windowsVirtualKeyCode": 13,
                    "nativeVirtualKeyCode": 13}
            up = {"type": "keyUp", "key": "Enter", "code": "Enter",
                  "windowsVirtualKeyCode": 13, "nativeVirtualKeyCode": 13}
        else:
            down = {"type": "keyDown", "key": ch, "text": ch, "unmodifiedText": ch}
            up = {"type": "keyUp", "key": ch}
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", up)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close_page(self):
        self.call("Target.closeTarget", {"targetId": self.target}, session=False)
        self.session = None

    def quit(self):
        try:
            self.call("Browser.close", session=False)
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    user_data_dir = tempfile.mkdtemp(prefix="kerblo-chromium-")
    browser = Browser(user_data_dir)
    try:
        browser.attach()
        for line in sys.stdin:
            command, _, argument = line.rstrip("\n").partition(" ")
            try:
                if command == "open":
                    browser.open(argument)
                    answer = ""
                elif command == "type":
                    for ch in bytes.fromhex(argument).decode():
                        browser.key(ch)
                    answer = ""
                elif command == "screen":
                    answer = browser.evaluate(SCREEN_JS) or ""
                elif command == "socket":
                    answer = browser.evaluate(SOCKET_JS)
                elif command == "ended":
                    answer = "yes" if browser.evaluate(ENDED_JS) else "no"
                elif command == "frames":
                    browser.evaluate("0")  # takes in the events that came meanwhile
                    answer, browser.frames = bytes(browser.frames), bytearray()
                elif command == "eval":
                    answer = json.dumps(browser.evaluate(bytes.fromhex(argument).decode()),
                                        separators=(",", ":"), ensure_ascii=False)
                elif command == "shot":
                    browser.screenshot(argument)
                    answer = ""
                elif command == "seams":
                    blocks = browser.evaluate(BLOCKS_JS)
                    if blocks is None:
                        raise RuntimeError("the page has no terminal")
                    png = base64.b64decode(browser.call("Page.captureScreenshot",
                                                        {"format": "png"})["data"])
                    answer = json.dumps(find_seams(png, blocks), separators=(",", ":"))
                elif command == "close":
                    browser.close_page()
                    answer = ""
                elif command == "quit":
                    print("ok", flush=True)
                    break
                else:
                    raise RuntimeError("unknown command " + command)
                if isinstance(answer, str):
                    answer = answer.encode()
                print("ok " + answer.hex(), flush=True)
            except (RuntimeError, StopIteration, OSError, ValueError) as error:
                print("error " + str(error).replace("\n", " "), flush=True)
    finally:
        browser.quit()
        shutil.rmtree(user_data_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
