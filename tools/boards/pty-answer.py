#!/usr/bin/env python3
"""Runs a program under a pty and answers its questions, for set-up tools that
ask on a terminal (ENiGMA's `oputil.js config new`).

Usage: pty-answer.py 'QUESTION=>ANSWER' ... -- PROGRAM [ARG...]

Each answer is typed (backslash escapes such as \\r understood) once its
question has shown, in order. The program's output goes to standard output,
its exit code is this one's; a question that does not show within 30 s ends
the program and exits with 3.
"""

import os
import pty
import select
import signal
import sys
import time


def main():
    split = sys.argv.index("--")
    steps = [arg.split("=>", 1) for arg in sys.argv[1:split]]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[split + 1], sys.argv[split + 1:])
    seen = b""

    def read(seconds):
        nonlocal seen
        ready, _, _ = select.select([fd], [], [], seconds)
        if not ready:
            return True
        try:
            data = os.read(fd, 4096)
        except OSError:
            return False
        seen += data
        sys.stdout.buffer.write(data)
        return bool(data)

    at = 0
    for question, answer in steps:
        end = time.monotonic() + 30
        while question.encode() not in seen[at:]:
            if time.monotonic() > end or not read(0.2):
                sys.stdout.flush()
                print("\npty-answer: %r did not show" % question, file=sys.stderr)
                os.kill(pid, signal.SIGTERM)
                os.waitpid(pid, 0)
                return 3
        at = seen.index(question.encode(), at) + len(question)
        time.sleep(0.3)  # prompts libraries draw the question before they read
        os.write(fd, answer.encode().decode("unicode_escape").encode("latin-1"))
    while read(1.0):
        pass
    sys.stdout.flush()
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
