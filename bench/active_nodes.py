#!/usr/bin/env python3
"""CPU and latency per key with many nodes in play at once, beside `cat`.

16, 64 and 256 nodes of the real `varn` on pipes, each typed at by a person:
D and Q in turn (the Death Knight Arena's screen and back), each key 50-250 ms
after the last one's whole answer arrived. Beside them, in the same loop and the
same seconds, as many `cat`s each echoing a byte 50-250 ms after the last echo.
CPU per key from /proc/PID/schedstat (all the nodes' nanoseconds over the keys
they answered); latency from each key's write to the last byte of its answer
(the prompt's end), hundreds of samples. Prints Markdown rows
`| what | VARN | reference | ratio |`.

    active_nodes.py VARN [SECONDS] [--perf]

--perf adds rows of `perf stat` counts per key (user-mode instructions, cache
and dTLB misses, page faults, context switches) of the nodes and of the `cat`s,
counted over the same seconds.
"""
import os
import random
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench as benchlib  # noqa: E402
import caller as callerlib  # noqa: E402

COUNTS = (16, 64, 256)
GAP_SECONDS = benchlib.GAP_SECONDS


class Typist:
    """One process typed at: the key due next, and the answer awaited."""

    def __init__(self, proc, rng, keys, done):
        self.proc, self.rng, self.keys, self.done = proc, rng, keys, done
        self.fd = proc.stdout.fileno()
        self.n = 0
        self.due = time.monotonic() + rng.uniform(*GAP_SECONDS)
        self.sent = None
        self.got = bytearray()
        self.latencies = []

    def send(self, now):
        key = self.keys[self.n % len(self.keys)]
        self.got.clear()
        self.sent = now
        self.proc.stdin.write(key)
        self.proc.stdin.flush()

    def read(self, now):
        data = os.read(self.fd, 1 << 16)
        if not data:
            raise callerlib.NoScreen("a process ended")
        self.got += data
        if self.sent is not None and self.done(self.n, self.got):
            self.latencies.append(now - self.sent)
            self.n += 1
            self.sent = None
            self.due = now + self.rng.uniform(*GAP_SECONDS)


def varn_done(n, got):
    markers = callerlib.KNIGHT_KEYS if n % 2 == 0 else callerlib.GROUNDS_KEYS
    at = got.find(markers)
    return at >= 0 and got.find(callerlib.PROMPT_END, at) >= 0


def cat_done(n, got):
    return len(got) >= 1


def run(typists, seconds):
    by_fd = {t.fd: t for t in typists}
    poller = select.poll()  # select() stops at descriptor 1023
    for fd in by_fd:
        poller.register(fd, select.POLLIN)
    end = time.monotonic() + seconds
    while True:
        now = time.monotonic()
        if now >= end:
            break
        for t in typists:
            if t.sent is None and t.due <= now:
                t.send(now)
        waiting = [t.due for t in typists if t.sent is None]
        timeout = max(0.0, min(waiting + [end]) - time.monotonic())
        ready = poller.poll(1000 * min(timeout, 0.05))
        now = time.monotonic()
        for fd, _ in ready:
            by_fd[fd].read(now)


PERF_EVENTS = ("instructions:u", "cache-misses:u", "dTLB-load-misses:u", "page-faults", "context-switches")


def perf_start(pids):
    return subprocess.Popen(["perf", "stat", "-x", ",", "-e", ",".join(PERF_EVENTS), "-p",
                             ",".join(str(p) for p in pids)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)


def perf_counts(perf):
    """Event -> count of a perf stat started by perf_start, stopped here."""
    perf.send_signal(signal.SIGINT)
    _, err = perf.communicate(timeout=30)
    counts = {}
    for line in err.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2] in PERF_EVENTS:
            try:
                counts[fields[2]] = float(fields[0])
            except ValueError:
                pass  # <not supported> / <not counted>
    return counts


def measure(installations, count, seconds, perf=False):
    procs, cats = [], []
    try:
        procs = benchlib.start_nodes(installations[:count])
        cats = [benchlib.subprocess.Popen(["cat"], stdin=benchlib.subprocess.PIPE, stdout=benchlib.subprocess.PIPE,
                                          bufsize=0) for _ in range(count)]
        rng = random.Random(count)
        nodes = [Typist(p, random.Random(rng.random()), (b"D", b"Q"), varn_done) for p in procs]
        echoes = [Typist(c, random.Random(rng.random()), (b"x",), cat_done) for c in cats]
        counters = [perf_start([p.pid for p in procs]), perf_start([c.pid for c in cats])] if perf else []
        cpu0 = [benchlib.cpu_ns(p.pid) for p in procs + cats]
        run(nodes + echoes, seconds)
        cpu = [benchlib.cpu_ns(p.pid) - c for p, c in zip(procs + cats, cpu0)]
        counts = [perf_counts(c) for c in counters]
        keys = sum(len(t.latencies) for t in nodes)
        echoed = sum(len(t.latencies) for t in echoes)
        lat = [x for t in nodes for x in t.latencies]
        cat_lat = [x for t in echoes for x in t.latencies]
        if counts:
            for event in PERF_EVENTS:
                if event not in counts[0] or event not in counts[1]:
                    print("| %d nodes in play: %s per key (perf stat) | not counted here | | |" % (count, event))
                    continue
                print("| %d nodes in play: %s per key (perf stat) | %.1f | `cat` per echo: %.1f | |"
                      % (count, event, counts[0][event] / max(keys, 1), counts[1][event] / max(echoed, 1)))
        return (sum(cpu[:count]) / max(keys, 1) / 1000, sum(cpu[count:]) / max(echoed, 1) / 1000,
                keys, echoed, lat, cat_lat)
    finally:
        benchlib.stop(procs + cats)


def main():
    varn = sys.argv[1]
    args = [a for a in sys.argv[2:] if a != "--perf"]
    perf = "--perf" in sys.argv[2:]
    seconds = float(args[0]) if args else 10.0
    with tempfile.TemporaryDirectory(prefix="varn-active-") as work:
        try:
            installations = benchlib.node_installations(os.path.join(work, "nodes"), varn, max(COUNTS))
        except (OSError, benchlib.subprocess.SubprocessError) as e:
            print("| nodes in play: CPU per key | not measured: %s | | |" % str(e)[:200])
            return
        for count in COUNTS:
            try:
                us, cat_us, keys, echoed, lat, cat_lat = measure(installations, count, seconds, perf)
            except (callerlib.NoScreen, OSError) as e:
                print("| %d nodes in play | not measured: %s | | |" % (count, str(e)[:200]))
                continue
            goal = " (goal <= 2)" if count == 256 else ""
            print("| %d nodes in play, a key each 50-250 ms after the last answer (%.0f s): CPU per key (schedstat)"
                  " | %.1f us (%d keys) | `cat` echo per byte: %.1f us (%d bytes) | %.1f%s |"
                  % (count, seconds, us, keys, cat_us, echoed, us / max(cat_us, 0.001), goal))
            print("| %d nodes in play: key to the whole answer screen, median / p99 | %.3f / %.3f ms |"
                  " `cat` echo: %.3f / %.3f ms | %.1f |"
                  % (count, 1000 * statistics.median(lat), 1000 * benchlib.pct(lat, 99),
                     1000 * statistics.median(cat_lat), 1000 * benchlib.pct(cat_lat, 99),
                     statistics.median(lat) / statistics.median(cat_lat)))


if __name__ == "__main__":
    main()
