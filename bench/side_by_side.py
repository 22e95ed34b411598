#!/usr/bin/env python3
"""CPU per key of two builds of varn in one loop, beside `cat`.

The nodes of both builds and as many `cat`s are typed at together, in the same
loop and the same seconds (D and Q in turn for the nodes, a byte for the cats,
each 50-250 ms after the last answer), so the drift of a shared machine falls
on both builds alike: B/A is the figure to trust when two runs of
bench/active_nodes.py differ by more than the change. CPU per key from
/proc/PID/schedstat. Prints a line a round.

    side_by_side.py VARN_A VARN_B [NODES] [SECONDS] [ROUNDS]

NODES of each build (default 160: the loop watches three times as many
processes, below select()'s 1024 descriptors at start-up), SECONDS a round
(default 10), ROUNDS (default 3).
"""
import os
import random
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import active_nodes as an  # noqa: E402
import bench as benchlib  # noqa: E402


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    a, b = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 160
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    with tempfile.TemporaryDirectory(prefix="varn-side-") as work:
        ia = benchlib.node_installations(os.path.join(work, "a"), a, count)
        ib = benchlib.node_installations(os.path.join(work, "b"), b, count)
        for r in range(rounds):
            procs = []
            try:
                pa = benchlib.start_nodes(ia)
                procs += pa
                pb = benchlib.start_nodes(ib)
                procs += pb
                cats = [benchlib.subprocess.Popen(["cat"], stdin=benchlib.subprocess.PIPE,
                                                  stdout=benchlib.subprocess.PIPE, bufsize=0) for _ in range(count)]
                procs += cats
                rng = random.Random(r)
                groups = [[an.Typist(p, random.Random(rng.random()), (b"D", b"Q"), an.varn_done) for p in pa],
                          [an.Typist(p, random.Random(rng.random()), (b"D", b"Q"), an.varn_done) for p in pb],
                          [an.Typist(p, random.Random(rng.random()), (b"x",), an.cat_done) for p in cats]]
                before = [benchlib.cpu_ns(p.pid) for p in procs]
                an.run(groups[0] + groups[1] + groups[2], seconds)
                used = [benchlib.cpu_ns(p.pid) - c for p, c in zip(procs, before)]
                us = []
                for i, group in enumerate(groups):
                    keys = sum(len(t.latencies) for t in group)
                    us.append(sum(used[i * count:(i + 1) * count]) / max(keys, 1) / 1000)
                print("round %d: A %.1f us a key (%.2fx cat), B %.1f us (%.2fx cat), cat %.1f us; B/A %.3f"
                      % (r, us[0], us[0] / us[2], us[1], us[1] / us[2], us[2], us[1] / us[0]), flush=True)
            finally:
                benchlib.stop(procs)


if __name__ == "__main__":
    main()
