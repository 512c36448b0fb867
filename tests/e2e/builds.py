#!/usr/bin/env python3
"""Which Windows builds this machine can run under Wine, and which the end-to-end tests run.

The 32-bit build (build/windows, PE32) is the product; the 64-bit build (build/windows64,
PE32+) is the same program for 64-bit Windows. Debian's `wine` starts its 32-bit loader
first, whatever the program, so on a kernel without IA-32 emulation no Wine command works
through it; the 64-bit loader still runs 64-bit programs there. BQ_WINE_BUILDS=32|64|both
overrides the choice, so the case without 32-bit programs can be reproduced anywhere.

    python3 tests/e2e/builds.py           # a sentence for people
    python3 tests/e2e/builds.py --list    # "32;64", "64" ...: the builds to run (for CMake)
"""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

BUILDS = ("32", "64")
NO_32_BIT = "this machine cannot execute 32-bit programs"


def can_run_32bit() -> bool:
    """True when the kernel runs 32-bit x86 programs at all (its IA-32 emulation is on)."""
    loader = Path("/lib/ld-linux.so.2")
    if not loader.exists():
        return False
    try:
        return subprocess.run([str(loader), "--version"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except OSError:  # "Exec format error"
        return False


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
    parts = [f"{b}-bit build runs under Wine" for b in run]
    parts += [f"{b}-bit build not run: {why}" for b, why in skipped.items()]
    return "; ".join(parts) + "."


def main(argv: list[str]) -> int:
    run, skipped = plan()
    if "--list" in argv:
        print(";".join(run))
    else:
        print(sentence(run, skipped))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
