#!/usr/bin/env bash
# The 32-bit launcher's smoke (tests/e2e/smoke.py) under qemu-user, for a machine whose
# kernel runs no 32-bit programs: PROGRAM_DIR's bramblequill.exe started through the
# emulator, the 64-bit build's test programs beside it in one prefix. scripts/emulate32.sh
# registers the emulator for the run's time only.
#
#     scripts/smoke32.sh PROGRAM_DIR LABEL [TEST...]
#
# Adds a line to build/smoke32.txt saying what became of it, for the test command's last line.
# Where the emulator cannot be registered (not root, no binfmt_misc) the smoke is skipped,
# and that alone fails nothing. Exit status: the smoke's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program_dir=$1 label=$2
shift 2
mkdir -p build
summary=$root/build/smoke32.txt
[ $# -gt 0 ] || set -- tests/e2e/smoke.py

# Asked first, with a command that starts nothing, so that its reason can be read.
status=0
why=$(bash scripts/emulate32.sh true 2>&1 >/dev/null) || status=$?
if [ "$status" -eq 77 ]; then
  echo "$label: smoke skipped (${why#emulate32: })" | tee -a "$summary"
  exit 0
elif [ "$status" -ne 0 ]; then
  echo "$why" >&2
  exit "$status"
fi

# The driver and the other test programs, and the 64-bit launcher whose popup the
# emulated one's is compared with.
cmake --preset windows64 >/dev/null
cmake --build build/windows64 -j2 --target bramblequill e2e_tools

started=$(date +%s)
BQ_WINDOWS_BUILD_DIR=$root/build/windows64 BQ_E2E_PROGRAM_DIR=$program_dir PYTHONDONTWRITEBYTECODE=1 \
  bash scripts/emulate32.sh python3 -m unittest -v "$@" || status=$?
took=$(( $(date +%s) - started ))
if [ "$status" -eq 0 ]; then
  echo "$label: smoke under emulation passed ($took s)" | tee -a "$summary"
else
  echo "$label: smoke under emulation FAILED after $took s" | tee -a "$summary"
fi
exit "$status"
