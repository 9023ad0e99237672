#!/usr/bin/env bash
# Runs the program as a Wayland client of a private headless weston, with no
# X display at all, until the workbench has rendered; checks that the window
# names itself with the application id the desktop entry is matched by, and
# that SIGTERM closes it and stops the engine.
#
#   wayland_smoke.sh PROGRAM RUNTIME_DIR
set -euo pipefail
program=$1 runtime=$2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=package_test_lib.sh
. "$here/package_test_lib.sh"

command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"

work=$(mktemp -d)
weston_pid=
pid=
cleanup() {
  local status=$?
  for p in "$pid" "$weston_pid"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then
      kill -TERM "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# The compositor's socket lives in a private runtime directory.
export XDG_RUNTIME_DIR="$work/runtime-dir"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket="kestrum-test-$$"
# The protocol scope logs each request, among them the window's app id.
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  --logger-scopes=log,proto --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
deadline=$((SECONDS + 20))
until [ -S "$XDG_RUNTIME_DIR/$socket" ]; do
  kill -0 "$weston_pid" 2>/dev/null || { show_file "$work/weston.out"; show_file "$work/weston.log"; fail "weston did not start"; }
  ((SECONDS < deadline)) || fail "weston made no socket in 20 s"
  sleep 0.05
done

data="$work/data"
log="$data/$app_id/logs/desktop.log"
mkdir -p "$data" "$work/cache"
start=$(now)
(
  cd "$work"
  unset DISPLAY APPDIR
  export WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland KESTRUM_RUNTIME="$runtime" \
    XDG_DATA_HOME="$data" XDG_CACHE_HOME="$work/cache"
  exec "$program" >"$work/program.out" 2>&1
) &
pid=$!
wait_for_log "$pid" "$log" 120 'workbench rendered'
rendered_time=$(seconds_since "$start")

grep -aqF "xdg_toplevel@" "$work/weston.log" || { show_file "$work/program.out"; fail "the program made no xdg_toplevel window"; }
grep -aEq "xdg_toplevel@[0-9]+\.set_app_id\(\"$app_id\"\)" "$work/weston.log" ||
  fail "the window did not set the app id $app_id: $(grep -a 'set_app_id' "$work/weston.log" || echo none)"
grep -aEq "xdg_toplevel@[0-9]+\.set_title\(\"Kestrum\"\)" "$work/weston.log" ||
  fail "the window did not set the title Kestrum"

mapfile -t engine < <(descendants_matching "$pid" kestrum_cli)
((${#engine[@]} >= 1)) || fail "found no engine process under the program"
close_program "$pid" 20
pid=
expect_ended 2 "${engine[@]}"

echo "Wayland (weston headless): start to \"workbench rendered\" ${rendered_time} s;" \
  "close after SIGTERM ${closed_in} s; app id $app_id"
echo "Wayland smoke test passed"
