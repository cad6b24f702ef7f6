#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it (.clang-format).
#   bash scripts/check-format.sh [JOBS]
# The files are git's (tracked, and new ones not ignored); a copy of the tree without git (an
# unpacked archive) checks every C++ file under the source folders instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format-14 is not installed: run scripts/install-deps.sh" >&2
  exit 1
fi

cd "$here"
pattern='\.(cpp|hpp|cc|h|c)$'
if [ -e .git ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A tracked file deleted in the working tree is not there to check.
  list() {
    git ls-files -z --cached --others --exclude-standard | grep -zE "$pattern" |
      while IFS= read -r -d '' f; do if [ -f "$f" ]; then printf '%s\0' "$f"; fi; done
  }
else
  list() { find src tests bench fuzz tools -type f -print0 | grep -zE "$pattern"; }
fi
# -Werror turns every "code should be clang-formatted" note into a failure; each file that
# differs is named with the first lines that do.
list | xargs -0 -r -n 16 -P "$jobs" "$format" --dry-run -Werror --ferror-limit=5
