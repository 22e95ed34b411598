#!/usr/bin/env python3
"""Runs every benchmark of the real programs side by side with its reference in
one run and prints one Markdown table. Usage: bench.py VARN_BINARY [NAME...],
NAME one of the groups in main() ("session" for idle CPU, wake-ups and key
latency; "start-up", "idle nodes", ...) to run only those; all by default.

CPU is the scheduler's own count (/proc/PID/schedstat, nanoseconds), wake-ups
are voluntary context switches (/proc/PID/status), peak memory is VmHWM; each
figure stands beside a reference measured in the same run (idle `cat`, `cat`
echo with the same gaps, a C++ hello world built here) or beside the waits the
door is designed to make."""
import glob
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller as callerlib  # noqa: E402

IDLE_SECONDS = 10.0
LATENCY_KEYS = 200
# A person's pause between keys, long enough for the node to fall asleep.
GAP_SECONDS = (0.05, 0.25)
START_RUNS = 3
SHOW_FILE_BYTES = 1 << 20
SCREENS_TRACED = 20
NODE_COUNTS = (64, 256)
# A caller floods the prompt with keys it ignores: several times what the line
# reads ahead (64 KiB) and the pipe holds.
FLOOD_BYTES = 2 << 20
# Runs of NUL bytes before a key: no keys, but input all the same.
NUL_RUNS = (1000, 64 * 1024)
# The start-up's designed waits: the RIP query's 222 ms, then 14 passes of
# 2 ms collecting an answer of 14 bytes, or all 667 passes when none comes.
RIP_WAIT_MS = 222
RIP_PASS_MS = 2
FLOOR_ANSWERED_MS = RIP_WAIT_MS + 14 * RIP_PASS_MS
FLOOR_UNANSWERED_MS = RIP_WAIT_MS + 667 * RIP_PASS_MS

HELLO_SOURCE = r"""#include <iostream>
int main() {
  std::cout << "hello, world" << std::endl;
  std::cin.get();  // stays until its stdin closes, so its VmHWM can be read
}
"""


def ansi_picture(size):
    """An ANSI picture: colour changes, cursor moves, CP437 art, CR LF lines."""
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


def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise OSError("no %s in /proc/%d/status" % (name, pid))


def wake_ups(pid):
    return status_field(pid, "voluntary_ctxt_switches")


