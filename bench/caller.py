#!/usr/bin/env python3
"""A scripted caller for the real `varn` binary, shared by bench/run.sh and the soak.

Makes a demo LORD installation (demo/make_demo.py), starts `varn 1` there with
the caller on pipes (the default line: stdin/stdout), answers the RIP query,
and walks the menus with timestamps, so the benchmarks and the soak can read
what each step cost.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RIP_QUERY = b"\x1b[!"
RIP_ANSWER = b"RIPSCRIP015400\r"
GROUNDS_KEYS = b"(D,M,T,Q)"
KNIGHT_KEYS = b"(J,S,Q)"
PROMPT_END = b": "


class NoScreen(Exception):
    """varn did not show what the script waited for."""


def make_installation(base, varn_binary, player=None, fresh=True, extra=()):
    """A demo LORD directory under base; returns (lord_dir, game_dir)."""
    args = [sys.executable, os.path.join(ROOT, "demo", "make_demo.py"), base, "--remote", "--class=knight"]
    if player is not None:
        args.append("--player=%d" % player)
    if fresh:
        args.append("--fresh")
    args.extend(extra)
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    lord, game = os.path.join(base, "lord"), os.path.join(base, "varn")
    shutil.copy2(varn_binary, os.path.join(game, "varn"))
    return lord, game


class Caller:
    """One caller on one node: bytes in, bytes out, with a clock."""

    def __init__(self, lord_dir, game_dir, node=1, wrapper=()):
        self.started = time.monotonic()
        self.proc = subprocess.Popen(list(wrapper) + [os.path.join(game_dir, "varn"), str(node)], cwd=lord_dir,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     bufsize=0)
        self.received = bytearray()
        self.answered_rip = False

    def _read(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, timeout))
        if not ready:
            return False
        data = os.read(self.proc.stdout.fileno(), 1 << 16)
        if not data:
            raise NoScreen("the line closed (exit %s): %s" % (self.proc.poll(), self.stderr_text()))
        self.received += data
        if not self.answered_rip and RIP_QUERY in self.received:
            self.answered_rip = True
            self.send(RIP_ANSWER)
        return True

    def wait_for(self, *markers, start=None, timeout=10.0):
        """Reads until the markers appear in order after offset start; returns the time."""
        start = len(self.received) if start is None else start
        deadline = time.monotonic() + timeout
        while True:
            at = start
            for m in markers:
                at = self.received.find(m, at)
                if at < 0:
                    break
                at += len(m)
            if at >= 0:
                return time.monotonic()
            if time.monotonic() > deadline:
                raise NoScreen("no %r within %.0f s (got %d bytes; stderr: %s)" %
                               (markers, timeout, len(self.received), self.stderr_text()))
            self._read(deadline - time.monotonic())

    def wait_bytes(self, count, start, timeout=60.0):
        deadline = time.monotonic() + timeout
        while len(self.received) - start < count:
            if time.monotonic() > deadline:
                raise NoScreen("only %d of %d bytes" % (len(self.received) - start, count))
            self._read(deadline - time.monotonic())
        return time.monotonic()

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._read(end - time.monotonic())

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def key(self, key, *markers, timeout=10.0):
        """Sends a key and waits for the screen it brings; returns (seconds, bytes)."""
        start = len(self.received)
        sent = time.monotonic()
        self.send(key)
        done = self.wait_for(*markers, start=start, timeout=timeout)
        return done - sent, len(self.received) - start

    def first_screen(self, timeout=20.0):
        """Seconds from the start to the Training Grounds prompt."""
        done = self.wait_for(GROUNDS_KEYS, PROMPT_END, start=0, timeout=timeout)
        return done - self.started

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def memory_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def open_fds(self):
        return len(os.listdir("/proc/%d/fd" % self.proc.pid))

    def stderr_text(self):
        if self.proc.poll() is None:
            return "(still running)"
        return self.proc.stderr.read().decode("latin-1", "replace").strip()[-300:]

    def finish(self, timeout=10.0):
        """Quits from the Training Grounds, reads to the end; returns the exit code."""
        try:
            self.send(b"Q")
            deadline = time.monotonic() + timeout
            while self.proc.poll() is None and time.monotonic() < deadline:
                try:
                    self._read(0.1)
                    self.send(b"\r")
                except (NoScreen, BrokenPipeError):
                    break
            return self.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.kill()
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


# The whole run's instruction count from a callgrind output file.
def callgrind_total(path):
    with open(path) as f:
        for line in f:
            m = re.match(r"(summary|totals):\s+(\d+)", line)
            if m:
                return int(m.group(2))
    raise OSError("no total in " + path)
