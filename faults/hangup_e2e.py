#!/usr/bin/env python3
"""The real `varn` binary with the caller on pipes, hung up at every step of a
scripted session (after each key, and half-way through each screen): every run
must end with exit 0 (never killed by SIGPIPE), report the carrier loss in the
door log unless the player had quit, and leave PLAYER.DAT whole. Prints one
Markdown row of the fault table.   Usage: hangup_e2e.py VARN_BINARY"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import caller as callerlib  # noqa: E402

RECORD = 236
# (key, what ends the screen it brings), the Death Knight's session of the fault table.
SCRIPT = [(b"D", callerlib.KNIGHT_KEYS), (b"J", b"ight: "), (b"R", b"<MORE>"), (b"\r", callerlib.KNIGHT_KEYS),
          (b"Q", callerlib.GROUNDS_KEYS), (b"Q", b"")]


def run(varn, base, cut_after, half):
    lord, game = callerlib.make_installation(base, varn)
    with open(os.path.join(lord, "PLAYER.DAT"), "rb") as f:
        before = f.read()
    c = callerlib.Caller(lord, game)
    quit_sent = False
    try:
        c.first_screen(timeout=30)
        for i, (key, marker) in enumerate(SCRIPT):
            if i == cut_after and not half:
                break
            start = len(c.received)
            c.send(key)
            quit_sent = quit_sent or (key == b"Q" and i == len(SCRIPT) - 1)
            if i == cut_after and half:
                c.wait_bytes(1, start, timeout=30)  # the screen has begun: hang up in the middle of it
                break
            if marker:
                c.wait_for(marker, start=start, timeout=30)
    except callerlib.NoScreen:
        pass
    # The hang-up: both ends of the caller's connection close.
    c.proc.stdin.close()
    c.proc.stdout.close()
    try:
        code = c.proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        c.proc.kill()
        c.proc.wait()
        return "kept running after the hang-up", False
    log = c.proc.stderr.read().decode("latin-1", "replace")
    with open(os.path.join(lord, "PLAYER.DAT"), "rb") as f:
        after = f.read()
    whole = len(after) == len(before)
    dropped = "Carrier Dropped, returning to BBS." in log
    ok = code == 0 and whole and (dropped or quit_sent)
    return "exit %s%s%s" % (code, ", carrier dropped" if dropped else "", "" if whole else ", PLAYER.DAT DAMAGED"), ok


def main():
    varn = sys.argv[1]
    good, total, first_bad, endings = 0, 0, "", {}
    with tempfile.TemporaryDirectory(prefix="varn-hangup-") as work:
        for cut in range(len(SCRIPT)):
            for half in (False, True):
                total += 1
                what, ok = run(varn, os.path.join(work, "%d-%d" % (cut, half)), cut, half)
                endings[what] = endings.get(what, 0) + 1
                if ok:
                    good += 1
                elif not first_bad:
                    first_bad = "; first failure: after key %d%s: %s" % (cut, " (mid-screen)" if half else "", what)
    print("| caller hangs up (pipes closed) after each key and mid-screen | the real `varn` binary | "
          "%d of %d runs as required%s | %s | %s |" % (
              good, total, first_bad, "; ".join("%dx %s" % (n, e) for e, n in sorted(endings.items())),
              "yes" if good == total else "**NO**"))
    return 0 if good == total else 1


if __name__ == "__main__":
    sys.exit(main())
