#!/usr/bin/env bash
# Configures and builds into build/. Extra arguments go to the configure step;
# KESTRUM_BUILD_TARGET names the one target to build (default: everything).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)" ${KESTRUM_BUILD_TARGET:+--target "$KESTRUM_BUILD_TARGET"}
