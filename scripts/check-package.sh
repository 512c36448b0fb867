#!/usr/bin/env bash
# The release's check: makes it twice, here and from a copy of the sources in another
# folder (other source and build paths, other times), and requires the same bytes; checks
# what the zips hold; then unpacks each zip as a Japanese Windows would and runs the
# unpacked programs under Wine, for every build this machine can run, and the 32-bit
# launcher under emulation where the kernel runs no 32-bit programs.
#
#     scripts/check-package.sh [--copy-only | --copy-made]
#
# --copy-only makes only the copy's release (the test command does that aside, while the
# end-to-end tests run); --copy-made then does the rest with the copy's release already made.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-all}
case $mode in
  all|--copy-only|--copy-made) ;;
  *) echo "usage: $0 [--copy-only | --copy-made]" >&2; exit 2 ;;
esac
copy=$root/build/repro

# Both runs stamp the entries with the same time: this commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

if [ "$mode" != --copy-made ]; then
  echo "== The release from a copy of the sources in another folder"
  rm -rf "$copy"
  mkdir -p "$copy/source"
  # What the tree holds now, committed or not (never build/ or dist/).
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$copy/source"
  # Built from nothing there, so the same bytes twice below still means two builds that agree.
  BQ_DIST_DIR=$copy/dist bash "$copy/source/scripts/package.sh"
  [ "$mode" != --copy-only ] || exit 0
fi
[ -d "$copy/dist" ] || { echo "check-package.sh: no release made from a copy in $copy/dist" >&2; exit 1; }

echo "== The release from the trees the tests built"
# The checks below read dist/ of this tree, whatever BQ_DIST_DIR the caller has set.
BQ_PACKAGE_FROM_BUILDS=1 BQ_DIST_DIR=$root/dist bash scripts/package.sh

echo "== What the zips hold, and the same bytes twice"
BQ_DIST_DIR=$root/dist BQ_REPRO_DIST_DIR=$copy/dist PYTHONDONTWRITEBYTECODE=1 \
  python3 tests/e2e/run_tests.py tests/package/test_release_zips.py

# Unpacks the zip of ARCH as Explorer's "Extract All" does, into a folder named after the
# zip: build/unpacked/bramblequill800-win64, say. Sets $unpacked to that folder.
unpack() {
  local arch=$1 zip
  # By the name the packer gives it: zips of an older version may still lie in dist/.
  zip=dist/$(python3 -c 'import sys; sys.path.insert(0, "scripts"); import package
print(package.zip_name(package.version(), sys.argv[1]))' "$arch")
  unpacked=$root/build/unpacked/$(basename "$zip" .zip)
  rm -rf "$unpacked"
  # Names without the UTF-8 flag read in the code page, as Explorer does on Japanese Windows.
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], metadata_encoding="cp932").extractall(sys.argv[2])' \
    "$zip" "$unpacked"
}

echo "== The unpacked release under Wine: $(python3 tests/e2e/builds.py)"
for bits in $(python3 tests/e2e/builds.py --list | tr ';' ' '); do
  if [ "$bits" = 32 ]; then arch=win32 build=build/windows preset=windows
  else arch=win64 build=build/windows64 preset=windows64; fi
  unpack "$arch"
  # The harness's own programs (bqdrive and the rest) come from the build of the same kind.
  cmake --preset "$preset" >/dev/null
  cmake --build "$build" -j2 --target e2e_tools
  BQ_E2E_PROGRAM_DIR=$unpacked BQ_WINDOWS_BUILD_DIR=$root/$build PYTHONDONTWRITEBYTECODE=1 \
    python3 tests/e2e/run_tests.py tests/e2e/test_release.py
done

emulate=0
python3 tests/e2e/builds.py --emulate || emulate=$?
if [ "$emulate" -eq 11 ]; then
  # BQ_WINE_BUILDS left the 32-bit build out: its release would never start.
  summary=$root/build/smoke32.txt
  if [ "${BQ_ALLOW_NO_SMOKE32:-}" = 1 ]; then
    echo "32-bit release: no smoke (BQ_WINE_BUILDS=${BQ_WINE_BUILDS:-}), as BQ_ALLOW_NO_SMOKE32=1 allows" | tee -a "$summary"
    exit 0
  fi
  echo "32-bit release: not started (BQ_WINE_BUILDS=${BQ_WINE_BUILDS:-}): FAILED;" \
    "BQ_ALLOW_NO_SMOKE32=1 accepts a run without it" | tee -a "$summary" >&2
  exit 1
fi
[ "$emulate" -eq 0 ] || [ "$emulate" -eq 10 ] || { echo "check-package.sh: builds.py --emulate failed" >&2; exit 1; }
if [ "$emulate" -eq 0 ]; then
  unpack win32
  summary=$root/build/smoke32.txt
  if cmp -s "$unpacked/bramblequill.exe" "$root/build/windows/bramblequill.exe" &&
     grep -qx "32-bit build: smoke under emulation passed ([0-9]* s)" "$summary" 2>/dev/null; then
    # The very bytes this run's smoke started already; what the zip adds beside them is
    # checked above (test_release_zips.py), and the 64-bit release ran from its folder.
    echo "32-bit release: bramblequill.exe byte for byte the smoked 32-bit build's, not smoked again" |
      tee -a "$summary"
  else
    # One start of the unpacked launcher under emulation, as on NT (the build's smoke has
    # already been through the rest).
    echo "== The unpacked 32-bit release under emulation"
    bash scripts/smoke32.sh "$unpacked" "32-bit release" tests.e2e.smoke.Smoke.test_as_nt
  fi
fi
