#!/usr/bin/env bash
# Runs the launcher: installs what it needs, builds bramblequill.exe and starts it under
# Wine (Japanese locale, a Wine virtual desktop). Without a display: Xvfb and screenshots.
# It runs the 32-bit build (the product) where this machine can execute 32-bit programs,
# and the 64-bit build otherwise (BQ_WINE_BUILDS=64 asks for it anywhere).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
builds=$(python3 tests/e2e/builds.py --list)
case ";$builds;" in
  *";32;"*) preset=windows bits=32 ;;
  *";64;"*) preset=windows64 bits=64 ;;
  *) echo "No Windows build can run here: $(python3 tests/e2e/builds.py)" >&2; exit 1 ;;
esac
echo "== $(python3 tests/e2e/builds.py)"
echo "== Running the ${bits}-bit build (build/$preset)"
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" -j2
BQ_WINDOWS_BUILD_DIR="$PWD/build/$preset" exec python3 scripts/run_launcher.py
