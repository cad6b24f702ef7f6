#!/usr/bin/env bash
# Installs what building, running and testing the Studio need on Debian 12, skipping what is
# already there so a second run is fast. Safe to run as root; uses sudo otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# clang-format and clang-tidy are pinned to 14: another version formats and lints differently.
# The layer check reads the preprocessor's record through libclang 14's Python module.
packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  clang-format-14 clang-tidy-14 python3-clang-14
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev libxtst-dev
  libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev libssl-dev libasio-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth dbus dbus-x11 xdotool libgl1-mesa-dri libegl-mesa0
  webp imagemagick openssl
  python3 python3-venv python3-dotenv python3-dbus python3-gi
  nodejs npm chromium
  fonts-dejavu-core fonts-jetbrains-mono
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  # A package counts as present when dpkg knows it installed; `node`/`npm` may come from
  # elsewhere on a developer machine, so those are judged by their commands instead.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node.js for the front end's tools. Debian 12's own (18) is too old for them: when the one
# found does not fit, the project takes Node's Linux build from the npm registry (the package
# node-linux-<arch>) into .tools/node, which the scripts then put first on PATH.
node_version=20.20.2
source "$here/scripts/node-env.sh"
if ! pelmox_node_fits; then
  case "$(uname -m)" in
    x86_64) node_arch=x64 ;;
    aarch64) node_arch=arm64 ;;
    *) node_arch= ;;
  esac
  if [ -z "$node_arch" ] || ! command -v npm >/dev/null 2>&1; then
    echo "The front end needs Node.js 20.19 or later in 20.x, 22.13 or later in 22.x, or 24 and later;" \
      "found: $(node --version 2>/dev/null || echo none). Install one and run this again." >&2
    exit 1
  fi
  echo "Node.js $(node --version 2>/dev/null || echo '(none)') is too old for the front end: installing $node_version into .tools/node"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  (cd "$scratch" && npm pack --silent "node-linux-$node_arch@$node_version" >/dev/null)
  mkdir -p "$scratch/node"
  tar -xzf "$scratch"/node-linux-*.tgz -C "$scratch/node" --strip-components=1
  chmod +x "$scratch/node/bin/node"
  rm -rf "$pelmox_node_dir"
  mkdir -p "$(dirname "$pelmox_node_dir")"
  mv "$scratch/node" "$pelmox_node_dir"
  source "$here/scripts/node-env.sh"
  if ! pelmox_node_fits; then
    echo "The Node.js installed into .tools/node does not run here; install Node.js 20.19 or later." >&2
    exit 1
  fi
fi

# Front-end packages, from the committed lock file. Re-run only when the lock file changed.
if [ -f "$here/frontend/package-lock.json" ]; then
  stamp="$here/frontend/node_modules/.pelmox-lock.sha256"
  want=$(sha256sum "$here/frontend/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    (cd "$here/frontend" && npm ci --no-audit --no-fund)
    echo "$want" > "$stamp"
  fi
fi

# The fixture scanner project's virtual environment (Debian's Python with python-dotenv).
if [ -x "$here/tests/fixtures/make_venv.sh" ]; then
  "$here/tests/fixtures/make_venv.sh"
fi
