#!/usr/bin/env bash
# Runs a command with a home folder of its own, removed afterwards: the test
# run's session bus, the accessibility bus it starts and anything else that
# caches under the home never touch the real one.
set -euo pipefail
test_home="$(mktemp -d /tmp/kestrum-test-home-XXXXXX)"
trap 'rm -rf "$test_home"' EXIT
mkdir -m 700 "$test_home/run"
HOME="$test_home" XDG_CACHE_HOME="$test_home/.cache" XDG_CONFIG_HOME="$test_home/.config" \
  XDG_DATA_HOME="$test_home/.local/share" XDG_RUNTIME_DIR="$test_home/run" "$@"
