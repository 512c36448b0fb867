#!/usr/bin/env python3
"""Checks a Windows build without running it: what Windows looks at before a program can
start. Runs for every build, including one that Wine cannot run on this machine.

    python3 tests/e2e/static_check.py BUILD_DIR 32|64

For bramblequill.exe and bqctl.exe: the file kind (PE32 for the 32-bit build, PE32+ for the
64-bit one), the subsystem (GUI, console), a subsystem version the oldest target system
accepts (4.0 for the 32-bit build, which 9x requires), imports from system DLLs only, and
the version resource saying the version of src/common/Version.h (bramblequill.exe), and a
manifest that asks to run as the user who started it, never UAC-virtualized, on the systems
from Vista on.
"""
from __future__ import annotations

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
sys.path.insert(0, str(ROOT / "tests"))
import package  # noqa: E402  (the reader of the version header)
from peimage import PeImage  # noqa: E402
# The system DLLs each program may import; everything else is loaded when first needed
# (ole32 at start-up, comctl32 for the settings window) or linked in statically.
ALLOWED_DLLS = {
    "bramblequill.exe": {"GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "SHELL32.DLL", "USER32.DLL"},
    "bqctl.exe": {"KERNEL32.DLL", "MSVCRT.DLL", "USER32.DLL"},
}
SUBSYSTEM = {"bramblequill.exe": 2, "bqctl.exe": 3}  # GUI, console
MACHINE = {32: 0x14C, 64: 0x8664}
MAGIC = {32: 0x10B, 64: 0x20B}  # PE32, PE32+
# The newest subsystem version each build may ask for: 9x starts nothing above 4.0.
MAX_SUBSYSTEM_VERSION = {32: (4, 0), 64: (5, 2)}
# What the manifest must say: a program that asks for no execution level is virtualized
# (its writes into a protected folder go to VirtualStore); the supportedOS ids are
# Vista, 7, 8, 8.1 and 10 (11 shares it).
MANIFEST_MUST_HOLD = ['<requestedExecutionLevel level="asInvoker"'] + [
    f'<supportedOS Id="{{{g}}}"/>' for g in (
        "e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
        "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
        "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")]


def expected_version() -> tuple[int, ...]:
    """What the version resource says: src/common/Version.h's major and minor, then 0, 0."""
    return (*package.version(), 0, 0)


def check(exe: Path, bits: int) -> list[str]:
    problems = []
    pe = PeImage.read(exe)
    if pe.machine != MACHINE[bits] or pe.magic != MAGIC[bits]:
        problems.append(f"machine {pe.machine:#x}, magic {pe.magic:#x}: not a {bits}-bit program")
    if pe.subsystem != SUBSYSTEM[exe.name]:
        problems.append(f"subsystem {pe.subsystem}, expected {SUBSYSTEM[exe.name]}")
    if tuple(pe.subsystem_version) > MAX_SUBSYSTEM_VERSION[bits]:
        problems.append(f"subsystem version {pe.subsystem_version[0]}.{pe.subsystem_version[1]}, "
                        f"at most {MAX_SUBSYSTEM_VERSION[bits][0]}.{MAX_SUBSYSTEM_VERSION[bits][1]}")
    extra = {d.upper() for d in pe.imported_dlls()} - ALLOWED_DLLS[exe.name]
    if extra:
        problems.append(f"imports DLLs beyond the system's own: {sorted(extra)}")
    if exe.name == "bramblequill.exe" and pe.file_version() != expected_version():
        problems.append(f"version resource {pe.file_version()}, expected {expected_version()}")
    manifest = pe.manifest()
    if manifest is None:
        problems.append("no manifest: Windows would virtualize its writes")
    else:
        problems += [f"manifest lacks {m}" for m in MANIFEST_MUST_HOLD if m not in manifest]
    return problems


def main(argv: list[str]) -> int:
    if len(argv) != 2 or argv[1] not in ("32", "64"):
        print(__doc__)
        return 2
    build, bits = Path(argv[0]), int(argv[1])
    failed = False
    for name in ALLOWED_DLLS:
        exe = build / name
        problems = [f"{exe} is missing"] if not exe.is_file() else check(exe, bits)
        for p in problems:
            print(f"FAIL {bits}-bit {name}: {p}")
        if not problems:
            print(f"ok   {bits}-bit {name}")
        failed |= bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
