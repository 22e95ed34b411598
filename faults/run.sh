#!/usr/bin/env bash
# Builds the fault table and the real varn in their own build directory and
# prints the table (Markdown on stdout, the programs' own run-time error reports
# on stderr): the in-process runs of fault_table, then the real binary hung up
# at every step (hangup_e2e.py). The exit status is non-zero when any run under
# a fault ended otherwise than required or left a file damaged.
#   FAULTS_BUILD_DIR: the build directory (default build-faults)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FAULTS_BUILD_DIR:-$root/build-faults}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null || exit 1
if ! cmake --build "$build" --target fault_table varn >"$build/faults-build.log" 2>&1; then
  grep -E -A8 '^FAILED|error:' "$build/faults-build.log" | head -n 40 >&2
  echo "faults: the fault table did not build" >&2
  exit 1
fi
status=0
table="$("$build/faults/fault_table")" || status=1
row="$(python3 "$root/faults/hangup_e2e.py" "$build/apps/varn")" || status=1
# The rows, the real binary's row, then the in-process runs' summary.
printf '%s\n' "$table" | sed '/^$/,$d'
printf '%s\n\n' "$row"
printf '%s\n' "$table" | sed -n '/^$/,$p' | sed '/^$/d'
exit "$status"
