#!/usr/bin/env python3
"""Instructions per byte of a picture through the whole stack, by callgrind.

Two runs of the real `varn` with the caller on pipes, each showing JOUST.ANS
(the team's picture repeated to 16 KiB and to 80 KiB) at the Joust; the
instructions counted inside DoorShowFile (the file read, the key checks, the
local emulator, ComPort, the driver, the UART and its interrupt handler, the
host line's writes) of the larger run less those of the smaller, over the 64
KiB between them. The reference is `tr` over the same two files under
callgrind in the same run (a program that looks at every byte once, through a
table), the same difference. Prints Markdown rows
`| what | VARN | reference | ratio |`.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import caller as callerlib  # noqa: E402
from caller import callgrind_total  # noqa: E402

SMALL = 16 << 10
LARGE = 80 << 10
CTRL_Z = b"\x1a"


def picture(size):
    """The demo's JOUST.ANS, its end-of-file mark taken out, repeated to size bytes."""
    with open(os.path.join(callerlib.ROOT, "demo", "JOUST.ANS"), "rb") as f:
        art = f.read().split(CTRL_Z)[0]
    return (art * (size // len(art) + 1))[:size]


def varn_instructions(varn, work, size):
    base = os.path.join(work, "v%d" % size)
    lord, game = callerlib.make_installation(base, varn)
    data = picture(size)
    with open(os.path.join(lord, "JOUST.ANS"), "wb") as f:
        f.write(data)
    out = os.path.join(work, "varn-%d.callgrind" % size)
    wrapper = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
               "--toggle-collect=*DoorShowFile*", "-q"]
    c = callerlib.Caller(lord, game, wrapper=wrapper)
    try:
        c.first_screen(timeout=180)
        c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END, timeout=120)
        start = len(c.received)
        c.send(b"J")
        c.wait_bytes(size, start, timeout=600)
        c.proc.stdin.close()  # a hang-up: the run ends through its carrier-lost path
        c.proc.wait(timeout=120)
    finally:
        c.kill()
    return callgrind_total(out)


def tr_instructions(work, size):
    path = os.path.join(work, "tr-%d.ans" % size)
    with open(path, "wb") as f:
        f.write(picture(size))
    out = os.path.join(work, "tr-%d.callgrind" % size)
    with open(path, "rb") as stdin:
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "-q", "tr", "a", "b"],
                       check=True, stdin=stdin, stdout=subprocess.DEVNULL)
    return callgrind_total(out)


def floor_instructions(floor, work, size):
    """bench/picture_floor over the same picture: an ANSI emulator onto a grid and the bytes passed on."""
    path = os.path.join(work, "floor-%d.ans" % size)
    with open(path, "wb") as f:
        f.write(picture(size))
    out = os.path.join(work, "floor-%d.callgrind" % size)
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "-q", floor, path],
                   check=True, stdout=subprocess.DEVNULL)
    return callgrind_total(out)


def main():
    varn = sys.argv[1]
    # The floor is built beside varn (bench/CMakeLists.txt): BUILD/apps/varn, BUILD/bench/picture_floor.
    floor = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(varn))), "bench", "picture_floor")
    span = LARGE - SMALL
    with tempfile.TemporaryDirectory(prefix="varn-picture-") as work:
        try:
            ours = (varn_instructions(varn, work, LARGE) - varn_instructions(varn, work, SMALL)) / span
            ref = (tr_instructions(work, LARGE) - tr_instructions(work, SMALL)) / span
            least = None
            if os.access(floor, os.X_OK):
                least = (floor_instructions(floor, work, LARGE) - floor_instructions(floor, work, SMALL)) / span
        except (callerlib.NoScreen, OSError, subprocess.SubprocessError) as e:
            print("| picture through the whole stack: instructions per byte | not measured: %s | | |" %
                  str(e).replace("|", "/").replace("\n", " ")[:200])
            return
    print("| picture through the whole stack: instructions per byte (callgrind, DoorShowFile of an 80 KiB"
          " less a 16 KiB JOUST.ANS, over 64 KiB; goal <= 85) | %.0f | `tr` over the same bytes: %.1f | %.0f |"
          % (ours, ref, ours / max(ref, 0.01)))
    if least is not None:
        print("| picture through the whole stack: instructions per byte beside its floor (goal <= 3x) | %.0f |"
              " bench/picture_floor (ANSI emulator onto an 80x25 grid, bytes passed on): %.1f | %.1f |"
              % (ours, least, ours / max(least, 0.01)))


if __name__ == "__main__":
    main()
