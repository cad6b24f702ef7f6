#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every suite through CTest
# (GoogleTest, the Python suites, Vitest and the Playwright suite in Chromium).
# The run time, the command table and the scanner's lifecycle also run under ThreadSanitizer
# first, in a build of their own; then each fuzz target runs briefly.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/node-env.sh"
"$here/scripts/install-deps.sh"
build=${PELMOX_BUILD_DIR:-$here/build}
jobs=$(nproc)

tsan_build="$build-tsan"
tsan_targets=(unit_runtime_runtime_test unit_framework_responder_test unit_main_command_table_test
              unit_platform_scanner_job_test unit_backend_manager_launcher_test
              unit_backend_manager_lifecycle_test unit_backend_manager_http_client_test)
tsan_suites='^(AsyncLock|AsyncMutex|Runtime[A-Za-z]*|Responder|CallingConvention|CommandTable|ScannerJob|Launcher|Locks|InstalledLayout|DevelopmentLayout|HttpClientTest)\.'
cmake -S "$here" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMOX_TSAN=ON -DPELMOX_BUILD_TESTS=ON \
  -DPELMOX_PLACEHOLDER_FRONTEND=ON >/dev/null
cmake --build "$tsan_build" --target "${tsan_targets[@]}"
(cd "$tsan_build" && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure --timeout 600 -j "$jobs" -R "$tsan_suites")

# Every parser of outside input under libFuzzer for a few seconds each (clang, sanitizers).
"$here/scripts/fuzz.sh" "${PELMOX_FUZZ_SECONDS:-5}"

PELMOX_BUILD_TESTS=ON "$here/scripts/build.sh"
cd "$build"
exec ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
