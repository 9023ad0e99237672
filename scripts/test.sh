#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every
# test; the window tests run under Xvfb when there is no display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DKESTRUM_WERROR=ON
cd "$root/build"
"$root/scripts/with-display.sh" ctest --output-on-failure -j2 --timeout 300
