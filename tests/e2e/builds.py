#!/usr/bin/env python3
"""Which Windows builds this machine can run under Wine, and which the end-to-end tests run.

The 32-bit build (build/windows, PE32) is the product; the 64-bit build (build/windows64,
PE32+) is the same program for 64-bit Windows. Debian's `wine` starts its 32-bit loader
first, whatever the program, so on a kernel without IA-32 emulation no Wine command works
through it; the 64-bit loader still runs 64-bit programs there. BQ_WINE_BUILDS=32|64|both
overrides the choice. BQ_AS_IF_NO_32BIT=1 makes this machine answer as one whose kernel
runs no 32-bit programs, so that the whole test command of such a machine (the 64-bit suite,
the 32-bit smoke under qemu-user, whose registration with binfmt_misc then comes before the
kernel's own loader) can be run on one that does.
Where the kernel runs no 32-bit programs, the 32-bit build gets a smoke under qemu-user
instead of the suite (scripts/smoke32.sh): such a machine never runs the suite on it.

    python3 tests/e2e/builds.py             # a sentence for people
    python3 tests/e2e/builds.py --list      # "32;64", "64" ...: the builds to run (for CMake)
    python3 tests/e2e/builds.py --emulate   # exit status 0 when the 32-bit build is wanted
                                            # and only an emulator can run it here; 11
                                            # (UNTESTED) when BQ_WINE_BUILDS leaves its suite
                                            # out, so that nothing would run it
    python3 tests/e2e/builds.py --native32  # exit status 0 when the kernel runs 32-bit programs

The callers fail a run that leaves the 32-bit build UNTESTED unless BQ_ALLOW_NO_SMOKE32=1,
and then say "no smoke" in their last line. A question answered "no" exits with 10 (NO); any other status but 0 is an error (a broken
machine, a bad BQ_WINE_BUILDS), which a caller must not take for "no": "no" leaves a part
out on purpose, an error must fail the run. The kernel is asked directly, not through the
32-bit loader, so a missing libc6:i386 on a kernel that runs 32-bit programs is an error
and not a machine "that cannot execute 32-bit programs".
"""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

BUILDS = ("32", "64")
NO_32_BIT = "this machine cannot execute 32-bit programs"
# The exit status of a question answered "no"; 1 and 2 stay Python's own for errors.
NO = 10
# --emulate: the 32-bit build gets neither the suite (BQ_WINE_BUILDS leaves it out) nor a smoke.
UNTESTED = 11
LOADER = Path("/lib/ld-linux.so.2")

# x86-64 code: `mov eax, 20; int 0x80; ret`: getpid through the kernel's 32-bit system call
# entry, which a kernel without IA-32 emulation does not have (the process gets SIGSEGV).
_INT80_GETPID = bytes([0xB8, 20, 0, 0, 0, 0xCD, 0x80, 0xC3])
_PROBE = f"""
import ctypes, mmap, os, sys
page = mmap.mmap(-1, mmap.PAGESIZE, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
page.write({_INT80_GETPID!r})
call = ctypes.CFUNCTYPE(ctypes.c_int)(ctypes.addressof(ctypes.c_char.from_buffer(page)))
sys.exit(0 if call() == os.getpid() else 1)
"""


def loader_starts() -> bool:
    """True when the 32-bit loader starts: natively, or through an emulator that
    binfmt_misc has registered for i386 programs."""
    if not LOADER.exists():
        return False
    try:
        return subprocess.run([str(LOADER), "--version"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except OSError:  # "Exec format error"
        return False


def kernel_runs_32bit() -> bool:
    """True when the kernel runs 32-bit x86 programs itself (its IA-32 emulation is on).
    Asked through the kernel's 32-bit system call entry from this 64-bit process, so
    neither a missing 32-bit loader nor an emulator registered with binfmt_misc changes
    the answer. BQ_AS_IF_NO_32BIT=1: False, whatever the kernel can."""
    if os.environ.get("BQ_AS_IF_NO_32BIT") == "1":
        return False
    return subprocess.run([sys.executable, "-c", _PROBE], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode == 0


class BrokenMachine(Exception):
    """The machine could run a build but something it needs is missing."""


def can_run_32bit() -> bool:
    """True when 32-bit programs run here natively. A kernel that runs them while the
    32-bit loader does not start is a broken install, not a "no"."""
    if not kernel_runs_32bit():
        return False
    if not loader_starts():
        raise BrokenMachine(f"the kernel runs 32-bit programs but {LOADER} does not start "
                            "(libc6:i386 missing? scripts/install-deps.sh installs it)")
    return True


def plan() -> tuple[list[str], dict[str, str]]:
    """The builds to run and, for each build left out, why."""
    wanted = os.environ.get("BQ_WINE_BUILDS", "").strip().lower()
    if wanted in ("", "auto", "both"):
        wanted_builds = list(BUILDS)
    elif wanted in BUILDS:
        wanted_builds = [wanted]
    else:
        raise SystemExit(f"BQ_WINE_BUILDS={wanted!r}: say 32, 64 or both")
    run, skipped = [], {}
    for build in BUILDS:
        if build not in wanted_builds:
            skipped[build] = f"BQ_WINE_BUILDS={wanted}"
        elif build == "32" and not can_run_32bit():
            skipped[build] = NO_32_BIT
        else:
            run.append(build)
    return run, skipped


def sentence(run: list[str], skipped: dict[str, str]) -> str:
    parts = [f"{b}-bit build: whole suite under Wine" for b in run]
    parts += [f"{b}-bit build: no suite ({why})" for b, why in skipped.items()]
    return "; ".join(parts) + "."


def main(argv: list[str]) -> int:
    if "--native32" in argv:
        return 0 if kernel_runs_32bit() else NO
    try:
        run, skipped = plan()
    except BrokenMachine as e:
        print(f"builds.py: {e}", file=sys.stderr)
        return 1
    if "--emulate" in argv:
        why = skipped.get("32")
        if why is None:
            return NO
        return 0 if why == NO_32_BIT else UNTESTED
    if "--list" in argv:
        print(";".join(run))
    else:
        print(sentence(run, skipped))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
