#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test:
#   scripts/install-deps.sh [--fuzz] [--format]
# --fuzz adds clang and its runtime (libFuzzer and the sanitizers) for the fuzz targets; fuzz/run.sh asks
# for it. --format adds clang-format, which scripts/format.sh asks for. Safe to run again: apt-get skips
# what is already there.
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  libx11-dev libxfixes-dev libxft-dev libfontconfig-dev fonts-liberation2
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libjpeg62-turbo-dev libpng-dev libsodium-dev libgtest-dev libxtst-dev libxdamage-dev
  # The private X servers of the tests, the runner and the benches; a window manager and another
  # program's window (xlogo) for the tests that need them.
  xvfb openbox x11-apps
)
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --format) packages+=(clang-format) ;;
    *) echo "usage: scripts/install-deps.sh [--fuzz] [--format]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
