#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top of the tree) over every translation unit of the
# product, as the build compiles it, and fails on any finding.
#   bash scripts/check-tidy.sh BUILD_DIR [JOBS [FILE...]]
# BUILD_DIR is a configured and built tree (its compile_commands.json and generated headers).
# Naming FILEs (paths under src/) checks only those translation units, for a quick look at a change.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-tidy.sh BUILD_DIR [JOBS [FILE...]]}" && pwd)
jobs=${2:-2}
jobs=$((jobs < $(nproc) ? jobs : $(nproc)))
shift $(($# < 2 ? $# : 2))
tidy=$(command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy-14 is not installed: run scripts/install-deps.sh" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure the build first" >&2
  exit 1
fi

# The product's own sources only: tests, benchmarks, tools and generated files are left out.
units=$(python3 - "$build/compile_commands.json" "$here" "$@" <<'PY'
import json, os, sys
entries, root, only = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3:]
wanted = {os.path.join(root, f) for f in only}
files = {e["file"] for e in entries if e["file"].startswith(root + "/src/")}
if wanted - files:
    sys.exit("not a translation unit of the product: " + " ".join(sorted(wanted - files)))
print("\n".join(sorted(f for f in files if not wanted or f in wanted)))
PY
)
if [ -z "$units" ]; then
  echo "no translation unit under $here/src/ in $build/compile_commands.json" >&2
  exit 1
fi

# Headers are reported only when they are ours: anchored on this tree, so a build folder's
# generated headers and the system's stay out whatever their paths contain.
tree=$(printf '%s' "$here" | sed 's/[][\\.^$*+?(){}|]/\\&/g')
header_filter="^$tree/(src|tests/support)/"
# clang-tidy parses with clang, whose coroutines standalone Asio only looks for under g++.
# Its count of the (filtered out) warnings in system headers is dropped; findings stay.
printf '%s\n' "$units" |
  xargs -r -n 1 -P "$jobs" "$tidy" -p "$build" --quiet --header-filter="$header_filter" \
    --extra-arg=-DASIO_HAS_CO_AWAIT=1 --extra-arg=-DASIO_HAS_STD_COROUTINE=1 2>&1 |
  { grep -vE '^[0-9]+ warnings? generated\.$' || true; }
