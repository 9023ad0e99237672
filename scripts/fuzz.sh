#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time: FUZZ_SECONDS each (default 60). Give target names to run
# only those (url, event_line).
#
# Each target starts from its seeds in tests/fuzz/corpus/<target>/ plus what
# earlier runs found (build-fuzz/corpus/<target>/, kept between runs); the
# URL fuzzer also starts from every input of the URL conformance data
# (tests/url/data/urltestdata.json), each with and without its base
# ("base\ninput", as the target splits them). An input that breaks a
# property or crashes is saved to tests/fuzz/regressions/<target>/, where
# fuzz_regression_tests replays it in every ordinary test run from then on.
#
# Needs Debian's clang and libclang-rt-14-dev (libFuzzer).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(url event_line)

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKESTRUM_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

declare -A max_len=([url]=4096 [event_line]=16384)

# The conformance inputs as seeds, written into the build folder only.
conformance="$root/tests/url/data/urltestdata.json"
extra_seeds_url=()
if [ -f "$conformance" ] && command -v python3 >/dev/null; then
  seeds="$build/conformance-seeds/url"
  rm -rf "$seeds" && mkdir -p "$seeds"
  python3 - "$conformance" "$seeds" <<'PY'
import json, os, sys
cases = [case for case in json.load(open(sys.argv[1], encoding="utf-8")) if isinstance(case, dict)]
for number, case in enumerate(cases):
    inputs = [case["input"]] + ([case["base"] + "\n" + case["input"]] if case.get("base") else [])
    for variant, text in enumerate(inputs):
        with open(os.path.join(sys.argv[2], "%04d-%d" % (number, variant)), "wb") as seed:
            seed.write(text.encode("utf-8", "surrogatepass"))
PY
  extra_seeds_url=("$seeds")
fi
failed=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  reproducers="$root/tests/fuzz/regressions/$target"
  mkdir -p "$work" "$reproducers"
  log="$build/fuzz-$target.log"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  extra=()
  [ "$target" != url ] || extra=("${extra_seeds_url[@]}")
  "$build/tests/fuzz/fuzz_$target" "$work" "$root/tests/fuzz/corpus/$target" "${extra[@]}" \
    -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
    -dict="$root/tests/fuzz/$target.dict" -artifact_prefix="$reproducers/" \
    -print_final_stats=1 >"$log" 2>&1 || status=$?
  # The last status line holds coverage ("cov:", "ft:") and the corpus size.
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target found a problem (exit $status); reproducer in $reproducers, log in $log" >&2
    grep -E 'property broken|ERROR: |SUMMARY' -A 2 "$log" | head -n 20 >&2 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: problems found by: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: no problem found"
