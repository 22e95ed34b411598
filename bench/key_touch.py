#!/usr/bin/env python3
"""What a key touches: distinct cache lines and pages of code and of data per key.

A cold-cache proxy for the CPU a key costs when hundreds of other processes ran
since the last one: each key's instruction fetches and data loads/stores, traced
by valgrind's lackey, counted as distinct 64-byte lines and 4 KiB pages. Beside
them, the same counts of `cat` echoing a key and of bench/key_floor writing the
same screens. A key of varn runs from its read() of the caller's byte to its next
blocking wait (ppoll with a timeout); a key of cat from one read() to the next; a
key of the floor from one write() to the next. Medians over the keys after the
first two. Prints Markdown rows `| what | VARN | cat | floor |`.

    key_touch.py VARN KEY_FLOOR [KEYS] [--order=FILE] [--where]

--order writes FILE: the sections of VARN's functions a key runs, in the order
a key first runs them, for the linker's ordering (apps/hot_functions.txt).
--where adds, for one key past the first two, where its lines are: code lines
by function, data lines in runs of neighbouring lines, each run named by its
symbol in VARN or by the function that first touched it (heap, stack).
"""
import os
import shutil
import statistics
import subprocess
import bisect
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import caller as callerlib  # noqa: E402

LINE, PAGE = 64, 4096
LACKEY = ["valgrind", "--tool=lackey", "--trace-mem=yes", "--trace-syscalls=yes"]


def is_start(kind, line):
    """Whether a syscall line begins a key's segment (and ends the last one)."""
    if kind == "varn":
        return "sys_read ( 0," in line
    if kind == "cat":
        return "sys_read ( 0," in line
    return "sys_write ( 1," in line


def is_end(kind, line):
    """Whether a syscall line ends a key's segment without starting the next."""
    return kind == "varn" and "sys_ppoll" in line and ", 0x0, 8 )" in line and ", 0x0, 0x0" not in line


def access(line):
    """A lackey line's (address, size), or None when it is no access."""
    try:
        addr_s, size_s = line[3:].split(",")
        return int(addr_s, 16), int(size_s)
    except ValueError:
        return None


