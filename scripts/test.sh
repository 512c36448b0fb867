#!/usr/bin/env bash
# Runs every test: the unit tests on the headless backend, natively, and the end-to-end
# tests that drive the real bramblequill.exe under Wine. Installs what it needs first.
# The last lines say how long each part took (the README's test section quotes them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Seconds each part took, in the order they ran, for the last lines.
times=()
total=0
mark=$(date +%s)
took() {
  local now; now=$(date +%s)
  times+=("$1 $((now - mark)) s"); total=$((total + now - mark)); mark=$now
}

bash scripts/install-deps.sh
took "install"

# The 32-bit build is the product; the 64-bit one is the same program for 64-bit Windows,
# and the one Wine can run where the kernel runs no 32-bit programs. Both are built and
# checked everywhere; the end-to-end suite runs on each build this machine runs itself,
# and where that leaves out the 32-bit build, a smoke of it runs under emulation.
wine_builds=$(python3 tests/e2e/builds.py --list)
echo "== End-to-end: $(python3 tests/e2e/builds.py)"
# What the smokes under emulation came to (scripts/smoke32.sh), for the last line.
smoke_summary=$root/build/smoke32.txt
rm -f "$smoke_summary"

echo "== Windows builds (mingw-w64 i686 and x86_64)"
cmake --preset windows >/dev/null
cmake --build build/windows -j2
cmake --preset windows64 >/dev/null
cmake --build build/windows64 -j2

echo "== Native build"
cmake --preset native -DBQ_WINDOWS_BUILD_DIR="$root/build/windows" \
  -DBQ_WINDOWS64_BUILD_DIR="$root/build/windows64" -DBQ_WINE_BUILDS="$wine_builds" >/dev/null
cmake --build build/native -j2
took "builds"

# From here on a part that fails does not stop the others: each is recorded, the run goes
# on to the end, and the exit status says whether any failed. Nothing keeps running after
# this script: every part started aside is waited for.
failed=()

# What needs only the processor runs aside, at the lowest priority, while the end-to-end
# tests mostly wait on Wine and the emulated smoke's home is made: it takes the processor
# time they leave.
# Its steps, one after another, write build/aside.log, shown when it is waited for.
aside_work() {
  local began
  began=$(date +%s); echo "== Static analysis (clang-tidy, cppcheck)"
  bash scripts/lint.sh
  echo "== lint: $(( $(date +%s) - began )) s"
  began=$(date +%s); echo "== The unit tests' build under AddressSanitizer and UBSan"
  cmake -S . -B build/asan -G Ninja -DBQ_SANITIZE=ON -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g1" >/dev/null
  cmake --build build/asan -j2 --target bq_unit_tests
  echo "== sanitizers' build: $(( $(date +%s) - began )) s"
  began=$(date +%s); echo "== The fuzz targets' build"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DBQ_FUZZ=ON -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -g1" -DBQ_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build build/fuzz -j2
  echo "== fuzz targets' build: $(( $(date +%s) - began )) s"
  began=$(date +%s); echo "== The release made from a copy of the sources"
  bash scripts/check-package.sh --copy-only
  echo "== the release from the copy: $(( $(date +%s) - began )) s"
}
fuzz_seconds=${BQ_FUZZ_SECONDS:-15}
aside_log=$root/build/aside.log
( renice -n 19 "$BASHPID" >/dev/null; aside_work ) >"$aside_log" 2>&1 &
aside_pid=$!

echo "== Unit tests and the other native tests"
ctest --test-dir build/native --output-on-failure --no-tests=error -j2 -LE e2e || failed+=("unit")
took "unit"

# 0: only an emulator runs the 32-bit build here; 10: no need; 11: BQ_WINE_BUILDS leaves
# the 32-bit build out, which nothing then runs: a failure unless BQ_ALLOW_NO_SMOKE32=1;
# anything else is a fault.
emulate=0
python3 tests/e2e/builds.py --emulate || emulate=$?
case $emulate in
  0|10) ;;
  11) if [ "${BQ_ALLOW_NO_SMOKE32:-}" = 1 ]; then
        echo "32-bit build: no smoke (BQ_WINE_BUILDS=${BQ_WINE_BUILDS:-}), as BQ_ALLOW_NO_SMOKE32=1 allows" >>"$smoke_summary"
      else
        echo "32-bit build: no suite and no smoke (BQ_WINE_BUILDS=${BQ_WINE_BUILDS:-}): FAILED;" \
          "BQ_ALLOW_NO_SMOKE32=1 accepts a run without it" | tee -a "$smoke_summary" >&2
        failed+=("smoke")
      fi
      emulate=10 ;;
  *) echo "test.sh: tests/e2e/builds.py --emulate failed (status $emulate)" >&2; failed+=("smoke"); emulate=10 ;;
esac
# Two end-to-end files at a time, each in a Wine home of its own (tests/e2e/README.md).
echo "== End-to-end tests under Wine"
ctest --test-dir build/native --output-on-failure --no-tests=error -j2 -L e2e || failed+=("e2e")
took "e2e"

# The emulated smoke's home after the suite, not beside it: both have waits of seconds, and
# the emulated wineboot needs the processor far more than a native program. Beside the work
# aside, which takes only what it leaves.
smoke_home=0
if [ "$emulate" -eq 0 ]; then
  echo "== The 32-bit build under emulation: the smoke's Wine home (several minutes)"
  nice -n -5 bash scripts/smoke32.sh --prepare "$root/build/windows" "32-bit build" || smoke_home=$?
  [ "$smoke_home" -eq 0 ] || failed+=("smoke")
  took "smoke's home"
fi

echo "== What ran aside: static analysis and the builds of the sanitizers, fuzzers and release copy"
aside=0
wait "$aside_pid" || aside=$?
cat "$aside_log"
took "aside (after the above)"

# The smoke itself with nothing else running: under load, even at the lowest priority
# beside it, the emulated launcher was seen to stop inside a drop (scripts/smoke32.sh).
if [ "$emulate" -eq 0 ] && [ "$smoke_home" -eq 0 ]; then
  echo "== The 32-bit build under emulation: smoke (tests/e2e/smoke.py, a few minutes)"
  nice -n -5 bash scripts/smoke32.sh "$root/build/windows" "32-bit build" || failed+=("smoke")
  took "smoke"
fi
if [ "$aside" -ne 0 ]; then
  failed+=("aside (see above)")
else
  echo "== Unit tests under AddressSanitizer and UBSan"
  ctest --test-dir build/asan -L unit --output-on-failure --no-tests=error -j2 || failed+=("sanitizers")
  took "sanitizers"

  echo "== Fuzzing, ${fuzz_seconds} s a target (tests/fuzz/README.md)"
  ctest --test-dir build/fuzz -L fuzz --output-on-failure --no-tests=error -j2 || failed+=("fuzz")
  took "fuzz"

  echo "== The release: made again from the built trees and compared, its zips checked, run unpacked under Wine"
  bash scripts/check-package.sh --copy-made || failed+=("release")
  took "release"
fi

smoke=""
# One line a smoke, joined with "; " (a line may hold a ";" of its own).
[ ! -f "$smoke_summary" ] || smoke=" $(awk 'NR > 1 { printf "; " } { printf "%s", $0 }' "$smoke_summary")."
echo "== Times: $(printf '%s, ' "${times[@]}")total $total s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== FAILED: $(printf '%s, ' "${failed[@]}" | sed 's/, $//')"
  exit 1
fi
echo "== Done. End-to-end: $(python3 tests/e2e/builds.py)$smoke"
