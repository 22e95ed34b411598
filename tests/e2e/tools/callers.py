#!/usr/bin/python3
"""Real callers' terminals against the real varn, each screen read with pyte.

    callers.py telnet VARN    the Debian telnet client on a pty, through socat
                              TCP-LISTEN on 127.0.0.1, plays a session
    callers.py charset VARN   --charset=utf8 on a plain UTF-8 terminal shows
                              the same screens as the CP437 stream on a BBS
                              terminal

Exits 0 when every check holds; else says what was wrong and exits 1.
Needs python3-pyte, telnet, socat and faketime (scripts/install-deps.sh).
"""
import codecs
import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
COLUMNS, ROWS = 80, 25
PATIENCE = 20.0
# A frozen clock, so the two runs of the charset check draw the same numbers.
FAKE_TIME = "2026-12-23 12:00:07"


class Failed(Exception):
    pass


def installation(scratch, varn):
    subprocess.run([sys.executable, os.path.join(ROOT, "demo", "make_demo.py"), scratch, "--player=0", "--remote",
                    "--fresh"], check=True, stdout=subprocess.DEVNULL)
    shutil.copy(varn, os.path.join(scratch, "varn", "varn"))
    return os.path.join(scratch, "lord"), os.path.join(scratch, "varn", "varn")


def rows(screen):
    return [screen.display[r].rstrip() for r in range(ROWS)]


def shows(screen, text):
    return any(text in row for row in rows(screen))


class Terminal:
    """A byte stream from a descriptor, rendered as it arrives."""

    def __init__(self, fd, bbs_rules):
        self.fd = fd
        self.bbs_rules = bbs_rules  # CP437 bytes, and ESC[2J homes the cursor
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")("strict")
        self.raw = b""
        self.closed = False

    def pump(self, timeout):
        if self.closed:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            self.closed = True
            return False
        self.raw += chunk
        if self.bbs_rules:
            self.stream.feed(chunk.replace(b"\x1b[2J", b"\x1b[2J\x1b[H").decode("cp437"))
        else:
            try:
                self.stream.feed(self.decoder.decode(chunk))
            except UnicodeDecodeError as error:
                raise Failed(f"the stream is not UTF-8: {error}")
        return True

    def wait_for(self, text, what):
        deadline = time.time() + PATIENCE
        while not shows(self.screen, text):
            if time.time() > deadline or self.closed:
                raise Failed(f"{what}: never showed {text!r}; the screen:\n" + "\n".join(rows(self.screen)))
            self.pump(0.1)
        self.settle()

    def settle(self, quiet=0.3):
        """Reads until nothing more comes for a moment: the screen is whole."""
        while self.pump(quiet):
            pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                return True
    return False


def check_telnet(varn):
    if not shutil.which("telnet") or not shutil.which("socat"):
        raise Failed("telnet and socat are needed (scripts/install-deps.sh)")
    with tempfile.TemporaryDirectory() as scratch:
        lord, binary = installation(scratch, varn)
        port = free_port()
        server = subprocess.Popen(
            ["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
             f"EXEC:{binary} 1 --line=telnet\\:0 --charset=utf8"],
            cwd=lord, stderr=subprocess.DEVNULL)
        deadline = time.time() + PATIENCE
        while not listening(port):
            if time.time() > deadline:
                server.kill()
                raise Failed("socat never listened")
            time.sleep(0.05)
        pid, fd = pty.fork()
        if pid == 0:
            os.environ.update(TERM="xterm", LANG="C.UTF-8")
            os.execvp("telnet", ["telnet", "127.0.0.1", str(port)])
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        term = Terminal(fd, bbs_rules=False)
        try:
            play_by_telnet(term, fd)
            deadline = time.time() + PATIENCE
            while server.poll() is None and time.time() < deadline:
                term.pump(0.1)
            if server.returncode != 0:
                raise Failed(f"the session did not end cleanly (socat {server.returncode})")
        finally:
            if server.poll() is None:
                server.kill()
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(pid, 0)


