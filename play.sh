#!/usr/bin/env bash
# Plays VARN in this terminal on a demo LORD installation: installs the Debian
# packages the build needs, builds the game, makes the installation in a scratch
# directory and starts node 1 in local mode (you are the caller at the console).
#
#   ./play.sh [--class=knight|magician|thief] [--level=1..12] [--player=N]
#             [--graphics=N] [--dir=DIR] [--web [--listen=HOST:PORT]]
#
# --class and --level pick the player (a level-5 Death Knight by default);
# --player=N picks record N of the demo's PLAYER.DAT (0-53) instead. --graphics
# is INFO.1's graphics line (3 ANSI, the default; 2 or less plain characters).
# --dir keeps the installation in DIR between plays (so the once-a-day rule and
# the awards in PLAYER.DAT carry over); without it every play starts afresh.
# --web serves the same installation to a web browser through varn-web instead
# (http://127.0.0.1:8023/ by default; --listen=HOST:PORT another address).
# The build is build-play/ (its log build-play.log), a directory of its own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
demo_args=()
dir=""
web=""     # --web [--listen=HOST:PORT]: served to a web browser by varn-web instead
listen=()
for arg in "$@"; do
  case "$arg" in
    --class=*|--level=*|--graphics=*|--player=*) demo_args+=("$arg") ;;
    --dir=*) dir="${arg#--dir=}" ;;
    --web) web=1 ;;
    --listen=*) listen=(--listen "${arg#--listen=}") ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "play.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

# VARN_PLAY_BINARY names a varn already built (the tests use it); otherwise
# the packages are installed and varn is built here.
binary="${VARN_PLAY_BINARY:-}"
if [ -z "$binary" ]; then
  "$here/scripts/install-deps.sh"
  build="$here/build-play"
  log="$build.log"
  echo "Building varn (log: $log)..." >&2
  if ! { cmake -S "$here" -B "$build" -G Ninja -DVARN_TESTS=OFF && cmake --build "$build" --target varn; } >"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "play.sh: the build failed; the whole log is $log" >&2
    exit 1
  fi
  binary="$build/apps/varn"
fi

if [ -z "$dir" ]; then
  dir="$(mktemp -d "${TMPDIR:-/tmp}/varn-demo-XXXXXX")"
  trap 'rm -rf "$dir"' EXIT
fi
python3 "$here/demo/make_demo.py" "$dir" ${demo_args[@]+"${demo_args[@]}"}
cp "$binary" "$dir/varn/varn"
ln -sf varn "$dir/varn/VARN.EXE"
cd "$dir/lord"
status=0
if [ -n "$web" ]; then
  # The demo's player (INFO.1's first line) for every browser that connects.
  player="$(head -n 1 INFO.1 | tr -d '\r')"
  "$here/scripts/varn-web" --lord-dir "$PWD" --game-dir "$(cd ../varn && pwd)" --player "$player" --nodes 1-32 \
    ${listen[@]+"${listen[@]}"} || status=$?
else
  ../varn/varn 1 || status=$?
fi
exit "$status"
