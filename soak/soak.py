#!/usr/bin/env python3
"""Soak: many nodes of the real `varn` at once on one LORD installation.

Each Death Knight's caller jousts once, then every caller walks its arena and
back for the whole run while the memory
(VmRSS) and open descriptors of every process are sampled from /proc; at the
end every caller quits. Passes when no process grew, every run ended with exit
0, every player who quit is marked in VARN.DAT and every won joust's gold is
in PLAYER.DAT (no lost update), and no record of another player changed.

    soak.py VARN_BINARY [--nodes=32] [--seconds=180]
"""
import argparse
import os
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import caller as callerlib  # noqa: E402

RECORD = 236
CLASS_OFFSET = 179
GOLD_OFFSET = 109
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
    chosen = []
    for node in range(1, nodes + 1):
        index, cls, name = everyone[node - 1]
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

        print("| node | record | joust | rounds | RSS first/last KiB | fds | exit | problems |")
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
        # No lost award: a won joust raised the gold, a lost one left it.
        def gold(data, i):
            return int.from_bytes(data[i * RECORD + GOLD_OFFSET:i * RECORD + GOLD_OFFSET + 4], "little", signed=True)
        for node, index, cls in chosen:
            if "won" not in results[node]:
                continue
            was, now = gold(before, index), gold(after, index)
            if results[node]["won"] and now <= was:
                failures.append("node %d: the joust was won but the gold of record %d is %d, was %d" % (node, index, now, was))
            if not results[node]["won"] and now != was:
                failures.append("node %d: the joust was lost but the gold of record %d moved %d -> %d" % (node, index, was, now))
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
