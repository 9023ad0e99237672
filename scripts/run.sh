#!/usr/bin/env bash
# Installs what is missing, builds, and runs Kestrum desktop. Without a
# display it runs under Xvfb, saves a screenshot once the workbench shows,
# prints its path and ends the program cleanly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" build run
# Only the program: running needs nothing else. A new build folder is set up
# without the tests, which would need GoogleTest; one set up with them keeps them.
configure=()
[ -f "$root/build/CMakeCache.txt" ] || configure=(-DKESTRUM_BUILD_TESTS=OFF)
KESTRUM_BUILD_TARGET=kestrum-desktop "$root/scripts/build.sh" "${configure[@]}"

# The demo engine stands in for the real one unless KESTRUM_RUNTIME says otherwise.
export KESTRUM_RUNTIME="${KESTRUM_RUNTIME-$root/demo/runtime}"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/kestrum-desktop"
fi
exec "$root/scripts/with-display.sh" "$root/scripts/screenshot-run.sh" "$root/build/kestrum-desktop" "$root/build/screenshot.png"
