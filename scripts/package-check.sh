#!/usr/bin/env bash
# The Debian package as a sysop gets it, on this machine: built from the build
# directory (default build/), checked with lintian (no error, no warning),
# installed with dpkg -i, its programs found on PATH and run, its manual pages
# found by man, a caller's first screen from a game directory varn-gamedir
# made, then removed with dpkg -r, leaving no file of it behind.
#
# The install is into the machine itself, so it needs root (CI runs as root):
# a developer without root gets the package and lintian's verdict, and one line
# saying the rest was skipped. A varn package that is installed already is a
# sysop's, and is never replaced or removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

for tool in dpkg-deb lintian man python3; do
  command -v "$tool" >/dev/null || { echo "package-check: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$build/CPackConfig.cmake" ] || { echo "package-check: $build/CPackConfig.cmake is missing: configure $build first" >&2; exit 1; }
root=yes
[ "$(id -u)" -eq 0 ] || root=no
if [ "$root" = yes ] && dpkg-query -W -f='${Status}' varn 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-check: a varn package is installed on this machine already; it is left alone and nothing is checked" >&2
  exit 1
fi

work=$(mktemp -d)
installed=no
cleanup() {
  # A check that failed half-way leaves the machine as it found it.
  if [ "$installed" = yes ]; then dpkg -r varn >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package-check: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}

# Every tag is shown (info and pedantic too, with why); errors and warnings fail.
lint=0
lintian --info --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lint=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lint" -eq 0 ] || fail "lintian reports errors or warnings on $(basename "$deb")"

if [ "$root" = no ]; then
  echo "package-check: $(basename "$deb") is lintian clean; installing it into this machine skipped: needs root"
  exit 0
fi

dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
installed=yes
mapfile -t files < <(dpkg -L varn)

version=$(dpkg-query -W -f='${Version}' varn)
for program in varn varncfg doorinfo varn-gamedir varn-web; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program on PATH"
  "$program" --help >/dev/null || fail "$program --help failed"
  [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1.gz" ] || fail "man -w $program: $(man -w "$program" 2>&1)"
  LC_ALL=C MANPAGER=cat MANWIDTH=80 man "$program" 2>/dev/null | grep -q "^NAME" || fail "man $program shows no page"
done
for program in varn varncfg doorinfo; do
  [ "$("$program" --version)" = "$program $version" ] || fail "$program --version is not $program $version"
done

# The installed varn started by hand outside a game directory says where it
# looked for VARN.CFG and what to do.
mkdir "$work/elsewhere"
code=0
(cd "$work/elsewhere" && varn 1 >/dev/null 2>"$work/elsewhere.log") || code=$?
[ "$code" -eq 1 ] || fail "varn outside a game directory: exit $code, not 1"
grep -q "looked for /usr/bin/VARN.CFG" "$work/elsewhere.log" && grep -q "varn-gamedir" "$work/elsewhere.log" ||
  fail "varn outside a game directory: $(cat "$work/elsewhere.log")"

# A caller's first screen: the demo LORD installation, a game directory made
# from the installed programs, and LORD's start of the game by VARN.EXE.
python3 demo/make_demo.py "$work/bbs" --player=0 --remote >/dev/null
varn-gamedir "$work/bbs/varn" >/dev/null || fail "varn-gamedir failed"
python3 - "$work/bbs" <<'EOF' || fail "the installed varn showed no first screen"
import os, select, subprocess, sys, time
bbs = sys.argv[1]
varn = subprocess.Popen([os.path.join(bbs, "varn", "VARN.EXE"), "1"], cwd=os.path.join(bbs, "lord"),
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
seen, deadline = b"", time.monotonic() + 30
while b"(D,M,T,Q)" not in seen and time.monotonic() < deadline:
    if select.select([varn.stdout], [], [], 1)[0]:
        chunk = os.read(varn.stdout.fileno(), 65536)
        if not chunk:
            break
        seen += chunk
if b"Training Grounds" not in seen or b"(D,M,T,Q)" not in seen:
    varn.kill()
    sys.exit("no Training Grounds; stderr: %r" % varn.communicate()[1])
varn.stdin.write(b"Q")
varn.stdin.flush()
out, err = varn.communicate(timeout=30)
sys.exit(0 if varn.returncode == 0 else "exit %d: %r" % (varn.returncode, err))
EOF

dpkg -r varn >/dev/null || fail "dpkg -r failed"
installed=no
# Nothing of the package is left: every path it listed is gone, but for
# directories that another package also owns (/usr/bin, /usr/share/man/man1).
left=()
for path in "${files[@]}"; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "dpkg -r left: ${left[*]}"
dpkg-query -W -f='${Status}' varn 2>/dev/null | grep -q 'install ok installed' && fail "varn is still installed"
echo "package-check: $(basename "$deb"): lintian clean, installed, run, removed without a trace"
