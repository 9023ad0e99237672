#!/usr/bin/env bash
# Builds the Debian package in build-package/ and prints its path on the
# last line. The program is built as Debian builds its packages, with the
# flags of dpkg-buildflags and all of its hardening (stack protector,
# checked C library calls, relocations read-only and bound at start), and
# optimised as a whole at link time; only what the package holds is built
# (no tests). Installs what building and packing need when it is missing.
# Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build package
build="build-package"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# CMake has no place for the preprocessor's flags: they go with the compilers'.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_BUILD_TESTS=OFF \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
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
