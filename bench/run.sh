#!/usr/bin/env bash
# One command for every benchmark: builds the programs (-O2) in build-bench,
# runs each measurement side by side with its reference in this one run, and
# prints one Markdown table of ratios (the README's performance section).
#   BENCH_BUILD_DIR: the build directory (default build-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARN_TESTS=OFF -DVARN_BENCH=ON >/dev/null
if ! cmake --build "$build" --target varn >"$build/build.log" 2>&1; then
  grep -E -A8 '^FAILED|error:' "$build/build.log" | head -n 40 >&2
  echo "$(basename "$(dirname "$0")"): varn did not build" >&2
  exit 1
fi
python3 "$root/bench/bench.py" "$build/apps/varn"
# The layers' own benchmarks (bench/CMakeLists.txt), each printing its own lines.
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] && "$b"
done
exit 0
