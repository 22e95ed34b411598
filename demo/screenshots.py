#!/usr/bin/python3
"""Makes the README's screenshots from a real run: the real varn plays a
scripted caller on a demo installation, the caller's byte stream is rendered
by an independent terminal emulator (pyte) as a BBS caller's ANSI terminal
shows it, and each screen is written as a clean ANSI file that ansilove turns
into a PNG.

    screenshots.py [VARN_BINARY] [OUT_DIR]

Needs python3-pyte, ansilove and faketime (scripts/install-deps.sh). The clock
is frozen (faketime) at a second whose draw wins the Joust, so the pictures
come out the same every time.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

import pyte

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
COLUMNS, ROWS = 80, 25
COLOURS = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


def joust_second():
    """A second of 12:00 whose reseed (hundredths 0) makes the first draw of 6 at most 3."""
    for second in range(60):
        state = (12 * 256 + 0) + (second * 256 + 0) * 65536
        state = (state * 134775813 + 1) % 2**32
        if ((state * 6) >> 32) + 1 <= 3:
            return second
    raise SystemExit("no winning second")


def render(stream: bytes) -> pyte.Screen:
    screen = pyte.Screen(COLUMNS, ROWS)
    feeder = pyte.Stream(screen)
    # A PC's ANSI driver homes the cursor on ESC[2J; a VT100 does not.
    text = stream.replace(b"\x1b[2J", b"\x1b[2J\x1b[H").decode("cp437")
    feeder.feed(text)
    return screen


def to_ansi(screen: pyte.Screen) -> bytes:
    # ansilove wraps a full 80-column row before its line end, so each row stops
    # at its last cell that shows anything.
    out = bytearray()
    for y in range(ROWS):
        line = screen.buffer[y]
        last = None
        width = COLUMNS
        while width > 0 and (line[width - 1].data in ("", " ")) and line[width - 1].bg in ("default", "black"):
            width -= 1
        for x in range(width):
            cell = line[x]
            fg = cell.fg if cell.fg in COLOURS else "white"
            bg = cell.bg if cell.bg in COLOURS else "black"
            blink = getattr(cell, "blink", False)
            key = (fg, bg, cell.bold, blink)
            if key != last:
                codes = ["0"] + (["1"] if cell.bold else []) + (["5"] if blink else [])
                codes += [str(30 + COLOURS.index(fg)), str(40 + COLOURS.index(bg))]
                out += b"\x1b[" + ";".join(codes).encode() + b"m"
                last = key
            out += (cell.data or " ").encode("cp437", "replace")
        out += b"\x1b[0m\r\n"
    return bytes(out)


class Caller:
    def __init__(self, lord, binary, fake_time):
        env = dict(os.environ, FAKETIME_DONT_FAKE_MONOTONIC="1")
        self.proc = subprocess.Popen(["faketime", "-f", fake_time, binary, "1"], cwd=lord, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.output = b""
        self.seen = 0

    def wait_for(self, text: bytes, patience=20.0):
        deadline = time.time() + patience
        while text not in self.output[self.seen:]:
            if time.time() > deadline:
                raise SystemExit(f"never saw {text!r}")
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise SystemExit(f"varn ended before {text!r}")
                self.output += chunk
        self.seen = self.output.index(text, self.seen) + len(text)
        time.sleep(0.2)  # the rest of the screen, if any
        ready, _, _ = select.select([self.proc.stdout], [], [], 0)
        if ready:
            self.output += os.read(self.proc.stdout.fileno(), 65536)

    def send(self, keys: bytes):
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    def hang_up(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=20)


def main(argv):
    binary = argv[1] if len(argv) > 1 else os.path.join(ROOT, "build", "apps", "varn")
    out_dir = argv[2] if len(argv) > 2 else os.path.join(HERE, "screens")
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([sys.executable, os.path.join(HERE, "make_demo.py"), scratch, "--player=4", "--remote", "--fresh"],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(binary, os.path.join(scratch, "varn", "varn"))
        caller = Caller(os.path.join(scratch, "lord"), os.path.join(scratch, "varn", "varn"),
                        f"2026-12-23 12:00:{joust_second():02d}")
        shots = []
        caller.wait_for(b"(D,M,T,Q)")
        caller.wait_for(b"? : ")
        shots.append(("training-grounds", caller.output))
        caller.send(b"D")
        caller.wait_for(b"(J,S,Q)")
        caller.wait_for(b"? : ")
        shots.append(("death-knight-arena", caller.output))
        caller.send(b"J")
        caller.wait_for(b"ight: ")
        caller.send(b"R")
        caller.wait_for(b"<MORE>")
        shots.append(("joust", caller.output))
        caller.hang_up()
        for name, stream in shots:
            ans = os.path.join(scratch, name + ".ans")
            with open(ans, "wb") as f:
                f.write(to_ansi(render(stream)))
            png = os.path.join(out_dir, name + ".png")
            subprocess.run(["ansilove", "-q", "-o", png, ans], check=True, stdout=subprocess.DEVNULL)
            print(png)


if __name__ == "__main__":
    main(sys.argv)
