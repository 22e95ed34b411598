#!/bin/sh
# The browser tests (node's test runner over tests/web/*.test.mjs), as ctest
# starts them. Exits 77, which ctest counts as skipped, with one line saying
# why, where they cannot run: a sanitizer build (they test the pages and the
# gateway, which the release suite covers once), or no node, chromium,
# websockify or web/node_modules (scripts/install-deps.sh installs them all).
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
skip() { echo "browser tests skipped: $1"; exit 77; }
[ "${VARN_SANITIZED:-0}" = 1 ] && skip "a sanitizer build (the release suite runs them)"
for tool in node chromium websockify fc-query; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh)"
done
[ -d "$root/web/node_modules/puppeteer-core" ] && [ -d "$root/web/node_modules/@xterm/xterm" ] ||
  skip "web/node_modules is not installed (scripts/install-deps.sh runs npm ci)"
[ -x "${VARN_BINARY:-$root/build/apps/varn}" ] || skip "no varn built at ${VARN_BINARY:-$root/build/apps/varn}"
cd "$root" && exec node --test "$@" tests/web/
