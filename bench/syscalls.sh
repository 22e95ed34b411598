#!/bin/sh
# System calls of varn from its start to the first key it reads (the caller
# answers the RIP query at once and presses a key on the first prompt), beside
# a C++ hello world built here in the same run. Two rows: the first call of the
# day on a fresh installation (the daily files are made), then a later call on
# the same installation (they are there). Each row is a markdown table row:
# | what | VARN | reference | ratio |
# Usage: bench/syscalls.sh [path/to/varn]   (default: build/apps/varn)
# KEEP_TRACE=DIR keeps the strace logs there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
varn=${1:-$here/../build/apps/varn}
work=$(mktemp -d)
trap '[ -n "${KEEP_TRACE:-}" ] && cp "$work"/*.trace "$KEEP_TRACE"/; rm -rf "$work"' EXIT

printf '#include <iostream>\nint main() { std::cout << "hello, world" << std::endl; }\n' >"$work/hello.cpp"
g++ -O2 -std=c++20 -o "$work/hello" "$work/hello.cpp"
strace -o "$work/hello.trace" "$work/hello" >/dev/null
hello=$(grep -cv '^+++\|^---' "$work/hello.trace")

PYTHONPATH="$here" python3 - "$varn" "$work" <<'PY'
import os, sys, time
import caller as callerlib
varn, work = sys.argv[1], sys.argv[2]
lord, game = callerlib.make_installation(os.path.join(work, "inst"), varn)
for run in ("first", "later"):
    c = callerlib.Caller(lord, game, wrapper=["strace", "-o", os.path.join(work, run + ".trace")])
    try:
        c.first_screen(timeout=60)
        c.key(b"D", callerlib.KNIGHT_KEYS, callerlib.PROMPT_END, timeout=30)
    finally:
        c.kill()  # no Quit: the player stays free to come in again
c = callerlib.Caller(lord, game, wrapper=["strace", "-o", os.path.join(work, "keys.trace")])
try:
    c.first_screen(timeout=60)
    for n in range(43):
        knight = n % 2 == 0
        c.key(b"D" if knight else b"Q", callerlib.KNIGHT_KEYS if knight else callerlib.GROUNDS_KEYS,
              callerlib.PROMPT_END, timeout=30)
        time.sleep(0.15)
finally:
    c.kill()
PY

row() {
  # Every call up to the read that brings the key.
  calls=$(awk '/^read\(0, "D"/ { print NR - 1; found = 1; exit } END { if (!found) print "none" }' "$work/$1.trace")
  if [ "$calls" = none ]; then
    echo "bench/syscalls.sh: the key never arrived in the $1 run's trace" >&2
    exit 1
  fi
  ratio=$(awk -v a="$calls" -v b="$hello" 'BEGIN { printf "%.2f", a / b }')
  echo "| system calls before the first key, $2 | $calls | C++ hello world: $hello | $ratio |"
}
row first "first call of the day (daily files made)"
row later "a later call (daily files there)"
# Every call from the read of the 3rd key to the read of the 43rd, over 40.
per_key=$(awk '/^read\(0, "[DQ]"/ { keys++; if (keys == 3) from = NR; if (keys == 43) { printf "%.2f", (NR - from) / 40; found = 1; exit } }
  END { if (!found) print "none" }' "$work/keys.trace")
echo "| system calls a key, D and Q in turn 150 ms apart (keys 3-42) | $per_key | \`cat\`'s echo: 2 (read, write) | $(awk -v a="$per_key" 'BEGIN { printf "%.2f", a / 2 }') |"
