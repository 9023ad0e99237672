#!/usr/bin/env bash
# Runs a command with a display: the current one when there is one,
# otherwise a private Xvfb server (and a private D-Bus session bus). The
# server never resets: a reset after its last client left would refuse the
# next one while it lasts, which a busy machine makes long.
set -euo pipefail
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" dbus-run-session -- "$@"
