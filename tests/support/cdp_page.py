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

ENDED_JS = "document.getElementById('ended') && !document.getElementById('ended').hidden"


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
                 "--hide-scrollbars", "--mute-audio", "--disable-extensions"]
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
