# Sourced by the scripts: puts the project's own Node.js (installed by install-deps.sh into
# .tools/node when the system's is older than the front end's tools need) first on PATH.
# The front end's lock file needs Node ^20.19, ^22.13 or 24 and later (Vite 8, ESLint 10, jsdom 27).
pelmox_node_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node"
if [ -x "$pelmox_node_dir/bin/node" ]; then
  case ":$PATH:" in
    *":$pelmox_node_dir/bin:"*) ;;
    *) export PATH="$pelmox_node_dir/bin:$PATH" ;;
  esac
fi

# Whether the `node` given (default: the one on PATH) is one the front end's tools accept.
pelmox_node_fits() {
  local version major minor
  version=$("${1:-node}" --version 2>/dev/null) || return 1
  version=${version#v}
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  case "$major$minor" in *[!0-9]*|'') return 1 ;; esac
  if [ "$major" -eq 20 ]; then [ "$minor" -ge 19 ]; return; fi
  if [ "$major" -eq 22 ]; then [ "$minor" -ge 13 ]; return; fi
  [ "$major" -ge 24 ]
}
