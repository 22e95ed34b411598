#!/usr/bin/env bash
# One command for every benchmark: builds the programs and the layers' own
# benchmarks (-O2) in build-bench, runs each measurement side by side with its
# reference in this one run, and prints one Markdown table of ratios (the
# README's performance section).
#   BENCH_BUILD_DIR: the build directory (default build-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARN_TESTS=OFF -DVARN_BENCH=ON >/dev/null
if ! cmake --build "$build" >"$build/build.log" 2>&1; then
  grep -E -A8 '^FAILED|error:' "$build/build.log" | head -n 40 >&2
  echo "$(basename "$(dirname "$0")"): the benchmarks did not build" >&2
  exit 1
fi
# The whole program first (its table's header and rows)...
python3 "$root/bench/bench.py" "$build/apps/varn"
# ...then the rows of the layers' own benchmarks (bench/CMakeLists.txt), each
# named after its layer, their own headers left out.
rows() { grep -E '^\| ' | grep -vE '^\|[- |]*$|^\| (measure|benchmark) \|' || true; }
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in
    bench_door_probe) ;;  # the door bench_idle_wait runs
    bench_idle_wait) "$b" "$build/bench/bench_door_probe" 10 200 2>/dev/null | rows | sed 's/^| /| door key wait (door_probe): /' ;;
    *) "$b" 2>/dev/null | rows ;;
  esac
done
# Scripts of their own that print Markdown rows (system calls by kind,
# instructions per byte of a picture), when they are there.
for script in syscalls.sh picture_cost.sh; do
  if [ -x "$root/bench/$script" ]; then
    BENCH_BUILD_DIR="$build" "$root/bench/$script" "$build/apps/varn" 2>/dev/null | rows
  fi
done
# Instructions per key beside its floor (callgrind).
if command -v valgrind >/dev/null; then
  python3 "$root/bench/key_cost.py" "$build/apps/varn" "$build/bench/key_floor" 2>/dev/null | rows
  python3 "$root/bench/key_touch.py" "$build/apps/varn" "$build/bench/key_floor" 2>/dev/null | rows
  python3 "$root/bench/flood_cost.py" "$build/apps/varn" 2>/dev/null | rows
fi
# Nodes in play: CPU and latency per key at 16, 64 and 256 nodes beside cat.
python3 "$root/bench/active_nodes.py" "$build/apps/varn" 2>/dev/null | rows
