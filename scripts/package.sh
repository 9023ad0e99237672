#!/usr/bin/env bash
# Builds the Debian package into build/ and prints its path on the last line:
# configures (RelWithDebInfo), builds, and packs with CPack. Extra arguments
# go to the configure step. Needs dpkg-dev (dpkg-shlibdeps) and file.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)" >&2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd build && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log")
if [ ! -f "$deb" ]; then
  cat "$log" >&2
  echo "package.sh: cpack reported no package" >&2
  exit 1
fi
echo "$deb"
