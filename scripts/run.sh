#!/usr/bin/env bash
# Installs what is missing, builds, and runs Kestrum desktop. Without a
# display it runs under Xvfb, saves a screenshot once the workbench shows,
# prints its path and ends the program cleanly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only the program: running needs nothing else.
KESTRUM_BUILD_TARGET=kestrum-desktop "$root/scripts/build.sh"

# The demo engine stands in for the real one unless KESTRUM_RUNTIME says otherwise.
export KESTRUM_RUNTIME="${KESTRUM_RUNTIME-$root/demo/runtime}"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/kestrum-desktop"
fi
exec "$root/scripts/with-display.sh" "$root/scripts/screenshot-run.sh" "$root/build/kestrum-desktop" "$root/build/screenshot.png"
