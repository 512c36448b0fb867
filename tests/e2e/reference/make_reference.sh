#!/usr/bin/env bash
# Writes the pictures of this folder from the build of the commit that SOURCE names (its
# first word): that commit is built for 64-bit Windows in a temporary worktree, and the
# end-to-end tests that compare with these pictures run its bramblequill.exe and bqctl.exe
# (BQ_E2E_PROGRAM_DIR) with BQ_E2E_WRITE_REFERENCE set, so that they write the pictures
# instead of comparing. The tests' programs and driver come from this tree's 64-bit build
# (build/windows64, built first). Those tests then fail by design ("written, not
# compared"); this script fails unless every picture was written. It ends by saying, for
# each picture, whether its pixels and its bytes are the ones committed.
#
#   tests/e2e/reference/make_reference.sh            # needs wine64, Xvfb, ImageMagick
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
commit=$(head -n1 "$here/SOURCE" | awk '{print $1}')
pictures=(menu-96dpi menu-96dpi-chosen settings-96dpi)
tools=${BQ_WINDOWS_BUILD_DIR:-$root/build/windows64}

[ -x "$tools/tools/bqdrive.exe" ] || [ -f "$tools/tools/bqdrive.exe" ] || {
  echo "make_reference.sh: $tools/tools/bqdrive.exe is missing: build this tree first" \
       "(cmake --preset windows64 && cmake --build build/windows64)" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/bq-reference.XXXXXX")
cleanup() {
  git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== building $commit in $work/tree"
git -C "$root" worktree add --detach "$work/tree" "$commit" >/dev/null
(cd "$work/tree" && cmake --preset windows64 >/dev/null && cmake --build build/windows64 -j2 \
   --target bramblequill bqctl >/dev/null)
mkdir "$work/programs"
for exe in bramblequill.exe bqctl.exe; do
  found=$(find "$work/tree/build/windows64" -name "$exe" -not -path "*/CMakeFiles/*" | head -n1)
  [ -n "$found" ] || { echo "make_reference.sh: $exe was not built" >&2; exit 1; }
  cp "$found" "$work/programs/"
done

mkdir "$work/committed"
for name in "${pictures[@]}"; do
  cp "$here/$name.png" "$work/committed/" 2>/dev/null || true
  rm -f "$here/$name.png"
done

echo "== writing the pictures with the tests that compare with them"
(cd "$root/tests/e2e" && BQ_E2E_PROGRAM_DIR="$work/programs" BQ_WINDOWS_BUILD_DIR="$tools" \
   BQ_E2E_WRITE_REFERENCE=1 BQ_E2E_DPIS=96 \
   python3 -m unittest test_menu_names test_dpi.DisplayScaleTest) > "$work/tests.log" 2>&1 || true

status=0
for name in "${pictures[@]}"; do
  new=$here/$name.png old=$work/committed/$name.png
  if [ ! -f "$new" ]; then
    echo "$name.png: not written"
    status=1
    [ -f "$old" ] && cp "$old" "$new"
    continue
  fi
  if [ ! -f "$old" ]; then
    echo "$name.png: written (none was committed)"
  elif cmp -s "$new" "$old"; then
    echo "$name.png: written, the same bytes as committed"
  elif [ "$(convert "$new" -depth 8 rgb:- | sha256sum)" = "$(convert "$old" -depth 8 rgb:- | sha256sum)" ] &&
       [ "$(identify -format '%w %h' "$new")" = "$(identify -format '%w %h' "$old")" ]; then
    echo "$name.png: written, the same pixels as committed, other bytes (the file's metadata)"
  else
    echo "$name.png: written, OTHER PIXELS than committed"
  fi
done
if [ "$status" != 0 ]; then
  echo "what the tests said:" >&2
  tail -n 40 "$work/tests.log" >&2
fi
exit $status
