#!/usr/bin/env bash
# Runs one window test in a desktop session of its own: a private Xvfb
# screen, a private D-Bus session bus (and so accessibility bus) and a home
# made for it and removed afterwards. Window tests can then run side by
# side: none sees another's windows, screenshots, bus names, website data,
# settings or log.
#
#   window_test_session.sh TEST_PROGRAM [ARGUMENTS...]
#
# Listing a program's tests (--gtest_list_tests, at build time) needs no
# session.
set -euo pipefail
for argument; do
  [ "$argument" != --gtest_list_tests ] || exec "$@"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-window-test-XXXXXX")
server_pid=
cleanup() {
  local status=$?
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  # A helper process that is still ending may write into the home while it
  # goes; what it leaves is removed on a second try, and never fails the test.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null; } || true
  exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to fd 3 once it listens.
# It ends with this script, even when ctest kills it for running too long,
# and never resets: a reset after its last client left would refuse the
# next one while it lasts.
exec 3>"$work/display"
setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.out" 2>&1 &
server_pid=$!
exec 3>&-
# No limit on the wait: a busy machine may take long to start it.
until [ -s "$work/display" ]; do
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/xvfb.out" >&2; echo "window_test_session.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.02
done

home="$work/home"
mkdir -p "$home/.cache" "$home/.config" "$home/.local/share" "$home/.local/state"
mkdir -m 700 "$work/run"
unset WAYLAND_DISPLAY
export DISPLAY=":$(head -n1 "$work/display")" GDK_BACKEND=x11 HOME="$home" XDG_CACHE_HOME="$home/.cache" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$work/run"
# Not exec'd: the screen and the home go when the test has ended.
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
