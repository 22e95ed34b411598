#!/usr/bin/env python3
"""Runs every benchmark of the real programs side by side with its reference in
one run and prints one Markdown table of ratios. Usage: bench.py VARN_BINARY."""
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as callerlib  # noqa: E402

ROUND_TRIPS = 40
IDLE_SECONDS = 3.0
SHOW_FILE_BYTES = 1 << 20


def ansi_picture(size):
    """A 1 MiB ANSI picture: colour changes, cursor moves, CP437 art, CR LF lines."""
    out = bytearray()
    row = 0
    while len(out) < size:
        colour = 30 + row % 8
        out += b"\x1b[%d;%dm" % (row % 2, colour)
        out += bytes((0xB0 + (row + i) % 4) for i in range(20))
        out += b"\x1b[0;37mRow %05d of the picture \x1b[%dC" % (row, row % 5 + 1)
        out += b"\xdb\xdc\xdf" * 8 + b"\r\n"
        row += 1
    return bytes(out[:size])


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def cat_round_trips(n):
    """Latency of one byte through `cat` on pipes: the floor of any key answer."""
    proc = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    times = []
    for i in range(n + 5):
        t = time.monotonic()
        proc.stdin.write(b"x")
        os.read(proc.stdout.fileno(), 1)
        if i >= 5:  # the first round trips wake the process up: not counted
            times.append(time.monotonic() - t)
    proc.stdin.close()
    proc.wait()
    return times


def cat_throughput(path):
    t = time.monotonic()
    proc = subprocess.Popen(["cat", path], stdout=subprocess.PIPE, bufsize=0)
    got = 0
    while True:
        data = os.read(proc.stdout.fileno(), 1 << 16)
        if not data:
            break
        got += len(data)
    proc.wait()
    return got / (time.monotonic() - t)


def spawn_seconds():
    t = time.monotonic()
    for _ in range(5):
        subprocess.run(["true"])
    return (time.monotonic() - t) / 5


def strace_count(args, cwd=None, stdin=None, stdout=None):
    """Total system calls of a run under strace -f -c (the summary's total line)."""
    out = tempfile.NamedTemporaryFile(delete=False)
    out.close()
    proc = subprocess.Popen(["strace", "-f", "-c", "-o", out.name] + args, cwd=cwd, stdin=stdin, stdout=stdout,
                            stderr=subprocess.DEVNULL)
    return proc, out.name


def read_strace_total(path):
    """The calls column of strace -c's total line: % time, seconds, usecs/call, calls[, errors] total."""
    with open(path) as f:
        text = f.read()
    os.unlink(path)
    for line in text.splitlines():
        fields = line.split()
        if fields and fields[-1] == "total" and len(fields) >= 5:
            return int(fields[3])
    raise OSError("no total line in strace's summary")


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, measured, reference, ratio):
        self.rows.append((what, measured, reference, ratio))

    def missing(self, what, reason):
        self.rows.append((what, "not measured: " + reason, "", ""))

    def print(self):
        print("| benchmark | VARN | reference (same run) | ratio |")
        print("|---|---|---|---:|")
        for r in self.rows:
            print("| %s | %s | %s | %s |" % r)


