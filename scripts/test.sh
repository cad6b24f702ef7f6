#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every suite through CTest
# (GoogleTest, the Python suites, Vitest and the Playwright suite in Chromium).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build=${PELMOX_BUILD_DIR:-$here/build}
jobs=$(nproc)
cd "$build"
exec ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
