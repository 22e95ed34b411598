#!/usr/bin/env python3
"""Instructions per ignored key in a flood, by callgrind.

Two runs of the real `varn` under callgrind with the caller on pipes: at the
Training Grounds' prompt the caller sends a flood of Z (a key the prompt
ignores), 100 KB and 300 KB, then D, and waits for its answer; the whole run's
instructions of the larger less the smaller, over the 200 KB between them.
Prints one Markdown row `| what | VARN | | |`; with a second binary, its row
beside (a reference tree measured in the same run).

    flood_cost.py VARN [REFERENCE_VARN]
"""
import os
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import caller as callerlib  # noqa: E402
from caller import callgrind_total  # noqa: E402

FEW = 100_000
MANY = 300_000


def flood_run(varn, work, flood_bytes):
    lord, game = callerlib.make_installation(os.path.join(work, "f%d" % flood_bytes), varn)
    out = os.path.join(work, "flood-%d.callgrind" % flood_bytes)
    c = callerlib.Caller(lord, game, wrapper=["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "-q"])
    try:
        c.first_screen(timeout=180)
        start = len(c.received)
        writer = threading.Thread(target=lambda: c.send(b"Z" * flood_bytes + b"D"))
        writer.start()  # blocks while the door holds the caller back
        while writer.is_alive():
            c.drain(0.01)
        writer.join()
        c.wait_for(callerlib.KNIGHT_KEYS, start=start, timeout=600)
        c.wait_for(callerlib.PROMPT_END, start=start, timeout=600)
        c.proc.stdin.close()  # a hang-up: the run ends through its carrier-lost path
        c.proc.wait(timeout=600)
    finally:
        c.kill()
    return callgrind_total(out)


def per_key(varn, work):
    return (flood_run(varn, work, MANY) - flood_run(varn, work, FEW)) / (MANY - FEW)


def main():
    with tempfile.TemporaryDirectory(prefix="varn-flood-") as work:
        now = per_key(sys.argv[1], os.path.join(work, "now"))
        if len(sys.argv) > 2:
            ref = per_key(sys.argv[2], os.path.join(work, "ref"))
            print("| instructions per ignored key in a flood (callgrind, 300 KB less 100 KB of Z) | %.0f |"
                  " the reference tree: %.0f | %.2f |" % (now, ref, now / ref))
        else:
            print("| instructions per ignored key in a flood (callgrind, 300 KB less 100 KB of Z) | %.0f | | |" % now)


if __name__ == "__main__":
    main()
