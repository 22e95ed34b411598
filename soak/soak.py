#!/usr/bin/env python3
"""Soak: many nodes of the real `varn` at once on one LORD installation.

Each caller first plays one game of its arena (a Death Knight jousts, a thief
picks a pocket, a magician dodges the dancing flames), then walks its arena
and back for the whole run while the memory (VmRSS) and open descriptors of
every process are sampled from /proc; at the end every caller quits. Passes
when no process grew, every run ended with exit 0, every player who quit is
marked in VARN.DAT, every award field of each caller's record (gold, gems, the
three skill-use counts) is what it was plus the awards announced to that
caller (no lost update, nothing paid twice), and no other byte of any record
changed.

    soak.py VARN_BINARY [--nodes=32] [--seconds=180]
"""
import argparse
import os
import re
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import caller as callerlib  # noqa: E402

RECORD = 236
CLASS_OFFSET = 179
# The award fields: offset, width, signed, and what the caller is told.
FIELDS = (
    ("gold", 109, 4, True),
    ("gems", 156, 2, False),
    ("death knight uses", 214, 1, True),
    ("mystical uses", 215, 1, True),
    ("thieving uses", 216, 1, True),
)
GOLD_TEXT = re.compile(rb" (\d+) gold coins!")
GEM_TEXTS = ((b"Here's two gems", 2), (b"Here is 3 gems", 3), (b"Heres 4 gems", 4), (b"heres 4 gems", 4))
SKILL_TEXTS = (
    (b"Your Death Knight uses has increased by 1.", "death knight uses"),
    (b"Your Mystical uses has increased by one.", "mystical uses"),
    (b"Your Thieving uses increases by", "thieving uses"),
)
ARENA = {1: (b"D", b"(J,S,Q)"), 2: (b"M", b"(D,T,Q)"), 3: (b"T", b"(P,D,Q)")}
SAMPLE_EVERY = 5.0
# RSS may settle a little after the first screens (allocator pools); beyond
# this it grows.
RSS_SLACK_KIB = 512


def players(path):
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for i in range(len(data) // RECORD):
        rec = data[i * RECORD:(i + 1) * RECORD]
        name = rec[1:1 + rec[0]].decode("latin-1")
        out.append((i, rec[CLASS_OFFSET], name))
    return data, out


def crlf(*values):
    return "".join("%s\r\n" % v for v in values).encode("latin-1")


def setup(base, varn, nodes):
    lord, game = callerlib.make_installation(base, varn)
    before, everyone = players(os.path.join(lord, "PLAYER.DAT"))
    if len(everyone) < nodes:
        raise SystemExit("the demo has %d players, fewer than %d nodes" % (len(everyone), nodes))
    with open(os.path.join(lord, "node1.dat"), "rb") as f:
        control = f.read()
    # The classes in turn, so every arena's games are played.
    by_class = {}
    for player in everyone:
        by_class.setdefault(player[1], []).append(player)
    mixed = [group[i] for i in range(len(everyone)) for group in by_class.values() if i < len(group)]
    chosen = []
    for node in range(1, nodes + 1):
        index, cls, name = mixed[node - 1]
        with open(os.path.join(lord, "node%d.dat" % node), "wb") as f:
            f.write(control)
        with open(os.path.join(lord, "INFO.%d" % node), "wb") as f:
            f.write(crlf(index, 3, 1, 0, 60, name, name, "", 1, 38400, 0, 0, 0, 0))
        chosen.append((node, index, cls))
    return lord, game, before, chosen


def run_node(lord, game, node, cls, seconds, result):
    key, marker = ARENA[cls]
    c = callerlib.Caller(lord, game, node=node)
    samples = []
    rounds = 0
    try:
        c.first_screen(timeout=60)
        if cls == 1:
            # A joust first: a win writes its award to PLAYER.DAT at once, while
            # the other nodes write theirs.
            c.key(key, marker, callerlib.PROMPT_END, timeout=30)
            c.key(b"J", b"ight: ", timeout=30)
            start = len(c.received)
            c.send(b"R")
            c.wait_for(b"Right", start=start, timeout=30)
            while True:
                c.drain(0.05)
                if b"You did it!" in c.received[start:] or b"Tough luck" in c.received[start:]:
                    break
            result["won"] = b"You did it!" in c.received[start:]
            while c.received.find(marker, start) < 0:
                c.send(b"\r")
                c.drain(0.05)
            c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END, timeout=30)
        elif cls == 3:
            # A pocket picked: four gems for a win.
            c.key(key, marker, callerlib.PROMPT_END, timeout=30)
            c.key(b"P", b"<MORE>", timeout=30)
            c.key(b" ", b"ight: ", timeout=30)
            start = len(c.received)
            c.send(b"L")
            deadline = time.monotonic() + 60
            while c.received.find(marker, start) < 0:
                if time.monotonic() > deadline:
                    raise callerlib.NoScreen("the pick never ended")
                c.send(b" ")
                c.drain(0.05)
            result["won"] = b"heres 4 gems" in c.received[start:]
            c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END, timeout=30)
        elif cls == 2:
            # The dancing flames: up to six casts, three gems for a dodge.
            c.key(key, marker, callerlib.PROMPT_END, timeout=30)
            start = len(c.received)
            c.send(b"D")
            deadline = time.monotonic() + 60
            while c.received.find(marker, start) < 0:
                if time.monotonic() > deadline:
                    raise callerlib.NoScreen("the dancing flames never ended")
                at_cast = c.received.rfind(b"spell?: ") > c.received.rfind(b"<MORE>")
                c.send(b"C" if at_cast else b" ")
                c.drain(0.05)
            result["won"] = b"Here is 3 gems" in c.received[start:]
            c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END, timeout=30)
        end = time.monotonic() + seconds
        next_sample = 0.0
        while time.monotonic() < end:
            if time.monotonic() >= next_sample:
                samples.append((c.memory_kib(), c.open_fds()))
                next_sample = time.monotonic() + SAMPLE_EVERY
            c.key(key, marker, callerlib.PROMPT_END, timeout=30)
            c.key(b"Q", callerlib.GROUNDS_KEYS, callerlib.PROMPT_END, timeout=30)
            rounds += 1
        samples.append((c.memory_kib(), c.open_fds()))
        result.update(exit=c.finish(timeout=30), samples=samples, rounds=rounds)
    except (callerlib.NoScreen, OSError) as e:
        result.update(error=str(e), samples=samples, rounds=rounds)
        c.kill()
    result["announced"] = announced(bytes(c.received))


