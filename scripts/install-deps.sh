#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need.
# Does nothing when they are all present already.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev faketime socat strace
  clang libclang-rt-14-dev
  ansilove python3 python3-pyte telnet
  dpkg-dev file  # the Debian package: dpkg-shlibdeps finds its dependencies
  lintian man-db  # the package checked to Debian's standards, its manual pages read
  websockify chromium fonts-dejavu-core fontconfig  # varn-web and its browser tests
)
# Node.js from Debian only where no node is installed (another one may be).
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  echo "Installing: ${missing[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The pages' npm packages (xterm.js; puppeteer-core for the tests), exactly as
# web/package-lock.json pins them, into web/node_modules; again only when the
# lockfile changed since the last install.
web="$(cd "$(dirname "$0")/.." && pwd)/web"
if command -v npm >/dev/null 2>&1 && [ -f "$web/package-lock.json" ] &&
   ! cmp -s "$web/package-lock.json" "$web/node_modules/.installed-lock.json"; then
  echo "Installing web/'s npm packages (npm ci)" >&2
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$web/package-lock.json" "$web/node_modules/.installed-lock.json"
fi
