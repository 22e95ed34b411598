#!/usr/bin/env bash
# The soak: builds varn in build-soak and runs 32 nodes at once for a few
# minutes of scripted callers on one installation (not part of the normal test
# run). Arguments go to soak.py: --nodes=N --seconds=S.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SOAK_BUILD_DIR:-$root/build-soak}"
cmake -S "$root" -B "$build" -G Ninja -DVARN_TESTS=OFF >/dev/null
if ! cmake --build "$build" --target varn >"$build/build.log" 2>&1; then
  grep -E -A8 '^FAILED|error:' "$build/build.log" | head -n 40 >&2
  echo "$(basename "$(dirname "$0")"): varn did not build" >&2
  exit 1
fi
exec python3 "$root/soak/soak.py" "$build/apps/varn" "$@"
