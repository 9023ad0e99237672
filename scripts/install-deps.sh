#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; safe to run again.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libidn2-dev
  libgtest-dev googletest
  # fuzzing (libFuzzer)
  clang libclang-rt-14-dev
  # the page processes' sandbox (WebKitGTK depends on both; named here because
  # the window checks for them at start)
  bubblewrap xdg-dbus-proxy
  # running and testing without a display
  xvfb xauth dbus dbus-x11 imagemagick x11-utils xdotool
  # the accessibility bus (its launcher and registry) and the library of the
  # tests' screen reader, which presses the page's elements through it
  at-spi2-core libatspi2.0-dev
  # a window manager for the tests of maximising, placing and dialogs
  openbox
  # fonts: a real CJK face for the Chinese texts
  fonts-noto-cjk
  # the demo engine runtime
  python3
  # packaging and its checks; Wayland smoke test
  file desktop-file-utils appstream weston
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