def play_by_telnet(term, fd):
    def key(k):
        os.write(fd, k)  # one key, never followed by Enter

    term.wait_for("(D,M,T,Q)", "the Training Grounds")
    key(b"D")
    term.wait_for("(J,S,Q)", "D without Enter (a client left in line mode waits for one)")
    key(b"J")
    term.wait_for("ight:", "the joust")
    key(b"L")
    term.wait_for("<MORE>", "L without Enter")
    aim = [row for row in rows(term.screen) if "ight: " in row]
    if not aim or not aim[-1].endswith("ight: Left"):
        raise Failed(f"the aim row shows {aim!r}: a key echoed by the client as well as by the door")
    result = [row for row in rows(term.screen) if "Your award is" in row or "Tough luck" in row]
    if not result:
        raise Failed("no joust result:\n" + "\n".join(rows(term.screen)))
    # Nothing typed: the result and its <MORE> stay (a stray line end would answer it).
    end = time.time() + 1.5
    while time.time() < end:
        term.pump(0.1)
    if not shows(term.screen, result[0].strip()) or not shows(term.screen, "<MORE>"):
        raise Failed("the award line did not stay until a key:\n" + "\n".join(rows(term.screen)))
    key(b" ")
    term.wait_for("(J,S,Q)", "the arena after <MORE>")
    key(b"Q")
    term.wait_for("(D,M,T,Q)", "Q back to the Training Grounds")
    key(b"Q")
    term.wait_for("Connection closed by foreign host", "Q quits")


def run_over_pipes(varn, extra):
    """One scripted caller; the three screens as pyte renders them."""
    with tempfile.TemporaryDirectory() as scratch:
        lord, binary = installation(scratch, varn)
        env = dict(os.environ, FAKETIME_DONT_FAKE_MONOTONIC="1")
        # A sanitizer build's runtime wants to be the first library; libfaketime
        # goes before it, which does it no harm.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        proc = subprocess.Popen(["faketime", "-f", FAKE_TIME, binary, "1"] + extra, cwd=lord, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        term = Terminal(proc.stdout.fileno(), bbs_rules=not extra)
        shots = {}
        try:
            def key(k):
                proc.stdin.write(k)
                proc.stdin.flush()

            term.wait_for("? :", "the Training Grounds")
            shots["Training Grounds"] = snapshot(term.screen)
            key(b"D")
            term.wait_for("(J,S,Q)", "the Death Knight Arena")
            shots["Death Knight Arena"] = snapshot(term.screen)
            key(b"J")
            term.wait_for("ight:", "the joust")
            shots["the joust picture"] = snapshot(term.screen)
        finally:
            # The caller hangs up and varn ends by itself: faketime killed
            # outright would leave its semaphore in /dev/shm for a later pid.
            proc.stdin.close()
            try:
                proc.wait(timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        return shots, term.raw


def snapshot(screen):
    cells = []
    for r in range(ROWS):
        line = screen.buffer[r]
        cells.append([(line[c].data, line[c].fg, line[c].bg, line[c].bold) for c in range(COLUMNS)])
    return cells, (screen.cursor.y, screen.cursor.x)


def check_charset(varn):
    bbs, cp437 = run_over_pipes(varn, [])
    plain, utf8 = run_over_pipes(varn, ["--charset=utf8"])
    if b"\x1b[2J\x1b[H" not in utf8:
        raise Failed("no home after a clear in the UTF-8 stream")
    for name, (want, cursor) in bbs.items():
        got, got_cursor = plain[name]
        for r in range(ROWS):
            for c in range(COLUMNS):
                if got[r][c] != want[r][c]:
                    raise Failed(f"{name}, row {r + 1} column {c + 1}: a UTF-8 terminal shows {got[r][c]}, "
                                 f"a BBS terminal {want[r][c]}\n  utf8: {''.join(x[0] for x in got[r])}\n"
                                 f"  bbs:  {''.join(x[0] for x in want[r])}")
        if got_cursor != cursor:
            raise Failed(f"{name}: cursor at {got_cursor} on the UTF-8 terminal, {cursor} on the BBS one")
    glyphs = {x[0] for row in bbs["the joust picture"][0] for x in row if ord(x[0] or " ") > 0x7F}
    if not glyphs:
        raise Failed("the joust picture shows no CP437 glyph: the comparison proves nothing")


def main(argv):
    if len(argv) != 3 or argv[1] not in ("telnet", "charset"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        (check_telnet if argv[1] == "telnet" else check_charset)(os.path.abspath(argv[2]))
    except Failed as failure:
        print(f"{argv[1]}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
