#!/usr/bin/env bash
# Installs what is missing, then runs every check: the fuzzers for a bounded
# time, every test under AddressSanitizer and UndefinedBehaviorSanitizer, and
# every test in the ordinary build with warnings as errors. Each window test
# runs on an Xvfb screen of its own, so they run side by side: most of them
# wait on WebKit's processes and servers rather than work.
#
# KESTRUM_QUICK=1 skips the fuzzers and the sanitizer run. KESTRUM_TEST_JOBS
# is how many tests run at once (default 4).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

# Each stage says how long it took (bench/README.md keeps the figures).
stage() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - started)) s"
}

if [ "${KESTRUM_QUICK:-0}" != 1 ]; then
  stage fuzzers env FUZZ_SECONDS="${FUZZ_SECONDS:-30}" "$root/scripts/fuzz.sh"
  stage "sanitizer build and tests" "$root/scripts/test-sanitizers.sh"
fi

stage build "$root/scripts/build.sh" -DKESTRUM_WERROR=ON -DKESTRUM_BUILD_TESTS=ON
cd "$root/build"
stage tests "$root/scripts/with-test-home.sh" "$root/scripts/with-display.sh" \
  ctest --output-on-failure -j"${KESTRUM_TEST_JOBS:-4}" --timeout 300
