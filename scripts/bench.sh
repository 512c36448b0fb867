#!/usr/bin/env bash
# Measures the figures in BENCHMARKS.md: the portable core natively (Google Benchmark)
# and the whole program under Wine, each against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j2
cmake --preset native -DBQ_WINDOWS_BUILD_DIR="$PWD/build/windows" >/dev/null
cmake --build build/native -j2
build/native/bq_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
BQ_WINDOWS_BUILD_DIR="$PWD/build/windows" python3 bench/wine_figures.py "$@"
