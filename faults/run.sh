#!/usr/bin/env bash
# Builds the fault table in its own build directory and prints it (Markdown on
# stdout, the programs' own run-time error reports on stderr). The exit status
# is non-zero when any run under a fault ended otherwise than required or left
# a file damaged.   FAULTS_BUILD_DIR: the build directory (default build-faults).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FAULTS_BUILD_DIR:-$root/build-faults}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target fault_table >/dev/null
"$build/faults/fault_table"
