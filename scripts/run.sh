#!/usr/bin/env bash
# Installs what is needed, builds, and runs the screen saver full screen (/S).
# With no $DISPLAY it runs inside a private Xvfb and saves a screenshot to build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DORV_TESTS=OFF
if [ -n "${DISPLAY:-}" ]; then
  exec ./build/orvelanto /S
fi
exec ./build/headless-run --seconds 4 --screenshot build/screenshot.png -- ./build/orvelanto /S
