#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs every test under them (each window test on an Xvfb
# screen of its own, KESTRUM_TEST_JOBS at once, default 4). The first report
# stops the test that made it.
#
# Only this program's own code is instrumented: WebKit's web and network
# processes and the fixture engines run as they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
suppressions="$root/tests/reliability/sanitizers"

started=$SECONDS
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_SANITIZE=ON -DKESTRUM_WERROR=ON >/dev/null
cmake --build "$build" -j2
echo "test-sanitizers.sh: the build took $((SECONDS - started)) s"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"

cd "$build"
started=$SECONDS
status=0
"$root/scripts/with-test-home.sh" "$root/scripts/with-display.sh" ctest --output-on-failure -j"${KESTRUM_TEST_JOBS:-4}" --timeout 600 || status=$?
echo "test-sanitizers.sh: ctest under ASan+UBSan took $((SECONDS - started)) s (exit $status)"
exit "$status"
