#!/usr/bin/env bash
# Static analysis of src/: clang-tidy with .clang-tidy over the files of the native build
# (portable code and headless backend; the Win32 backend needs the Windows headers),
# and cppcheck over all of src/ with .cppcheck-suppressions. Needs build/native
# configured (for compile_commands.json). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

echo "== clang-tidy"
run-clang-tidy -quiet -p build/native -j 2 "^$root/src/(?!platform/win32/)" > build/clang-tidy.log 2>&1 || {
  sed "s/\x1b\[[0-9;]*m//g" build/clang-tidy.log | grep -E "(warning|error):" | sort -u
  echo "clang-tidy found the above (full log: build/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: no findings"

echo "== cppcheck"
cppcheck -I src --language=c++ --std=c++20 --library=posix --library=windows \
  --enable=warning,performance,portability --suppressions-list=.cppcheck-suppressions \
  --error-exitcode=1 --quiet -j2 --template='{file}:{line}: {severity} {id}: {message}' src
echo "cppcheck: no findings"
