#!/usr/bin/env bash
# Measures the figures in BENCHMARKS.md: the portable core natively (Google Benchmark)
# and the whole program under Wine, each against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The whole-process figures are measured on the 32-bit build where this machine runs it,
# else on the 64-bit one (tests/e2e/builds.py); the figures say which.
case ";$(python3 tests/e2e/builds.py --list);" in
  *";32;"*) preset=windows ;;
  *) preset=windows64 ;;
esac
echo "== $(python3 tests/e2e/builds.py) Measuring build/$preset."
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" -j2
cmake --preset native >/dev/null
cmake --build build/native -j2
build/native/bq_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
BQ_WINDOWS_BUILD_DIR="$PWD/build/$preset" python3 bench/wine_figures.py "$@"
