#!/usr/bin/env bash
# Instructions per byte of a picture through the whole stack (callgrind), beside
# `tr` over the same files in the same run; one Markdown row. Builds varn (-O2)
# in build-bench unless BENCH_BUILD_DIR already holds one; bench/run.sh calls it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
if [ ! -x "$build/apps/varn" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARN_TESTS=OFF -DVARN_BENCH=ON >/dev/null
  cmake --build "$build" --target varn >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log" >&2; exit 1; }
fi
if ! command -v valgrind >/dev/null; then
  echo "| picture through the whole stack: instructions per byte | not measured: valgrind is not installed | | |"
  exit 0
fi
python3 "$root/bench/picture_cost.py" "$build/apps/varn"
