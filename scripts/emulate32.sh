#!/usr/bin/env bash
# Runs COMMAND with 32-bit x86 Linux programs run by qemu-user, for a machine whose kernel
# runs none itself: the 32-bit Wine loader, and so the 32-bit bramblequill.exe, then start.
#
#     scripts/emulate32.sh COMMAND [ARGS...]
#
# The emulator is registered with binfmt_misc under a name of our own, only for the
# command's time, and taken away again on every way out (a trap). Where the kernel gives
# a user namespace a binfmt_misc of its own (Linux 6.7 and later), the registration lives
# there: only COMMAND and its children see it, and it ends with them even when the run is
# killed. Elsewhere, as root, it is machine-wide while it stands: every i386 program on the
# machine then goes through qemu, so its name carries this shell's pid, and one that a
# killed run left behind (its pid is gone) is taken away first.
#
# Exit status: the command's; 77, with the reason on stderr, when this machine lacks what
# the emulation needs (not root, no binfmt_misc, no qemu-i386-static); nothing was run
# then. Anything else that stops it (binfmt_misc refusing the registration, a 32-bit
# loader that does not start even under qemu) is a fault and exits with 1: a skip must
# never hide a machine that was set up wrong.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386-static
prefix=bramblequill-i386-
name=$prefix$$
# The exit status of the namespace's part when it could not register: try machine-wide.
no_namespace=78

cannot() { echo "emulate32: $*" >&2; exit 77; }
broken() { echo "emulate32: $*" >&2; exit 1; }

inside=false
mounted=false
if [ "${1:-}" = --in-namespace ]; then inside=true; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
[ -x "$qemu" ] || cannot "$qemu is not installed (scripts/install-deps.sh installs qemu-user-static)"

if $inside; then
  # A binfmt_misc of this user namespace's own, mounted in its own mount namespace.
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || exit $no_namespace
elif unshare --user --map-root-user --mount true 2>/dev/null; then
  status=0
  unshare --user --map-root-user --mount --propagation private bash "$0" --in-namespace "$@" || status=$?
  [ "$status" -eq $no_namespace ] || exit "$status"
fi

if ! $inside; then
  [ "$(id -u)" -eq 0 ] || cannot "binfmt_misc needs root here (no user namespace of its own)"
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || cannot "binfmt_misc cannot be mounted"
    mounted=true
  fi
  # Registrations of earlier runs whose shell is gone.
  for entry in "$binfmt/$prefix"*; do
    [ -e "$entry" ] || continue
    pid=${entry##*-}
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "emulate32: removing ${entry##*/}, left by a run that was killed" >&2
      echo -1 >"$entry" || true
    fi
  done
fi

child=
unregister() {
  [ -z "$child" ] || kill "$child" 2>/dev/null || true
  [ ! -e "$binfmt/$name" ] || echo -1 >"$binfmt/$name"
  # A file system this run mounted goes again, unless someone registered something since.
  if $mounted && [ "$(ls "$binfmt" | wc -l)" -le 2 ]; then umount "$binfmt" 2>/dev/null || true; fi
}
trap unregister EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# ELF, 32-bit, little-endian, an executable or shared object (the loader is one) for i386.
# The kernel reads the \x escapes itself. F: the kernel opens qemu now, so it works in
# every mount namespace and chroot.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
if ! printf '%s' ":$name:M::$magic:$mask:$qemu:F" >"$binfmt/register" 2>/dev/null; then
  $inside && exit $no_namespace
  broken "binfmt_misc refused the registration"
fi
/lib/ld-linux.so.2 --version >/dev/null 2>&1 ||
  broken "the 32-bit loader /lib/ld-linux.so.2 does not start even under $qemu (libc6:i386 missing?)"

# In the background and waited for: a signal then ends the wait at once, and the trap
# takes the registration away without waiting for the command.
"$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
