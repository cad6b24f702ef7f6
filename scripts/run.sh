#!/usr/bin/env bash
# Builds the Studio and runs it against the fixture scanner project (or $TESSIVORK_ROOT).
# Without a display it starts Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/node-env.sh"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" --target pelmox-studio
build=${PELMOX_BUILD_DIR:-$here/build}
export TESSIVORK_ROOT=${TESSIVORK_ROOT:-$here/tests/fixtures/scanner_project}
cmd=(dbus-run-session -- "$build/src/pelmox-studio" "$@")
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: running under Xvfb."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}"
fi
exec "${cmd[@]}"
