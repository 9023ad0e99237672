#!/usr/bin/env bash
# Measures kestrum-desktop against a bare WebKitGTK program showing the same
# page, and prints one table (see bench/README.md).
#
#   bench/run.sh [--runs N] [--paint-runs N] [--cpu-seconds S] [--quiet-below CORES]
#                [--only splash,hidden,workbench,memory,engine,stubborn,renderers,motion,webgl]
#                [--motion-seconds S] [--motion-scale 1|2] [--scene-in-turns] [--scene-cores A:B]
#
# Builds the shell and the bench helpers in build-bench/ (a release build
# with debug info), then runs bench/bench.py under a private Xvfb when there
# is no display. Screenshots and every run's values land in build-bench/.
# The figures are only as quiet as the machine: run it when the load
# average is low.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUM_BENCH_BUILD:-$root/build-bench}"

echo "building in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kestrum-desktop -j2 >/dev/null
cmake -S "$root/bench" -B "$build/helpers" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/helpers" -j2 >/dev/null

load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" 'BEGIN { exit !(l > 0.5) }'; then
  echo "warning: load average is $load; other work will show in the figures" >&2
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export KESTRUM_BENCH_XVFB=1
fi
# Under a home of its own: the display's session bus and what it starts
# (the accessibility bus, dconf) write under the home too.
exec "$root/scripts/with-test-home.sh" "$root/scripts/with-display.sh" python3 "$root/bench/bench.py" \
  --shell "$build/kestrum-desktop" \
  --baseline "$build/helpers/kestrum-bench-baseline" \
  --probe "$build/helpers/kestrum-bench-first-paint" \
  --motion-probe "$build/helpers/kestrum-bench-motion" \
  --cover "$build/helpers/kestrum-bench-cover" \
  --motion-frames "$build/bench-motion.txt" \
  --shots "$build/bench-shots" \
  --json "$build/bench-results.json" \
  "$@"
