#!/usr/bin/env bash
# The 32-bit launcher's smoke (tests/e2e/smoke.py) under qemu-user, for a machine whose
# kernel runs no 32-bit programs: PROGRAM_DIR's bramblequill.exe started through the
# emulator, the 64-bit build's test programs beside it in one prefix. scripts/emulate32.sh
# registers the emulator for the run's time only.
#
#     scripts/smoke32.sh [--prepare] PROGRAM_DIR LABEL [TEST...]
#
# --prepare only makes the smoke's Wine home: its prefix is minutes of emulated work, which
# may go on beside other work. The smoke itself wants the machine to itself: under load
# the emulated launcher was seen to stop inside a drop (DoDragDrop never returned, or
# failed with RPC_S_CALL_FAILED) in 3 of 5 runs, on a quiet machine in 1 of 13.
#
# Adds a line to build/smoke32.txt saying what became of it, for the test command's last line.
# Where this machine lacks what the emulation needs (not root, no binfmt_misc, no qemu) the
# smoke cannot run; that fails, since the product then never started, unless
# BQ_ALLOW_NO_SMOKE32=1 says a run without it is wanted (nothing in the project sets it).
# The whole smoke runs under a hard bound (BQ_SMOKE32_MINUTES, 45): an emulated launcher
# that hangs fails in minutes, not hours. Exit status: the smoke's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prepare=0
if [ "${1:-}" = --prepare ]; then prepare=1; shift; fi
program_dir=$1 label=$2
shift 2
mkdir -p build
summary=$root/build/smoke32.txt
[ $# -gt 0 ] || set -- tests/e2e/smoke.py

# Asked first, with a command that starts nothing, so that its reason can be read.
status=0
why=$(bash scripts/emulate32.sh true 2>&1 >/dev/null) || status=$?
if [ "$status" -eq 77 ]; then
  if [ "${BQ_ALLOW_NO_SMOKE32:-}" = 1 ]; then
    echo "$label: no smoke (${why#emulate32: }), as BQ_ALLOW_NO_SMOKE32=1 allows" | tee -a "$summary"
    exit 0
  fi
  echo "$label: smoke under emulation FAILED: it cannot run here (${why#emulate32: });" \
    "BQ_ALLOW_NO_SMOKE32=1 accepts a run without it" | tee -a "$summary"
  exit 1
elif [ "$status" -ne 0 ]; then
  echo "$why" >&2
  exit "$status"
fi

# The driver and the other test programs, and the 64-bit launcher whose popup the
# emulated one's is compared with.
cmake --preset windows64 >/dev/null
cmake --build build/windows64 -j2 --target bramblequill e2e_tools

started=$(date +%s)
minutes=${BQ_SMOKE32_MINUTES:-45}
# A Wine home of its own (prefix, server, display), so that the smoke can run while the
# suite's files hold the others.
home=$root/build/e2e/emulated
# TERM first: emulate32.sh then takes its registration away and ends the smoke.
if [ "$prepare" -eq 1 ]; then
  # The session made and closed: its prefix stays for the smoke's own session to take.
  set -- -c 'import sys; sys.path.insert(0, "tests/e2e"); import harness; harness.WineSession.shared()'
  what="the smoke's Wine home under emulation"
else
  set -- tests/e2e/run_tests.py "$@"
  what="smoke under emulation"
fi
rm -f "$home/smoke-again.txt"
BQ_E2E_HOME=$home BQ_WINDOWS_BUILD_DIR=$root/build/windows64 BQ_E2E_PROGRAM_DIR=$program_dir PYTHONDONTWRITEBYTECODE=1 \
  timeout --kill-after=60 "$((minutes * 60))" bash scripts/emulate32.sh python3 "$@" || status=$?
took=$(( $(date +%s) - started ))
# Tests run again after the emulated launcher stopped inside a drop (tests/e2e/smoke.py).
again=""
[ ! -s "$home/smoke-again.txt" ] || again="; $(paste -sd ';' "$home/smoke-again.txt" | sed 's/;/; /g')"
if [ "$prepare" -eq 1 ] && [ "$status" -eq 0 ]; then
  echo "$label: $what made in $took s"
elif [ "$status" -eq 0 ]; then
  echo "$label: smoke under emulation passed ($took s$again)" | tee -a "$summary"
elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "$label: $what FAILED: not done within $minutes minutes" | tee -a "$summary"
  # What the killed smoke left running in the prefix.
  WINEPREFIX=$home/wineprefix64-wow wineserver -k 2>/dev/null || true
else
  echo "$label: $what FAILED after $took s$again" | tee -a "$summary"
fi
exit "$status"
