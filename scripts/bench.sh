#!/usr/bin/env bash
# Measures the figures in BENCHMARKS.md: the portable core natively (Google Benchmark)
# and the whole program under Wine on each Windows build this machine can run (the 32-bit
# product where the kernel runs 32-bit programs, the 64-bit build everywhere), each figure
# against a baseline measured in the same run. Extra arguments go to bench/wine_figures.py
# (--runs N, --no-write).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build build/native -j2 --target bq_bench
build/native/bq_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
echo "== Under Wine: $(python3 tests/e2e/builds.py)"
builds=$(python3 tests/e2e/builds.py --list)
for bits in ${builds//;/ }; do
  if [ "$bits" = 32 ]; then preset=windows; else preset=windows64; fi
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j2
  BQ_WINDOWS_BUILD_DIR="$PWD/build/$preset" python3 bench/wine_figures.py "$@"
done