def asleep(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "S"


def idle_figures(pids, seconds):
    """CPU seconds and wake-ups of each process over the same stretch of time."""
    cpu0 = [cpu_ns(p) for p in pids]
    wakes0 = [wake_ups(p) for p in pids]
    t0 = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - t0
    cpu = [(cpu_ns(p) - c) / 1e9 for p, c in zip(pids, cpu0)]
    wakes = [wake_ups(p) - w for p, w in zip(pids, wakes0)]
    return cpu, wakes, wall


def build_hello(work):
    src = os.path.join(work, "hello.cpp")
    exe = os.path.join(work, "hello")
    with open(src, "w") as f:
        f.write(HELLO_SOURCE)
    subprocess.run(["g++", "-O2", "-o", exe, src], check=True)
    return exe


def hello_peak_kib(hello):
    proc = subprocess.Popen([hello], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    proc.stdout.readline()
    kib = status_field(proc.pid, "VmHWM")
    proc.stdin.close()
    proc.wait()
    return kib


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


def start_up_benchmark(varn, table, work):
    lord, game = callerlib.make_installation(os.path.join(work, "start"), varn)
    for answered, floor, how in ((True, FLOOR_ANSWERED_MS, "222 ms wait + 14 passes of 2 ms"),
                                 (False, FLOOR_UNANSWERED_MS, "222 ms wait + 667 passes of 2 ms")):
        times = []
        for _ in range(START_RUNS):
            c = callerlib.Caller(lord, game)
            c.answered_rip = not answered  # a terminal that does not speak RIP stays silent
            try:
                times.append(c.first_screen() * 1000)
            finally:
                c.kill()
        ms = statistics.median(times)
        table.add("start-up to the first screen, RIP %s (median of %d)" % ("answered" if answered else "not answered",
                                                                          START_RUNS),
                  "%.1f ms" % ms, "designed floor: %d ms (%s)" % (floor, how), "%.3f (goal <= 1.03)" % (ms / floor))


def session_benchmarks(varn, table, work, hello):
    lord, game = callerlib.make_installation(os.path.join(work, "session"), varn)
    c = callerlib.Caller(lord, game)
    cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    try:
        c.first_screen()
        first_bytes = len(c.received)
        time.sleep(0.5)  # past the first key wait's start

        # Idle: the node waits at the prompt; cat waits on an idle pipe beside it.
        (cpu, cat_cpu), (wakes, cat_wakes), wall = idle_figures([c.proc.pid, cat.pid], IDLE_SECONDS)
        table.add("idle CPU of a waiting node (%.0f s, schedstat)" % IDLE_SECONDS,
                  "%.4f %% of a core" % (100 * cpu / wall), "idle `cat`: %.4f %%" % (100 * cat_cpu / wall),
                  "goal <= 0.05 %")
        table.add("wake-ups of a waiting node (voluntary context switches)", "%.1f a second" % (wakes / wall),
                  "idle `cat`: %.1f a second" % (cat_wakes / wall), "goal <= 5")

        # Key to the whole answer screen, a person's pause before each key so
        # the node is asleep when it comes; cat echoes a byte after the same pause.
        rng = random.Random(15)
        latencies, echoes, sleeping = [], [], 0
        arena_bytes = grounds_bytes = 0
        for i in range(LATENCY_KEYS):
            time.sleep(rng.uniform(*GAP_SECONDS))
            sleeping += asleep(c.proc.pid)
            if i % 2 == 0:
                s, arena_bytes = c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END)
            else:
                s, grounds_bytes = c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END)
            latencies.append(s)
            time.sleep(rng.uniform(*GAP_SECONDS))
            t = time.monotonic()
            cat.stdin.write(b"x")
            os.read(cat.stdout.fileno(), 1)
            echoes.append(time.monotonic() - t)
        for what, f, goal in (("median", statistics.median, 0.2), ("p99", lambda v: pct(v, 99), 1.0)):
            table.add("key to the whole answer screen, %s (%d keys, %.0f-%.0f ms apart, node asleep at %d)" %
                      (what, LATENCY_KEYS, GAP_SECONDS[0] * 1000, GAP_SECONDS[1] * 1000, sleeping),
                      "%.3f ms" % (1000 * f(latencies)), "`cat` echo: %.3f ms" % (1000 * f(echoes)),
                      "%.1f (goal <= %.1f ms)" % (f(latencies) / f(echoes), goal))
        table.add("bytes sent: first screen (RIP query, Training Grounds)", "%d" % first_bytes, "", "")
        table.add("bytes sent: Training Grounds screen", "%d" % grounds_bytes, "", "")
        table.add("bytes sent: Death Knight Arena screen", "%d" % arena_bytes, "", "")

        # Peak memory after all those screens, beside a hello world built here.
        peak = status_field(c.proc.pid, "VmHWM")
        hello_kib = hello_peak_kib(hello) if hello else float("nan")
        table.add("peak memory (VmHWM) after %d screens" % LATENCY_KEYS, "%d KiB" % peak,
                  "C++ hello world (g++ -O2): %.0f KiB" % hello_kib, "%.2f (goal <= 1.1)" % (peak / hello_kib))
    finally:
        c.kill()
        cat.stdin.close()
        cat.wait()


def node_installations(base, varn, count):
    """count installations like one demo, each its own PLAYER.DAT: a player in
    play on one node is turned away on another, so each node has its own."""
    lord0, game0 = callerlib.make_installation(os.path.join(base, "demo"), varn)
    with open(os.path.join(game0, "VARN.CFG"), "rb") as f:
        config = f.read().split(b"\r\n")
    out = []
    for i in range(count):
        lord, game = os.path.join(base, "n%d" % i, "lord"), os.path.join(base, "n%d" % i, "varn")
        shutil.copytree(lord0, lord)
        os.makedirs(game)
        config[2], config[3] = lord.encode(), game.encode()  # LORD's and the game's directories
        with open(os.path.join(game, "VARN.CFG"), "wb") as f:
            f.write(b"\r\n".join(config))
        try:
            os.link(os.path.join(game0, "varn"), os.path.join(game, "varn"))
        except OSError:
            shutil.copy2(os.path.join(game0, "varn"), os.path.join(game, "varn"))
        out.append((lord, game))
    return out


