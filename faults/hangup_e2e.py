#!/usr/bin/env python3
"""The real `varn` binary with the caller on pipes, hung up at every step of a
scripted session (after each key, and half-way through each screen): every run
must end with exit 0 (never killed by SIGPIPE), report the carrier loss in the
door log unless the player had quit, and leave PLAYER.DAT whole: byte for byte
as it was, but for the caller's gold raised by the Joust's award. Prints one
Markdown row of the fault table.   Usage: hangup_e2e.py VARN_BINARY"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import caller as callerlib  # noqa: E402

RECORD = 236
GOLD = 109  # the record's gold, signed 32-bit little-endian
JOUST_AWARDS = (600, 700, 1000, 2000)  # aimed right or left, every level band
# (key, what ends the screen it brings), the Death Knight's session of the fault table.
SCRIPT = [(b"D", callerlib.KNIGHT_KEYS), (b"J", b"ight: "), (b"R", b"<MORE>"), (b"\r", callerlib.KNIGHT_KEYS),
          (b"Q", callerlib.GROUNDS_KEYS), (b"Q", b"")]


def gold(record):
    return int.from_bytes(record[GOLD:GOLD + 4], "little", signed=True)


def files_whole(lord, before, after, shown):
    """PLAYER.DAT as it was, or with the caller's gold raised by one Joust award
    (the amount the caller was shown, when the text reached them) and no other
    byte of the file changed."""
    with open(os.path.join(lord, "INFO.1"), "rb") as f:
        at = int(f.readline()) * RECORD
    if len(after) != len(before) or after[:at] != before[:at] or after[at + RECORD:] != before[at + RECORD:]:
        return False
    mine_before, mine_after = before[at:at + RECORD], after[at:at + RECORD]
    if mine_after[:GOLD] + mine_after[GOLD + 4:] != mine_before[:GOLD] + mine_before[GOLD + 4:]:
        return False
    raised = gold(mine_after) - gold(mine_before)
    return raised == 0 or (raised == shown if shown else raised in JOUST_AWARDS)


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
    award = re.search(rb" (\d+) gold coins!", bytes(c.received))
    whole = files_whole(lord, before, after, int(award.group(1)) if award else None)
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
