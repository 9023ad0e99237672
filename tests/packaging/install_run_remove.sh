#!/usr/bin/env bash
# Installs the Debian package, places the demo engine at the built-in runtime
# location, starts the installed program as the desktop would (no
# KESTRUM_RUNTIME), waits for the workbench, closes the window with SIGTERM,
# and removes the package and the runtime again.
#
# It changes the system, so it runs only as root and only when CI is set or
# KESTRUM_PACKAGE_TESTS=1; otherwise it exits 77 (skipped). It never touches
# an installed kestrum-desktop or an existing /usr/lib/Kestrum.
#
#   install_run_remove.sh PACKAGE_DIR VERSION SOURCE_DIR FORTIFIED
#
# FORTIFIED is 0 for a build made without _FORTIFY_SOURCE (Debug).
set -euo pipefail
package_dir=$1 version=$2 source_dir=$3 fortified=${4:-1}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=package_test_lib.sh
. "$here/package_test_lib.sh"

resource_dir=/usr/lib/Kestrum
runtime_dir=$resource_dir/runtime

case "${CI:-}" in '' | false | 0) in_ci= ;; *) in_ci=1 ;; esac
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"
[ -n "$in_ci" ] || [ "${KESTRUM_PACKAGE_TESTS:-}" = 1 ] ||
  skip "changes the system; runs in CI or with KESTRUM_PACKAGE_TESTS=1"

deb="$package_dir/${package}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package at $deb (packaging.deb_contents builds it)"
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
  skip "$package is already installed here; leaving it alone"
fi
[ ! -e "$resource_dir" ] || skip "$resource_dir already exists (an installed engine?); leaving it alone"

# The window is checked on X11; without a display, a private Xvfb serves.
if [ -z "${DISPLAY:-}" ]; then
  [ -z "${KESTRUM_PACKAGE_TEST_XVFB:-}" ] || fail "no display even under xvfb-run"
  command -v xvfb-run >/dev/null || skip "no display and no xvfb-run"
  bus=()
  command -v dbus-run-session >/dev/null && bus=(dbus-run-session --)
  KESTRUM_PACKAGE_TEST_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    "${bus[@]}" bash "$0" "$@"
fi
for tool in xdotool xprop; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d)
pid=
installed=
placed_runtime=
cleanup() {
  local status=$?
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$installed" ]; then
    dpkg -r "$package" >/dev/null 2>&1 || echo "cleanup: dpkg -r $package failed" >&2
  fi
  if [ -n "$placed_runtime" ]; then
    rm -rf "$resource_dir"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# --- install -----------------------------------------------------------------
start=$(now)
installed=1
if ! dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1; then
  # Missing libraries: let apt bring them and finish the configuration.
  DEBIAN_FRONTEND=noninteractive apt-get install -f -y -q >>"$work/dpkg-install.log" 2>&1 || {
    show_file "$work/dpkg-install.log"
    fail "the package did not install"
  }
fi
install_time=$(seconds_since "$start")
[ "$(dpkg-query -W -f='${db:Status-Status}' "$package")" = installed ] || {
  show_file "$work/dpkg-install.log"
  fail "$package is not installed after dpkg -i"
}
mapfile -t package_files < <(dpkg -L "$package" | while read -r path; do [ -d "$path" ] || echo "$path"; done)
for path in "/usr/bin/$package" /usr/share/applications/$app_id.desktop \
  /usr/share/metainfo/$app_id.metainfo.xml /usr/share/icons/hicolor/256x256/apps/$app_id.png \
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg /usr/share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg; do
  [ -f "$path" ] || fail "$path is missing after installation"
done
[ -x "/usr/bin/$package" ] || fail "/usr/bin/$package is not executable"
check_hardening "/usr/bin/$package" "$fortified"

# --- the built-in runtime, as the engine's package would place it ------------
placed_runtime=1
mkdir -p "$resource_dir"
cp -a "$source_dir/demo/runtime" "$runtime_dir"

# --- run ---------------------------------------------------------------------
data="$work/data"
log="$data/$app_id/logs/desktop.log"
mkdir -p "$data" "$work/cache"
start=$(now)
(
  cd "$work"
  unset KESTRUM_RUNTIME APPDIR WAYLAND_DISPLAY
  export XDG_DATA_HOME="$data" XDG_CACHE_HOME="$work/cache" GDK_BACKEND=x11
  exec "/usr/bin/$package" >"$work/program.out" 2>&1
) &
pid=$!
wait_for_log "$pid" "$log" 120 'workbench rendered'
rendered_time=$(seconds_since "$start")
# The one-time warm-up runs from the same runtime; let it finish before the
# runtime is taken away again.
wait_for_log "$pid" "$log" 120 'engine warm-up done in .*'

log_has "$log" "Kestrum $version starting \($runtime_dir/python/bin/python3\)" || {
  show_file "$log"
  fail "the installed program did not start the engine from $runtime_dir"
}
log_has "$log" 'page loaded http://127\.0\.0\.1:[0-9]+/' || { show_file "$log"; fail "no workbench page loaded"; }

# The window: its title, and the class that ties it to the desktop entry.
mapfile -t windows < <(xdotool search --all --onlyvisible --pid "$pid" --name '^Kestrum$' 2>/dev/null || true)
((${#windows[@]} == 1)) || fail "expected one window titled Kestrum, found ${#windows[@]}"
wm_class=$(xprop -id "${windows[0]}" WM_CLASS)
[ "$wm_class" = "WM_CLASS(STRING) = \"$app_id\", \"$app_id\"" ] || fail "window class: $wm_class"

mapfile -t engine < <(descendants_matching "$pid" kestrum_cli)
((${#engine[@]} >= 1)) || fail "found no engine process under the program"

# --- close -------------------------------------------------------------------
close_program "$pid" 20
pid=
# The program stops its engine before it ends.
expect_ended 2 "${engine[@]}"

# --- remove ------------------------------------------------------------------
start=$(now)
dpkg -r "$package" >"$work/dpkg-remove.log" 2>&1 || { show_file "$work/dpkg-remove.log"; fail "dpkg -r failed"; }
installed=
remove_time=$(seconds_since "$start")
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
[ "$status" = not-installed ] || fail "package status after dpkg -r: $status"
for path in "${package_files[@]}"; do
  [ ! -e "$path" ] || fail "$path is still there after dpkg -r"
done

rm -rf "$runtime_dir"
rmdir "$resource_dir"
placed_runtime=
[ ! -e "$resource_dir" ] || fail "$resource_dir is still there"

echo "install ${install_time} s; start to \"workbench rendered\" ${rendered_time} s;" \
  "close after SIGTERM ${closed_in} s; remove ${remove_time} s (${#package_files[@]} files)"
echo "install, run and remove passed"
