#!/usr/bin/env bash
# Takes the README's screenshots of the main window (1320 × 880) under a
# private Xvfb: the status card, the error card and the demo workbench.
#   scripts/make-screenshots.sh [OUTPUT_DIR]   (default: docs/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath "${1:-$root/docs}")"
program="$root/build/kestrum-desktop"
[ -x "$program" ] || "$root/scripts/build.sh"
mkdir -p "$out"

if [ -z "${KESTRUM_SCREENSHOT_DISPLAY:-}" ]; then
  # A home of its own: WebKit and the session bus write under the home.
  exec env KESTRUM_SCREENSHOT_DISPLAY=1 "$root/scripts/with-test-home.sh" "$root/scripts/with-display.sh" "$0" "$out"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shot NAME RUNTIME SECONDS: starts the program on RUNTIME, waits, saves the window.
shot() {
  local name="$1" runtime="$2" settle="$3"
  XDG_DATA_HOME="$work/data-$name" KESTRUM_RUNTIME="$runtime" "$program" &
  local pid=$! window=""
  for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name '^Kestrum$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep "$settle"
  import -window "$window" "$out/$name.png"
  echo "$out/$name.png"
  kill -TERM "$pid"
  wait "$pid" || true
}

# An engine that never answers: the status card stays up.
mkdir -p "$work/waiting/python/bin" "$work/waiting/node"
printf '#!/bin/sh\ncat >/dev/null\n' > "$work/waiting/python/bin/python3"
printf '#!/bin/sh\n' > "$work/waiting/node/node"
chmod +x "$work/waiting/python/bin/python3" "$work/waiting/node/node"

# An engine that prints a banner instead of its event line: the error card.
mkdir -p "$work/failing/python/bin" "$work/failing/node"
printf '#!/bin/sh\necho "Traceback (most recent call last): ModuleNotFoundError: No module named kestrum_cli"\n' \
  > "$work/failing/python/bin/python3"
printf '#!/bin/sh\n' > "$work/failing/node/node"
chmod +x "$work/failing/python/bin/python3" "$work/failing/node/node"

shot splash-status "$work/waiting" 3
shot splash-error "$work/failing" 3
shot workbench "$root/demo/runtime" 4
