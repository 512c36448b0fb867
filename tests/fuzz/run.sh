#!/usr/bin/env bash
# Runs one fuzz target for a while: run.sh BINARY SECONDS SEED_DIR WORK_DIR [more libFuzzer flags]
# New inputs and any crashing input land in WORK_DIR; the seeds are only read.
set -euo pipefail
binary=$1 seconds=$2 seeds=$3 work=$4
shift 4
mkdir -p "$work/corpus" "$work/artifacts"
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds"