def start_nodes(installations):
    """A node of varn at its first screen in each installation, RIP answered at once."""
    procs = []
    for lord, game in installations:
        p = subprocess.Popen([os.path.join(game, "varn"), "1"], cwd=lord, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        p.stdin.write(callerlib.RIP_ANSWER)
        procs.append(p)
    for p in procs:
        got = b""
        deadline = time.monotonic() + 30
        while not (callerlib.GROUNDS_KEYS in got and got.rstrip().endswith(b":")):
            if time.monotonic() > deadline:
                raise callerlib.NoScreen("a node never reached its first screen: %r" % got[-80:])
            ready, _, _ = select.select([p.stdout], [], [], 1.0)
            if ready:
                data = os.read(p.stdout.fileno(), 1 << 16)
                if not data:
                    raise callerlib.NoScreen("a node ended before its first screen")
                got += data
    return procs


def stop(procs):
    for p in procs:
        p.kill()
    for p in procs:
        p.wait()
        for f in (p.stdin, p.stdout):
            if f:
                f.close()


def nodes_benchmark(varn, table, work):
    installations = node_installations(os.path.join(work, "nodes"), varn, max(NODE_COUNTS))
    for count in NODE_COUNTS:
        procs, cats = [], []
        try:
            procs = start_nodes(installations[:count])
            cats = [subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
                    for _ in range(count)]
            time.sleep(0.5)
            cpu, wakes, wall = idle_figures([p.pid for p in procs + cats], IDLE_SECONDS)
            varn_cores = sum(cpu[:count]) / wall
            cat_cores = sum(cpu[count:]) / wall
            table.add("%d idle nodes at once (%.0f s): total CPU" % (count, IDLE_SECONDS),
                      "%.4f core (%.1f wake-ups a second in all)" % (varn_cores, sum(wakes[:count]) / wall),
                      "%d idle `cat`: %.4f core" % (count, cat_cores),
                      "goal <= 0.15 core" if count == 256 else "")
        finally:
            stop(procs + cats)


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
    # cat from its first byte on: its own start-up is not part of moving the file.
    proc = subprocess.Popen(["cat", targets[0]], stdout=subprocess.PIPE, bufsize=0)
    first = os.read(proc.stdout.fileno(), 1 << 16)
    t = time.monotonic()
    got = 0
    while True:
        data = os.read(proc.stdout.fileno(), 1 << 16)
        if not data:
            break
        got += len(data)
    cat_rate = got / max(time.monotonic() - t, 1e-9) if got else float(len(first))
    proc.wait()
    table.add("DoorShowFile of a 1 MiB ANSI file, full stack", "%.1f MiB/s" % (varn_rate / (1 << 20)),
              "`cat` of the file (from its first byte): %.1f MiB/s" % (cat_rate / (1 << 20)),
              "%.4f" % (varn_rate / cat_rate))


def traced_calls(path):
    """The system call lines of an strace -f -o file (no signals, no exits)."""
    with open(path, errors="replace") as f:
        lines = [l for l in f if "(" in l and not l.split(None, 1)[-1].startswith(("---", "+++"))]
    return lines


def key_reads(lines, keys):
    """Indices of the lines that read one of keys from the caller (stdin)."""
    marks = tuple('read(0, "%s"' % k.decode() for k in keys)
    return [i for i, l in enumerate(lines) if any(m in l for m in marks)]


def syscall_benchmark(varn, table, work, hello):
    lord, game = callerlib.make_installation(os.path.join(work, "strace"), varn)
    trace = os.path.join(work, "varn.strace")
    c = callerlib.Caller(lord, game, wrapper=["strace", "-f", "-o", trace])
    try:
        c.first_screen(timeout=60)
        for i in range(SCREENS_TRACED):
            time.sleep(0.05)
            if i % 2 == 0:
                c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END, timeout=30)
            else:
                c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END, timeout=30)
        time.sleep(0.2)
    finally:
        c.kill()
    lines = traced_calls(trace)
    reads = key_reads(lines, (b"D", b"Q"))
    if len(reads) < SCREENS_TRACED:
        raise OSError("strace shows %d of %d keys read" % (len(reads), SCREENS_TRACED))
    before_first = reads[0]
    per_screen = (reads[-1] - reads[0]) / (len(reads) - 1)

    hello_calls = float("nan")
    if hello:
        hello_trace = os.path.join(work, "hello.strace")
        proc = subprocess.Popen(["strace", "-f", "-o", hello_trace, hello], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL)
        proc.stdin.close()
        proc.wait()
        hello_calls = len(traced_calls(hello_trace))

    cat_trace = os.path.join(work, "cat.strace")
    cat = subprocess.Popen(["strace", "-f", "-o", cat_trace, "cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           bufsize=0)
    for i in range(SCREENS_TRACED):
        time.sleep(0.05)
        cat.stdin.write(b"D" if i % 2 == 0 else b"Q")
        os.read(cat.stdout.fileno(), 1)
    cat.stdin.close()
    cat.wait()
    cat_lines = traced_calls(cat_trace)
    cat_reads = key_reads(cat_lines, (b"D", b"Q"))
    cat_per_key = (cat_reads[-1] - cat_reads[0]) / (len(cat_reads) - 1)
    if not os.path.exists(os.path.join(os.path.dirname(os.path.abspath(__file__)), "syscalls.sh")):
        # bench/syscalls.sh, when there, gives this row for a first and a later call of the day.
        table.add("system calls before the first key (strace -f)", "%d" % before_first,
                  "C++ hello world, whole run: %.0f" % hello_calls,
                  "%.1f (goal <= 150 calls)" % (before_first / hello_calls))
    table.add("system calls per screen (key to key, %d screens)" % (len(reads) - 1), "%.1f" % per_screen,
              "`cat` echo per key: %.1f" % cat_per_key, "%.1f" % (per_screen / cat_per_key))


def flood_benchmark(varn, table, work, hello):
    """Memory through a flood of ignored keys, and the key that comes after it."""
    lord, game = callerlib.make_installation(os.path.join(work, "flood"), varn)
    c = callerlib.Caller(lord, game)
    try:
        c.first_screen()
        unflooded, _ = c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END)
        c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END)
        start = len(c.received)
        taken = {}

        def flood():  # blocks while the door holds the caller back
            c.send(b"Z" * FLOOD_BYTES)
            taken["at"] = time.monotonic()
            c.send(b"D")

        writer = threading.Thread(target=flood)
        writer.start()
        # Short reads: the answer is timed when a read finds it, so a longer
        # quantum would be measured instead of the key.
        while writer.is_alive():
            c.drain(0.001)
        writer.join()
        answered = c.wait_for(callerlib.KNIGHT_KEYS, start=start, timeout=600)
        peak = status_field(c.proc.pid, "VmHWM")
        hello_kib = hello_peak_kib(hello)
        table.add("peak memory (VmHWM) through a %d MiB flood of ignored keys" % (FLOOD_BYTES >> 20), "%d KiB" % peak,
                  "C++ hello world (g++ -O2): %d KiB" % hello_kib, "%.2f (goal <= 1.1)" % (peak / hello_kib))
        after = answered - taken["at"]
        table.add("the key after that flood, from the flood's last byte taken", "%.0f ms" % (1000 * after),
                  "the same key unflooded: %.1f ms" % (1000 * unflooded), "%.0f" % (after / unflooded))
    finally:
        c.kill()


