#!/usr/bin/env bash
# Builds everything and runs every test. BUILD_DIR and CMAKE_ARGS may be set.
# The tests are switched on whatever an earlier configure of the build
# directory chose (an install build's -DVARN_TESTS=OFF stays in its cache), and
# a build that has no tests fails rather than passing with none run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} -DVARN_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600