def segments(log, kind):
    """Per key: (instructions, code lines, code pages, data lines, data pages)."""
    out, cur = [], None
    with open(log, "r", errors="replace") as f:
        for line in f:
            c0 = line[0]
            if c0 == "I" or c0 == " ":
                if cur is None:
                    continue
                got = access(line)
                if got is None:
                    continue
                addr, size = got
                lines, pages = (cur[1], cur[2]) if c0 == "I" else (cur[3], cur[4])
                if c0 == "I":
                    cur[0] += 1
                for a in {addr, addr + size - 1}:
                    lines.add(a // LINE)
                    pages.add(a // PAGE)
            elif line.startswith("SYSCALL"):
                if is_start(kind, line):
                    if cur is not None:
                        out.append(cur)
                    cur = [0, set(), set(), set(), set()]
                elif cur is not None and is_end(kind, line):
                    out.append(cur)
                    cur = None
    return [(s[0], len(s[1]), len(s[2]), len(s[3]), len(s[4])) for s in out]


# Where valgrind loads a position-independent program on amd64.
PIE_BASE = 0x108000


def hot_order(log, binary):
    """VARN's functions a key runs, by section name, in the order first run."""
    syms = []
    nm = subprocess.run(["nm", "-S", "--defined-only", binary], check=True, capture_output=True, text=True)
    for row in nm.stdout.splitlines():
        p = row.split()
        if len(p) == 4 and p[2] in "tTwW":
            syms.append((int(p[0], 16), int(p[1], 16), p[3]))
    syms.sort()
    starts = [s[0] for s in syms]
    order, seen, inside = [], set(), False
    with open(log, "r", errors="replace") as f:
        for line in f:
            if line.startswith("SYSCALL"):
                if is_start("varn", line):
                    inside = True
                elif is_end("varn", line):
                    inside = False
            elif inside and line[0] == "I":
                try:
                    a = int(line[3:].split(",")[0], 16) - PIE_BASE
                except ValueError:
                    continue
                i = bisect.bisect_right(starts, a) - 1
                if i >= 0 and a < syms[i][0] + syms[i][1] and syms[i][2] not in seen:
                    seen.add(syms[i][2])
                    order.append(syms[i][2])
    if len(order) < 20:
        raise SystemExit("key_touch: only %d functions found: is %s the traced binary?" % (len(order), binary))
    return [".text." + name for name in order]


def functions(binary, kinds):
    """VARN's symbols of the nm kinds given, as sorted (start, size, name) at the traced addresses."""
    nm = subprocess.run(["nm", "-S", "-C", "--defined-only", binary], check=True, capture_output=True, text=True)
    syms = []
    for row in nm.stdout.splitlines():
        p = row.split(None, 3)
        if len(p) == 4 and p[2] in kinds:
            syms.append((int(p[0], 16) + PIE_BASE, int(p[1], 16), p[3]))
    syms.sort()
    return syms


def where(log, binary, key=6, rows=25):
    """Prints one key's code lines by function and its data lines by run, most first."""
    code_syms, data_syms = functions(binary, "tTwW"), functions(binary, "dDbBrRvV")

    def name(syms, starts, a):
        i = bisect.bisect_right(starts, a) - 1
        return syms[i][2] if i >= 0 and a < syms[i][0] + max(syms[i][1], 1) else None

    code_starts, data_starts = [s[0] for s in code_syms], [s[0] for s in data_syms]
    seg, inside, last_own, code, first = -1, False, 0, set(), {}
    with open(log, "r", errors="replace") as f:
        for line in f:
            if line.startswith("SYSCALL"):
                if is_start("varn", line):
                    seg, inside = seg + 1, True
                elif is_end("varn", line):
                    inside = False
                continue
            if not inside or seg != key or line[0] not in "I ":
                continue
            got = access(line)
            if got is None:
                continue
            addr, size = got
            if line[0] == "I":
                code.update({addr // LINE, (addr + size - 1) // LINE})
                if name(code_syms, code_starts, addr):
                    last_own = addr
            else:
                for ln in {addr // LINE, (addr + size - 1) // LINE}:
                    first.setdefault(ln, last_own)
    by_fn = {}
    for ln in code:
        n = name(code_syms, code_starts, ln * LINE) or "(libraries)"
        by_fn[n] = by_fn.get(n, 0) + 1
    print("code lines of key %d: %d" % (key, len(code)))
    for n, c in sorted(by_fn.items(), key=lambda kv: -kv[1])[:rows]:
        print("  %4d  %s" % (c, n[:110]))
    runs = []
    for ln in sorted(first):
        if runs and ln - runs[-1][-1] <= 1:
            runs[-1].append(ln)
        else:
            runs.append([ln])
    print("data lines of key %d: %d" % (key, len(first)))
    for r in sorted(runs, key=lambda r: -len(r))[:rows]:
        sym = name(data_syms, data_starts, r[0] * LINE)
        by = {}
        for ln in r:
            n = name(code_syms, code_starts, first[ln]) or "?"
            by[n] = by.get(n, 0) + 1
        toucher = max(by.items(), key=lambda kv: kv[1])[0]
        print("  %4d  %s" % (len(r), (sym or "first touched by " + toucher)[:110]))


def varn_log(varn, work, keys):
    lord, game = callerlib.make_installation(os.path.join(work, "inst"), varn)
    log = os.path.join(work, "varn.lackey")
    c = callerlib.Caller(lord, game, wrapper=LACKEY + ["--log-file=" + log])
    screens = {}
    try:
        c.first_screen(timeout=600)
        for n in range(keys):
            key = b"D" if n % 2 == 0 else b"Q"
            start = len(c.received)
            c.key(key, callerlib.KNIGHT_KEYS if key == b"D" else callerlib.GROUNDS_KEYS, callerlib.PROMPT_END,
                  timeout=300)
            screens.setdefault(key, bytes(c.received[start:]))
        c.proc.stdin.close()
        c.proc.wait(timeout=300)
    finally:
        c.kill()
    paths = []
    for key, answer in sorted(screens.items()):
        paths.append(os.path.join(work, "answer-%s.ans" % key.decode()))
        with open(paths[-1], "wb") as f:
            f.write(answer)
    return log, paths


def cat_log(work, keys):
    log = os.path.join(work, "cat.lackey")
    p = subprocess.Popen(LACKEY + ["--log-file=" + log, "cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         bufsize=0)
    for n in range(keys):
        p.stdin.write(b"D" if n % 2 == 0 else b"Q")
        if os.read(p.stdout.fileno(), 16) == b"":
            break
    p.stdin.close()
    p.wait(timeout=300)
    return log


def floor_log(floor, work, keys, screens):
    log = os.path.join(work, "floor.lackey")
    subprocess.run(LACKEY + ["--log-file=" + log, floor, str(keys)] + screens, check=True,
                   stdout=subprocess.DEVNULL)
    return log


def medians(segs):
    segs = segs[2:] or segs
    return [statistics.median(s[i] for s in segs) for i in range(5)]


def main():
    varn, floor = sys.argv[1], sys.argv[2]
    show_where = "--where" in sys.argv[3:]
    rest = [a for a in sys.argv[3:] if not a.startswith("--order=") and a != "--where"]
    order = next((a.split("=", 1)[1] for a in sys.argv[3:] if a.startswith("--order=")), None)
    keys = int(rest[0]) if rest else 12
    work = tempfile.mkdtemp(prefix="varn-touch-")
    try:
        log, screens = varn_log(varn, work, keys)
        v = medians(segments(log, "varn"))
        if show_where:
            where(log, varn)
        if order:
            with open(order, "w") as f:
                f.write("\n".join(hot_order(log, varn)) + "\n")
        c = medians(segments(cat_log(work, keys), "cat"))
        f = medians(segments(floor_log(floor, work, keys, screens), "floor"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    listed = os.path.join(HERE, "..", "apps", "hot_functions.txt")
    if os.path.exists(listed):
        nm = subprocess.run(["nm", "--defined-only", varn], check=True, capture_output=True, text=True).stdout
        have = {row.split()[-1] for row in nm.splitlines() if row.split()}
        with open(listed) as lines:
            wanted = [line.strip()[len(".text."):] for line in lines if line.strip()]
        print("| key path's layout: apps/hot_functions.txt's functions still in the program | %d of %d | | |" %
              (sum(name in have for name in wanted), len(wanted)))
    names = ("instructions", "code lines (64 B)", "code pages (4 KiB)", "data lines (64 B)", "data pages (4 KiB)")
    for i, name in enumerate(names):
        print("| key touches: %s, median per key (lackey) | %.0f | %.0f | %.0f |" % (name, v[i], c[i], f[i]))


if __name__ == "__main__":
    main()
