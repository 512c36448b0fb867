#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian machine. qemu-user-static
# runs the 32-bit launcher's smoke where the kernel runs no 32-bit programs (scripts/emulate32.sh);
# fusepy and fuse3 make the file server that stops answering in the end-to-end tests, and
# fusefat with dosfstools a USB stick's FAT file system.
# Idempotent: skips apt when every needed package is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

pkgs=(cmake g++ make ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
      g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
      wine wine32:i386 wine64
      xvfb xdotool imagemagick x11-utils
      locales fonts-ipafont-gothic fonts-wine
      qemu-user-static python3-fusepy fuse3 fusefat dosfstools
      clang libclang-rt-14-dev clang-tidy cppcheck python3 unzip)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    # The 32-bit Wine is wanted where the kernel runs 32-bit programs; where it does not,
    # the 64-bit build is tested alone and nothing else may fail for want of wine32.
    native=0
    python3 "$(dirname "$0")/../tests/e2e/builds.py" --native32 || native=$?
    [ "$native" -eq 10 ] || exit 1
    echo "install-deps: installing without wine32 (this machine cannot execute 32-bit programs)" >&2
    rest=()
    for p in "${missing[@]}"; do [ "$p" = wine32:i386 ] || rest+=("$p"); done
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${rest[@]}"
  fi
fi

# The Japanese locale gives Wine code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
