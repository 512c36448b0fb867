"""The 9x import check: its rules, and its verdict on programs of the Windows build.

    BQ_WINDOWS_BUILD_DIR=build/windows python3 -m unittest -v tests/win9x/test_check_imports.py
"""

from __future__ import annotations

import os
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import check_imports  # noqa: E402

SOURCE_DIR = HERE.parents[1]


def windows_build() -> Path:
    env = os.environ.get("BQ_WINDOWS_BUILD_DIR")
    return Path(env).resolve() if env else SOURCE_DIR / "build" / "windows"


def run_check(*programs: Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(HERE / "check_imports.py"), *map(str, programs)],
                          capture_output=True, text=True, timeout=60)


class RulesTest(unittest.TestCase):
    """Each kind of import, against the tables in reference/."""

    @classmethod
    def setUpClass(cls):
        cls.reference = check_imports.Reference.load()

    def test_verdicts(self):
        cases = [
            # (dll, function, the problem's words, or None for an import that may stay)
            ("KERNEL32.dll", "CreateFileA", None),
            ("kernel32.dll", "GetVersionExA", None),
            ("KERNEL32.dll", "IsDebuggerPresent", None),            # added by Windows 98
            ("KERNEL32.dll", "MultiByteToWideChar", None),          # wide, implemented by 9x
            ("USER32.dll", "MessageBoxW", None),
            ("GDI32.dll", "TextOutA", None),
            ("SHELL32.dll", "DragQueryFileA", None),
            ("msvcrt.dll", "malloc", None),
            ("KERNEL32.dll", "CreateFileW", "stub"),                # wrapped by the Unicode layer
            ("USER32.dll", "CreateWindowExW", "stub"),
            ("SHELL32.dll", "DragQueryFileW", "stub"),
            ("GDI32.dll", "CreateFontW", "stub"),
            ("USER32.dll", "CharNextExW", "stub"),                  # the W twin of an A export
            ("KERNEL32.dll", "MoveFileExW", "does not implement"),
            ("KERNEL32.dll", "MoveFileExA", "does not implement"),
            ("USER32.dll", "CreateDesktopA", "does not implement"),
            ("KERNEL32.dll", "GetFileSizeEx", "not exported"),      # Windows 2000
            ("GDI32.dll", "GetGlyphIndicesW", "not exported"),
            ("USER32.dll", "GetAncestor", "not exported"),          # not in Windows 95
            ("msvcrt.dll", "_wfopen", "not exported"),              # not looked up: refused
            ("ole32.dll", "CoInitialize", "no table"),
            ("KERNEL32.dll", 42, "ordinal"),
        ]
        for dll, function, expected in cases:
            with self.subTest(dll=dll, function=function):
                problem = self.reference.problem(dll, function)
                if expected is None:
                    self.assertIsNone(problem)
                else:
                    self.assertIsNotNone(problem)
                    self.assertIn(expected, problem)

    def test_every_table_names_its_source(self):
        for table in sorted(check_imports.REFERENCE_DIR.glob("*.txt")):
            with self.subTest(table=table.name):
                first = table.read_text(encoding="utf-8").splitlines()[0]
                self.assertTrue(first.startswith("# "), "the first line says where the table comes from")


class ProgramsTest(unittest.TestCase):
    """The check on programs that the Windows build makes."""

    def built(self, relative: str) -> Path:
        path = windows_build() / relative
        if not path.is_file():
            self.fail(f"{path} is missing: build the Windows tree first "
                      "(cmake --preset windows && cmake --build build/windows)")
        return path

    def test_the_launcher_can_load_on_windows_98(self):
        result = run_check(self.built("bramblequill.exe"))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("Windows 98 exports and implements", result.stdout)

    def test_a_program_importing_nt_only_functions_fails_loudly(self):
        result = run_check(self.built("win9x/nt_only.exe"))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("CANNOT run on Windows 98", result.stdout)
        self.assertIn("KERNEL32.dll!MoveFileExW", result.stdout)
        self.assertIn("KERNEL32.dll!CreateFileW", result.stdout)

    def test_a_file_that_is_no_program_fails(self):
        result = run_check(HERE / "check_imports.py")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot read the program", result.stdout)


if __name__ == "__main__":
    unittest.main()