def session_benchmarks(varn, table, work):
    lord, game = callerlib.make_installation(os.path.join(work, "session"), varn)
    c = callerlib.Caller(lord, game)
    try:
        first = c.first_screen()
        first_bytes = len(c.received)
        spawn = spawn_seconds()
        table.add("start-up to the first screen (RIP query answered)", "%.1f ms" % (first * 1000),
                  "spawn of `true`: %.1f ms" % (spawn * 1000), "%.1f" % (first / spawn))

        # Idle: the node waits at the prompt; cat waits on an idle pipe beside it.
        idle_cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        cpu0 = c.cpu_seconds()
        t0 = time.monotonic()
        c.drain(IDLE_SECONDS)
        wall = time.monotonic() - t0
        cpu = c.cpu_seconds() - cpu0
        with open("/proc/%d/stat" % idle_cat.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cat_cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        idle_cat.stdin.close()
        idle_cat.wait()
        table.add("idle CPU of a waiting node (%.0f s)" % IDLE_SECONDS, "%.2f %% of a core" % (100 * cpu / wall),
                  "idle `cat`: %.2f %%" % (100 * cat_cpu / wall), "%.4f of wall time" % (cpu / wall))

        latencies, arena_bytes, grounds_bytes = [], 0, 0
        for _ in range(ROUND_TRIPS // 2):
            s, arena_bytes = c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END)
            latencies.append(s)
            s, grounds_bytes = c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END)
            latencies.append(s)
        ref = cat_round_trips(ROUND_TRIPS)
        table.add("key-to-answer latency, median (%d keys)" % ROUND_TRIPS, "%.2f ms" % (1000 * statistics.median(latencies)),
                  "`cat` echo: %.3f ms" % (1000 * statistics.median(ref)),
                  "%.1f" % (statistics.median(latencies) / statistics.median(ref)))
        table.add("key-to-answer latency, p99", "%.2f ms" % (1000 * pct(latencies, 99)),
                  "`cat` echo: %.3f ms" % (1000 * pct(ref, 99)), "%.1f" % (pct(latencies, 99) / pct(ref, 99)))
        table.add("bytes sent: first screen (RIP query, Training Grounds)", "%d" % first_bytes, "", "")
        table.add("bytes sent: Training Grounds screen", "%d" % grounds_bytes, "", "")
        table.add("bytes sent: Death Knight Arena screen", "%d" % arena_bytes, "", "")
    finally:
        c.kill()


def show_file_benchmark(varn, table, work):
    lord, game = callerlib.make_installation(os.path.join(work, "show"), varn)
    picture = ansi_picture(SHOW_FILE_BYTES)
    targets = glob.glob(os.path.join(work, "show", "**", "JOUST.ANS"), recursive=True)
    if not targets:
        targets = [os.path.join(game, "JOUST.ANS")]
    for t in targets:
        with open(t, "wb") as f:
            f.write(picture)
    c = callerlib.Caller(lord, game)
    try:
        c.first_screen()
        c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END)
        start = len(c.received)
        t = time.monotonic()
        c.send(b"J")
        done = c.wait_bytes(SHOW_FILE_BYTES, start)
        varn_rate = SHOW_FILE_BYTES / (done - t)
    finally:
        c.kill()
    cat_rate = cat_throughput(targets[0])
    table.add("DoorShowFile of a 1 MiB ANSI file, full stack", "%.1f MiB/s" % (varn_rate / (1 << 20)),
              "`cat` of the file: %.1f MiB/s" % (cat_rate / (1 << 20)), "%.3f" % (varn_rate / cat_rate))


def syscall_benchmark(varn, table, work):
    lord, game = callerlib.make_installation(os.path.join(work, "strace"), varn)
    c = callerlib.Caller(lord, game, wrapper=["strace", "-f", "-c", "-o", os.path.join(work, "varn.strace")])
    try:
        c.first_screen(timeout=60)
        for _ in range(10):
            c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END, timeout=30)
            c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END, timeout=30)
        c.finish()
    finally:
        c.kill()
    kib = len(c.received) / 1024.0
    varn_calls = read_strace_total(os.path.join(work, "varn.strace"))
    sample = os.path.join(work, "sample.bin")
    with open(sample, "wb") as f:
        f.write(bytes(c.received))
    proc, path = strace_count(["cat", sample], stdout=subprocess.DEVNULL)
    proc.wait()
    cat_calls = read_strace_total(path)
    table.add("system calls per KiB of output (a 20-screen session)", "%.1f" % (varn_calls / kib),
              "`cat` of the same bytes: %.1f" % (cat_calls / kib), "%.1f" % (varn_calls / max(cat_calls, 1)))


def main():
    varn = sys.argv[1]
    table = Table()
    with tempfile.TemporaryDirectory(prefix="varn-bench-") as work:
        for name, bench in (("session", session_benchmarks), ("DoorShowFile", show_file_benchmark),
                            ("system calls", syscall_benchmark)):
            try:
                bench(varn, table, work)
            except (callerlib.NoScreen, OSError, subprocess.SubprocessError) as e:
                table.missing(name, str(e).replace("|", "/").replace("\n", " ")[:200])
    table.print()


if __name__ == "__main__":
    main()
