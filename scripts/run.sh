#!/usr/bin/env bash
# Runs the launcher: installs what it needs, builds bramblequill.exe and starts it under
# Wine (Japanese locale, a Wine virtual desktop). Without a display: Xvfb and screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j2
BQ_WINDOWS_BUILD_DIR="$PWD/build/windows" exec python3 scripts/run_launcher.py
