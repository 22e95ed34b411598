#!/usr/bin/env python3
"""Instructions per key through the whole stack, by callgrind, beside its floor.

Two runs of the real `varn` under callgrind with the caller on pipes, each
typing D and Q in turn at the Training Grounds (the Death Knight Arena's screen
and back), 10 keys and 50 keys; the whole run's instructions of the larger less
the smaller, over the 40 keys between them. The floor is bench/key_floor (the
same answer screens, as this run received them, built from their pieces into one
string, run through an ANSI emulator onto an 80x25 grid, one write() a key),
the same difference. Prints Markdown rows `| what | VARN | floor | ratio |`.

    key_cost.py VARN KEY_FLOOR [--profile=FILE]

--profile keeps the larger run's callgrind output in FILE (for callgrind_annotate).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import caller as callerlib  # noqa: E402

FEW = 10
MANY = 50


def callgrind_total(path):
    with open(path) as f:
        for line in f:
            m = re.match(r"(summary|totals):\s+(\d+)", line)
            if m:
                return int(m.group(2))
    raise OSError("no total in " + path)


def varn_run(varn, work, keys):
    """The run's instructions and the answer screens of D and of Q, as received."""
    base = os.path.join(work, "k%d" % keys)
    lord, game = callerlib.make_installation(base, varn)
    out = os.path.join(work, "varn-%d.callgrind" % keys)
    wrapper = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "-q"]
    c = callerlib.Caller(lord, game, wrapper=wrapper)
    answers = {}
    try:
        c.first_screen(timeout=180)
        for n in range(keys):
            key = b"D" if n % 2 == 0 else b"Q"
            markers = (callerlib.KNIGHT_KEYS if key == b"D" else callerlib.GROUNDS_KEYS, callerlib.PROMPT_END)
            start = len(c.received)
            c.key(key, *markers, timeout=120)
            answers.setdefault(key, bytes(c.received[start:]))
        c.proc.stdin.close()  # a hang-up: the run ends through its carrier-lost path
        c.proc.wait(timeout=120)
    finally:
        c.kill()
    return callgrind_total(out), answers, out


def floor_run(floor, work, screens, keys):
    out = os.path.join(work, "floor-%d.callgrind" % keys)
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "-q", floor, str(keys)] +
                   screens, check=True, stdout=subprocess.DEVNULL)
    return callgrind_total(out)


def main():
    varn, floor = sys.argv[1], sys.argv[2]
    profile = next((a.split("=", 1)[1] for a in sys.argv[3:] if a.startswith("--profile=")), None)
    span = MANY - FEW
    with tempfile.TemporaryDirectory(prefix="varn-keys-") as work:
        try:
            many, answers, many_out = varn_run(varn, work, MANY)
            few, _, _ = varn_run(varn, work, FEW)
            if profile:
                shutil.copy(many_out, profile)
            screens = []
            for key in (b"D", b"Q"):
                path = os.path.join(work, "answer-%s.ans" % key.decode())
                with open(path, "wb") as f:
                    f.write(answers[key])
                screens.append(path)
            ours = (many - few) / span
            ref = (floor_run(floor, work, screens, MANY) - floor_run(floor, work, screens, FEW)) / span
        except (callerlib.NoScreen, OSError, subprocess.SubprocessError) as e:
            print("| key and its screen: instructions per key | not measured: %s | | |" %
                  str(e).replace("|", "/").replace("\n", " ")[:200])
            return
    print("| key and its screen: instructions per key (callgrind, D and Q in turn, 50 keys less 10, over 40;"
          " goal <= 3x the floor) | %.0f | bench/key_floor, the same screens (%d and %d bytes): %.0f | %.1f |"
          % (ours, len(answers[b"D"]), len(answers[b"Q"]), ref, ours / max(ref, 1.0)))


if __name__ == "__main__":
    main()
