#!/usr/bin/env python3
"""Checks that a 32-bit Windows program can load and run on Windows 98.

Windows 95, 98 and Me refuse to start a program when one of its imported functions is
missing from a system DLL, and they export most wide (W) functions only as stubs that fail,
so a program that imports them starts and then breaks. This reads the program's import
table and holds every imported function against the tables in reference/, each of which
names its public source:

  - the DLL must be one whose Windows 98 exports are tabled here;
  - the function must be in that table (kernel32: Windows 95's table and what 98 added);
  - it must not be one that 9x exports without implementing it (nt-only.txt);
  - a wide function must be one of the few that 9x implements itself (native-wide.txt).

Anything the tables do not know fails: an import nobody has looked up is an error, not a
pass. The header must also say what 9x requires: an i386 program for subsystem version
4.0, with no delay-loaded imports (which this check would not see).

    check_imports.py PROGRAM.exe...     exit status 0 when every program passes, 1 if not
"""

from __future__ import annotations

import sys
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from peimage import MACHINE_I386, MAGIC_PE32, PeError, PeImage  # noqa: E402

REFERENCE_DIR = Path(__file__).resolve().parent / "reference"


def _names(file: str) -> list[str]:
    lines = (REFERENCE_DIR / file).read_text(encoding="utf-8").splitlines()
    return [line.strip() for line in lines if line.strip() and not line.startswith("#")]


def _pairs(file: str) -> set[tuple[str, str]]:
    return {tuple(line.split()) for line in _names(file)}  # type: ignore[misc]


@dataclass
class Reference:
    """What Windows 98 exports and implements, from the tables in reference/."""

    exports: dict[str, set[str]] = field(default_factory=dict)
    unimplemented: set[tuple[str, str]] = field(default_factory=set)
    native_wide: set[tuple[str, str]] = field(default_factory=set)
    wrapped: set[tuple[str, str]] = field(default_factory=set)

    @classmethod
    def load(cls) -> "Reference":
        return cls(
            exports={
                "kernel32": set(_names("kernel32.win95.txt")) | set(_names("kernel32.win98-additions.txt")),
                "user32": set(_names("user32.win32-1998.txt")),
                "gdi32": set(_names("gdi32.win32-1998.txt")),
                "shell32": set(_names("shell32.win95.txt")),
                "msvcrt": set(_names("msvcrt.txt")),
            },
            unimplemented=_pairs("nt-only.txt"),
            native_wide=_pairs("native-wide.txt"),
            wrapped=_pairs("unicows.txt"),
        )

    def is_wide(self, dll: str, name: str) -> bool:
        """A W function: one the Unicode layer wraps for 9x, or the W twin of an A export."""
        if not name.endswith("W"):
            return False
        return (dll, name) in self.wrapped or name[:-1] + "A" in self.exports.get(dll, set())

    def problem(self, dll_name: str, function: str | int) -> str | None:
        dll = dll_name.lower().removesuffix(".dll")
        table = self.exports.get(dll)
        if table is None:
            return f"{dll_name}: no table of what Windows 98's {dll_name} exports; add one before importing it"
        if isinstance(function, int):
            return f"{dll_name}: ordinal {function} is imported by number, which the tables cannot check"
        if (dll, function) in self.unimplemented:
            return f"{dll_name}!{function}: Windows 9x does not implement it"
        if self.is_wide(dll, function) and (dll, function) not in self.native_wide:
            return f"{dll_name}!{function}: a wide function that Windows 9x has only as a stub that fails"
        if function not in table:
            return f"{dll_name}!{function}: not exported by Windows 98 (not in its table)"
        return None


def check(path: Path, reference: Reference) -> list[str]:
    """The reasons why `path` cannot load or run on Windows 98; empty when it can."""
    try:
        program = PeImage.read(path)
        imports = program.imports()
    except (OSError, PeError) as e:
        return [f"cannot read the program: {e}"]
    problems: list[str] = []
    if program.machine != MACHINE_I386 or program.magic != MAGIC_PE32:
        problems.append(f"machine {program.machine:#06x}: not a 32-bit (PE32) program for i386")
    if tuple(program.subsystem_version) != (4, 0):
        major, minor = program.subsystem_version
        problems.append(f"subsystem version {major}.{minor}: Windows 9x starts only 4.0 programs")
    if program.delay_imports():
        problems.append("delay-loaded imports, which this check does not read")
    if not imports:
        problems.append("no imports found")
    for dll, function in imports:
        problem = reference.problem(dll, function)
        if problem:
            problems.append(problem)
    return problems


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    reference = Reference.load()
    failed = False
    for arg in argv[1:]:
        path = Path(arg)
        problems = check(path, reference)
        if problems:
            failed = True
            print(f"{path.name}: CANNOT run on Windows 98:")
            for problem in problems:
                print(f"  {problem}")
        else:
            count = len(PeImage.read(path).imports())
            print(f"{path.name}: all {count} imports are functions that Windows 98 exports and implements")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
