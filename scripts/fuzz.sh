#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# and runs each for a while, starting from its seed corpus in fuzz/corpus/<name>/.
#   bash scripts/fuzz.sh            every target for 600 s (by hand)
#   bash scripts/fuzz.sh 5          every target for 5 s (the test command's short pass)
#   bash scripts/fuzz.sh 600 NAME   one target
# New inputs found on the way go to a scratch folder, never into the tree; a crash leaves its
# input in build-fuzz/findings/ and fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
only=${2:-}
build=${PELMOX_FUZZ_BUILD_DIR:-${PELMOX_BUILD_DIR:-$here/build}-fuzz}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPELMOX_FUZZ=ON -DPELMOX_PLACEHOLDER_FRONTEND=ON >/dev/null
cmake --build "$build" --target fuzz_targets

findings="$build/findings"
mkdir -p "$findings"
status=0
for target in "$build"/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  [ -z "$only" ] || [ "$only" = "$name" ] || continue
  scratch=$(mktemp -d)
  seeds="$here/fuzz/corpus/$name"
  echo "== $name (${seconds}s)"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$name-" "$scratch" ${seeds:+$( [ -d "$seeds" ] && echo "$seeds")} \
       2> "$build/fuzz-$name.log"; then
    echo "fuzz target $name failed; its log: $build/fuzz-$name.log" >&2
    tail -n 40 "$build/fuzz-$name.log" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$build/fuzz-$name.log" | tail -n 2 || true
  rm -rf "$scratch"
done
exit $status
