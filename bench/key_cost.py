#!/usr/bin/env python3
"""Instructions per key through the whole stack, by callgrind, beside its floor.

Two runs of the real `varn` under callgrind with the caller on pipes, each
typing D and Q in turn at the Training Grounds (the Death Knight Arena's screen
and back), 10 keys and 50 keys; the whole run's instructions of the larger less
the smaller, over the 40 keys between them. The floor is bench/key_floor (the
same answer screens, as this run received them, built from their pieces into one
string, run through an ANSI emulator onto an 80x25 grid, one write() a key),
the same difference. Prints Markdown rows `| what | VARN | floor | ratio |`.

    key_cost.py VARN KEY_FLOOR [--profile=FILE] [--areas] [--top=N]

--profile keeps the larger run's callgrind output in FILE (for callgrind_annotate);
--areas adds rows of where a key's instructions go (callgrind self counts of the
two runs' difference, by the part of the tree each function is in); --top=N adds
rows of the N functions with the most of a key's own instructions.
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
from caller import callgrind_total  # noqa: E402

FEW = 10
MANY = 50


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


# Where a function's own instructions count: by its source file, and for code
# inlined from the C++ headers by the function it was inlined into.
AREAS = (
    ("emulated PC: UART, serial hardware, interrupt controllers, port bus, machine calls",
     ("src/platform/devices/uart", "src/platform/devices/serial_hardware", "src/platform/devices/pic", "src/platform/devices/io_bus",
      "src/platform/machine/machine", "src/platform/devices/line", "varn::Uart::", "varn::SerialHardware", "varn::Pic8259",
      "varn::InterruptControllers", "varn::IoBus", "varn::Machine::")),
    ("UART driver and port interface", ("src/comm/", "varn::UartDriver", "varn::UartPortDriver", "varn::ComPort")),
    ("host: caller's line, session, clock, system calls", ("src/platform/host/", "varn::host::")),
    ("console", ("src/platform/devices/console", "varn::Console")),
    ("local ANSI emulator", ("src/door/io/local_ansi_emulator", "varn::LocalAnsiEmulator")),
    ("door: output, key wait, status line", ("src/door/", "varn::Door")),
    ("game and pipe codes", ("src/game/", "src/colourcodes/", "varn::Game", "varn::WritePipe", "varn::Pipe")),
    ("C library and system calls (memcpy, clock_gettime, write...)", ("libc.so", "./string/", "./time/", "./io/",
                                                                       "./misc/", "sysdeps")),
)


def area_of(name):
    file_part, _, function = name.partition(":")
    for area, marks in AREAS:
        if any(m in file_part for m in marks if "::" not in m):
            return area
    for area, marks in AREAS:
        if any(m in function for m in marks if "::" in m):
            return area
    return "other (the C++ library's own code)"


def self_counts(path):
    """Function -> own instructions, from callgrind_annotate."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", path], check=True, capture_output=True,
                          text=True).stdout
    counts = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(\S.*)$", line)
        if m and "PROGRAM TOTALS" not in line:
            # The object's name is left off: the two runs' copies of varn lie in
            # directories of their own, and a function is the same in both.
            name = re.sub(r" \[[^\[\]]*\]$", "", m.group(2))
            counts[name] = counts.get(name, 0) + int(m.group(1).replace(",", ""))
    return counts


def area_rows(few_path, many_path, span):
    few, many = self_counts(few_path), self_counts(many_path)
    totals = {}
    for name in set(few) | set(many):
        diff = many.get(name, 0) - few.get(name, 0)
        area = area_of(name)
        totals[area] = totals.get(area, 0) + diff
    all_keys = sum(totals.values())
    return ["| a key's instructions: %s | %.0f | %.0f %% of %.0f | |" % (area, count / span, 100.0 * count / all_keys,
                                                                     all_keys / span)
            for area, count in sorted(totals.items(), key=lambda kv: -kv[1])]


def top_rows(few_path, many_path, span, n):
    few, many = self_counts(few_path), self_counts(many_path)
    diffs = sorted(((many.get(k, 0) - few.get(k, 0), k) for k in set(few) | set(many)), reverse=True)[:n]
    return ["| a key's instructions, own: %s | %.0f | | |" % (name.replace("|", "/")[:150], count / span)
            for count, name in diffs]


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
            few, _, few_out = varn_run(varn, work, FEW)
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
            areas = area_rows(few_out, many_out, span) if "--areas" in sys.argv[3:] else []
            top = next((int(a.split("=", 1)[1]) for a in sys.argv[3:] if a.startswith("--top=")), 0)
            if top:
                areas += top_rows(few_out, many_out, span, top)
        except (callerlib.NoScreen, OSError, subprocess.SubprocessError) as e:
            print("| key and its screen: instructions per key | not measured: %s | | |" %
                  str(e).replace("|", "/").replace("\n", " ")[:200])
            return
    print("| key and its screen: instructions per key (callgrind, D and Q in turn, 50 keys less 10, over 40;"
          " goal <= 3x the floor) | %.0f | bench/key_floor, the same screens (%d and %d bytes): %.0f | %.1f |"
          % (ours, len(answers[b"D"]), len(answers[b"Q"]), ref, ours / max(ref, 1.0)))
    for row in areas:
        print(row)


if __name__ == "__main__":
    main()