def announced(received):
    """The awards the caller was told of, by field."""
    told = {name: 0 for name, _, _, _ in FIELDS}
    told["gold"] = sum(int(m) for m in GOLD_TEXT.findall(received))
    told["gems"] = sum(received.count(text) * gems for text, gems in GEM_TEXTS)
    for text, name in SKILL_TEXTS:
        told[name] = received.count(text)
    return told


def field(data, index, offset, width, signed):
    at = index * RECORD + offset
    return int.from_bytes(data[at:at + width], "little", signed=signed)


def ceiling(width, signed):
    return (1 << (8 * width - 1)) - 1 if signed else (1 << (8 * width)) - 1


def grew(samples):
    if len(samples) < 3:
        return None
    third = max(1, len(samples) // 3)
    early = statistics.median(s[0] for s in samples[:third])
    late = statistics.median(s[0] for s in samples[-third:])
    fds = {s[1] for s in samples}
    problems = []
    if late > early + RSS_SLACK_KIB:
        problems.append("RSS %d -> %d KiB" % (early, late))
    if len(fds) > 1:
        problems.append("descriptors %s" % sorted(fds))
    return ", ".join(problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("varn")
    parser.add_argument("--nodes", type=int, default=32)
    parser.add_argument("--seconds", type=float, default=180)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="varn-soak-") as base:
        lord, game, before, chosen = setup(base, args.varn, args.nodes)
        results = {node: {} for node, _, _ in chosen}
        threads = [threading.Thread(target=run_node, args=(lord, game, node, cls, args.seconds, results[node]))
                   for node, _, cls in chosen]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

        print("| node | record | first game | rounds | RSS first/last KiB | fds | exit | problems |")
        print("|---:|---:|---|---:|---|---:|---:|---|")
        for node, index, _ in chosen:
            r = results[node]
            s = r.get("samples", [])
            problems = r.get("error") or grew(s) or ""
            if r.get("exit") != 0 and not r.get("error"):
                problems = (problems + "; " if problems else "") + "exit %s" % r.get("exit")
            if problems:
                failures.append("node %d: %s" % (node, problems))
            joust = {True: "won", False: "lost"}.get(r.get("won"), "-")
            print("| %d | %d | %s | %d | %s | %s | %s | %s |" % (
                node, index, joust, r.get("rounds", 0), "%d/%d" % (s[0][0], s[-1][0]) if s else "-",
                s[-1][1] if s else "-", r.get("exit"), problems.replace("|", "/")[:120]))

        # No lost update: every player who quit is marked visited in VARN.DAT.
        visit = os.path.join(game, "VARN.DAT")
        flags = open(visit, "rb").read()[256:] if os.path.exists(visit) else b""
        for node, index, _ in chosen:
            if results[node].get("exit") == 0 and (index >= len(flags) or flags[index] != 1):
                failures.append("node %d: player %d quit but is not marked in VARN.DAT" % (node, index))
        # Records of players not on any node are as they were, byte for byte.
        with open(os.path.join(lord, "PLAYER.DAT"), "rb") as f:
            after = f.read()
        if len(after) != len(before):
            failures.append("PLAYER.DAT changed size: %d -> %d" % (len(before), len(after)))
        # No lost award and none paid twice: each award field of a caller's
        # record holds what it held plus what the caller was told, up to the
        # field's largest value; the record's other bytes are as they were.
        award_bytes = {offset + k for _, offset, width, _ in FIELDS for k in range(width)}
        for node, index, _ in chosen:
            told = results[node].get("announced", {})
            for name, offset, width, signed in FIELDS:
                was, now = field(before, index, offset, width, signed), field(after, index, offset, width, signed)
                want = min(was + told.get(name, 0), ceiling(width, signed))
                if now != want:
                    failures.append("node %d: record %d's %s is %d, was %d and %d were announced" % (
                        node, index, name, now, was, told.get(name, 0)))
            for k in range(RECORD):
                at = index * RECORD + k
                if k not in award_bytes and after[at:at + 1] != before[at:at + 1]:
                    failures.append("node %d: byte %d of record %d changed" % (node, k, index))
        playing = {index for _, index, _ in chosen}
        for i in range(len(before) // RECORD):
            if i not in playing and after[i * RECORD:(i + 1) * RECORD] != before[i * RECORD:(i + 1) * RECORD]:
                failures.append("record %d of a player not playing changed" % i)
    print()
    print("%d nodes for %.0f s: %s" % (args.nodes, args.seconds, "no growth, no lost update" if not failures
                                       else "%d problems" % len(failures)))
    for f in failures:
        print("  " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
