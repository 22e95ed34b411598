#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (coverage, ASan, UBSan) in their own
# build directory, runs each for a bounded time on its seed corpus, and prints
# one line a target: executions, corpus size, crashes. Any crash, sanitizer
# report, leak or hang (-timeout) makes the exit status non-zero.
#
#   FUZZ_BUILD_DIR   build directory (default build-fuzz beside the sources)
#   FUZZ_SECONDS     seconds a target (default: 20, fewer when CI=true and the
#                    targets would not fit FUZZ_BUDGET)
#   FUZZ_BUDGET      wall-clock seconds of fuzzing for the whole step (default 150)
#   FUZZ_JOBS        targets run side by side (default: the number of cores, at most 8)
#   FUZZ_TARGETS     space-separated subset of target names
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
shared="$root/../shared"

cores="$(nproc)"
jobs="${FUZZ_JOBS:-$(( cores < 8 ? cores : 8 ))}"
budget="${FUZZ_BUDGET:-150}"

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
echo "== fuzz: building in $build" >&2
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVARN_FUZZ=ON -DVARN_TESTS=OFF -DCMAKE_CXX_FLAGS="$sanitizers" >"$build/fuzz-configure.log" 2>&1; then
  cat "$build/fuzz-configure.log" >&2
  echo "fuzz: configure failed" >&2
  exit 1
fi
# Keep going past a target that does not build: the others still run, and
# the one that did not build fails the step below.
if ! cmake --build "$build" --target varn_fuzz_all -j "$cores" -- -k 0 >"$build/fuzz-build.log" 2>&1; then
  grep -E -A12 '^FAILED|error:' "$build/fuzz-build.log" | head -n 60 >&2
  echo "fuzz: some targets did not build" >&2
fi

# Seeds a target starts from (directories are read recursively; missing ones
# are skipped). Every target also keeps what it found in its own corpus.
declare -A seeds=(
  [text_file]="tests/data ../shared/samples"
  [pipe_codes]="tests/data fuzz/seeds/pipe_codes"
  [setup_config]="tests/data fuzz/seeds/setup"
  [igm_list]="tests/data fuzz/seeds/igm_list"
  [varncfg_session]="fuzz/seeds/varncfg_session"
  [local_ansi]="tests/data fuzz/seeds/local_ansi demo"
  [drop_files]="tests/data/dropfiles ../shared/samples/dropfiles"
  [key_decoder]="fuzz/seeds/key_decoder"
  [telnet]="fuzz/seeds/telnet"
  [game_stream]="fuzz/seeds/game_stream"
  [game_startup]="tests/data/dropfiles fuzz/seeds/game_startup"
  [game_config]="fuzz/seeds/game_config fuzz/seeds/setup"
  [control_file]="tests/data/control ../shared/samples/dropfiles/CONTROL_FILES"
)
default_seeds="tests/data ../shared/samples"

if [ -n "${FUZZ_TARGETS:-}" ]; then
  targets=($FUZZ_TARGETS)
else
  targets=()
  for f in "$root"/fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
count=${#targets[@]}
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds="$FUZZ_SECONDS"
else
  seconds=20
  rounds=$(( (count + jobs - 1) / jobs ))
  if [ "${CI:-}" = "true" ] && [ $(( rounds * seconds )) -gt "$budget" ]; then
    seconds=$(( budget / rounds ))
    [ "$seconds" -lt 3 ] && seconds=3
  fi
fi

logs="$build/fuzz-logs"
artifacts="$build/fuzz-artifacts"
rm -rf "$logs" "$artifacts"
mkdir -p "$logs" "$artifacts"

run_one() {
  local name="$1"
  local corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  local dirs=()
  for d in ${seeds[$name]:-$default_seeds}; do
    [ -d "$root/$d" ] && dirs+=("$root/$d")
  done
  local dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
  # The outer timeout only catches a fuzzer that stops answering altogether.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  timeout -k 10 $(( seconds + 120 )) "$build/fuzz/fuzz_$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "${dict[@]}" \
    "$corpus" "${dirs[@]}" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.rc"
}

echo "== fuzz: ${count} targets, ${seconds} s each, ${jobs} at a time" >&2
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo 127 >"$logs/$name.rc"
    echo "fuzz_$name was not built (see $build/fuzz-build.log)" >"$logs/$name.log"
    continue
  fi
  run_one "$name" &
  running=$(( running + 1 ))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$(( running - 1 ))
  fi
done
wait

failed=0
total=0
printf '| target | seconds | executions | exec/s | corpus | crashes | result |\n'
printf '|---|---:|---:|---:|---:|---:|---|\n'
for name in "${targets[@]}"; do
  log="$logs/$name.log"
  rc="$(cat "$logs/$name.rc" 2>/dev/null || echo 1)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  corpus="$(find "$build/fuzz-corpus/$name" -type f 2>/dev/null | wc -l)"
  crashes="$(find "$artifacts" -name "$name-*" -type f | wc -l)"
  result=ok
  if [ "$rc" != 0 ] || [ "$crashes" != 0 ]; then
    result="FAILED (exit $rc)"
    failed=1
  fi
  total=$(( total + ${execs:-0} ))
  printf '| fuzz_%s | %s | %s | %s | %s | %s | %s |\n' "$name" "$seconds" "${execs:-?}" "${rate:-?}" "$corpus" "$crashes" "$result"
done
printf '\n%s executions in all\n' "$total"

if [ "$failed" != 0 ]; then
  for name in "${targets[@]}"; do
    rc="$(cat "$logs/$name.rc" 2>/dev/null || echo 1)"
    if [ "$rc" != 0 ] || [ -n "$(find "$artifacts" -name "$name-*" -type f)" ]; then
      echo "---- fuzz_$name (exit $rc): end of its log" >&2
      grep -v '^#[0-9]' "$logs/$name.log" | tail -n 40 >&2
      find "$artifacts" -name "$name-*" -type f -printf 'artifact: %p\n' >&2
    fi
  done
  exit 1
fi
