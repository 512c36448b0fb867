#!/usr/bin/env bash
# Makes the release from scratch: dist/bramblequill<version>-win32.zip and -win64.zip, the
# version without a "." (bramblequill800-win32.zip; what they hold and why the name has
# no ".": scripts/package.py), and dist/SHA256SUMS of the two.
# Each build starts from an empty folder under build/package/. Two runs on the same
# commit give the same bytes: the programs carry no time and no folder of this machine,
# and every zip entry has the time of the commit (or of SOURCE_DATE_EPOCH when it is set).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BQ_DIST_DIR:-$root/dist}

bash scripts/install-deps.sh

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "package.sh: not a git checkout; set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 2
  fi
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "package.sh: note: uncommitted changes are packaged too" >&2
  fi
fi
export SOURCE_DATE_EPOCH

# BQ_PACKAGE_FROM_BUILDS=1: take the programs from the preset's own tree (build/windows,
# build/windows64) where it is configured, brought up to date, instead of a build from an
# empty folder. scripts/check-package.sh does so for one of its two runs: the other builds
# from scratch in another folder, and the zips must be the same bytes.
builds=()
for pair in win32:windows win64:windows64; do
  arch=${pair%%:*} preset=${pair#*:}
  dir=$root/build/package/$arch
  if [ "${BQ_PACKAGE_FROM_BUILDS:-}" = 1 ] && [ -f "$root/build/$preset/CMakeCache.txt" ]; then
    dir=$root/build/$preset
    echo "== $arch build ($preset preset), the tree's own: $dir"
    cmake --preset "$preset" >/dev/null
  else
    echo "== $arch build ($preset preset) in $dir"
    rm -rf "$dir"
    cmake --preset "$preset" -B "$dir" >/dev/null
  fi
  cmake --build "$dir" -j2 --target bramblequill bqctl
  builds+=("$arch=$dir")
done

echo "== zips"
python3 scripts/package.py --out "$out" "${builds[@]}"
