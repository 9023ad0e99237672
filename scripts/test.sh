#!/usr/bin/env bash
# Installs what is missing, then runs every check: the fuzzers for a bounded
# time, every test under AddressSanitizer and UndefinedBehaviorSanitizer, and
# every test in the ordinary build with warnings as errors. The window tests
# run under Xvfb when there is no display.
#
# KESTRUM_QUICK=1 skips the fuzzers and the sanitizer run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

if [ "${KESTRUM_QUICK:-0}" != 1 ]; then
  FUZZ_SECONDS="${FUZZ_SECONDS:-30}" "$root/scripts/fuzz.sh"
  "$root/scripts/test-sanitizers.sh"
fi

"$root/scripts/build.sh" -DKESTRUM_WERROR=ON -DKESTRUM_BUILD_TESTS=ON
cd "$root/build"
"$root/scripts/with-test-home.sh" "$root/scripts/with-display.sh" ctest --output-on-failure -j2 --timeout 300
