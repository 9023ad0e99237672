#!/usr/bin/env bash
# Runs the window's spinner tests on a screen of their own: an Xvfb screen
# of the given depth and GDK scale, or a headless weston (pixman renderer,
# so that its screenshooter can read the output).
#
#   spinner_screens.sh GUI_TESTS x11 DEPTH SCALE
#   spinner_screens.sh GUI_TESTS wayland
set -euo pipefail
# The server is stopped when this ends: the tests run as its child, never exec'd.
tests=$1 kind=$2
filter='SpinnerFrames.*:WindowSpinner.TakesThePagesPlaceLookAndPeriodAndThePageStopsItsOwn'

work=$(mktemp -d)
server_pid=
cleanup() {
  local status=$?
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

case $kind in
x11)
  depth=$3 scale=$4
  # Xvfb picks a free display number and writes it to fd 3.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "1280x900x$depth" -nolisten tcp >"$work/xvfb.out" 2>&1 &
  server_pid=$!
  exec 3>&-
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/xvfb.out" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "Xvfb gave no display" >&2; exit 1; }
  unset WAYLAND_DISPLAY
  DISPLAY=":$(head -n1 "$work/display")" GDK_BACKEND=x11 GDK_SCALE="$scale" \
    KESTRUM_TEST_SCREEN_DEPTH="$depth" KESTRUM_TEST_SCREEN_SCALE="$scale" "$tests" --gtest_filter="$filter"
  ;;
wayland)
  command -v weston >/dev/null && command -v weston-screenshooter >/dev/null || {
    echo "SKIP: weston and weston-screenshooter are not installed (Debian package weston)"
    exit 77
  }
  export XDG_RUNTIME_DIR="$work/runtime-dir"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  socket="kestrum-spinner-$$"
  # --debug lets the screenshooter read the output.
  weston --backend=headless-backend.so --use-pixman --debug --width=1280 --height=900 \
    --socket="$socket" --idle-time=0 >"$work/weston.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 400); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/weston.out"; echo "SKIP: weston does not run here"; exit 77; }
    sleep 0.05
  done
  [ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "SKIP: weston made no socket"; exit 77; }
  unset DISPLAY
  WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland "$tests" --gtest_filter="$filter"
  ;;
*)
  echo "unknown screen: $kind" >&2
  exit 2
  ;;
esac
