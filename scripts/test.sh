#!/usr/bin/env bash
# Runs every test: the unit tests on the headless backend, natively, and the end-to-end
# tests that drive the real bramblequill.exe under Wine. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

echo "== Windows build (mingw-w64 i686)"
cmake --preset windows >/dev/null
cmake --build build/windows -j2

echo "== Native build and tests"
cmake --preset native -DBQ_WINDOWS_BUILD_DIR="$root/build/windows" >/dev/null
cmake --build build/native -j2
ctest --test-dir build/native --output-on-failure -j2
