#!/usr/bin/env bash
# Configures and builds everything into ./build (or $PELMOX_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/node-env.sh"
build=${PELMOX_BUILD_DIR:-$here/build}
# PELMOX_BUILD_TESTS=OFF builds the product alone, without GoogleTest.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELMOX_BUILD_TESTS="${PELMOX_BUILD_TESTS:-ON}" >/dev/null
cmake --build "$build" "$@"