def nul_run_benchmark(varn, table, work):
    """The key after a run of NUL bytes (no keys), beside the same key after none."""
    lord, game = callerlib.make_installation(os.path.join(work, "nuls"), varn)
    c = callerlib.Caller(lord, game)
    try:
        c.first_screen()
        alone, _ = c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END)
        c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END)
        for count in NUL_RUNS:
            start = len(c.received)
            sent = time.monotonic()
            c.send(b"\0" * count + b"D")  # the door takes it in as it comes; its answer is one screen
            answered = c.wait_for(callerlib.KNIGHT_KEYS, start=start, timeout=600) - sent
            table.add("the key after %d NULs, from the first NUL sent" % count, "%.1f ms" % (1000 * answered),
                      "the same key alone: %.1f ms" % (1000 * alone), "%.1f" % (answered / alone))
            c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END)
    finally:
        c.kill()


def main():
    varn = sys.argv[1]
    table = Table()
    with tempfile.TemporaryDirectory(prefix="varn-bench-") as work:
        try:
            hello = build_hello(work)
        except (OSError, subprocess.SubprocessError) as e:
            hello = None
            table.missing("C++ hello world (the memory and system-call reference)", str(e)[:200])
        for name, bench in (("start-up", lambda: start_up_benchmark(varn, table, work)),
                            ("session", lambda: session_benchmarks(varn, table, work, hello)),
                            ("idle nodes", lambda: nodes_benchmark(varn, table, work)),
                            ("DoorShowFile", lambda: show_file_benchmark(varn, table, work)),
                            ("system calls", lambda: syscall_benchmark(varn, table, work, hello)),
                            ("flood", lambda: flood_benchmark(varn, table, work, hello)),
                            ("nuls", lambda: nul_run_benchmark(varn, table, work))):
            if sys.argv[2:] and name not in sys.argv[2:]:
                continue
            try:
                bench()
            except (callerlib.NoScreen, OSError, subprocess.SubprocessError) as e:
                table.missing(name, str(e).replace("|", "/").replace("\n", " ")[:200])
    table.print()


if __name__ == "__main__":
    main()
