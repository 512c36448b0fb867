"""A smoke run of the benchmark programs under Wine (bench/wine_figures.py): each runs once
with one sample and reports a figure and its baseline. What they measure is for
scripts/bench.sh and BENCHMARKS.md; nothing here looks at how fast anything is."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import harness  # noqa: E402
import wine_figures  # noqa: E402


class BenchmarkProgramsTest(unittest.TestCase):

    def test_every_benchmark_program_runs_and_reports_beside_its_baseline(self):
        results = wine_figures.measure(harness.WineSession.shared(), runs=1)
        for name, ours, baseline, _ in wine_figures.rows(results):
            with self.subTest(name):
                self.assertGreater(ours, 0)
                self.assertGreater(baseline, 0)
        self.assertEqual(results["menu"]["items"], 31, "every entry shown")
        self.assertEqual(results["icons"]["paths"], 31)
        self.assertEqual(results["change_full"]["entries"], 30, "the settings window lists the 30 entries")
        self.assertEqual(results["change_missing"]["entries"], 30)

    def test_lingering_launchers_are_this_homes_alone(self):
        """The launchers left on the share are looked for by their folder's whole path, in
        either form: the same folder of the other Wine home, where the other build runs the
        same figures at the same time, is not this one's. Played by Linux processes that
        carry such a path as their name."""
        folder = harness.RUN_DIR / "bench-31-share"
        root = harness.BUILD_DIR / "e2e"
        other = (root / "slot1" if harness.E2E_DIR == root else root) / "run" / folder.name
        cases = [
            (folder / "bramblequill.exe", str, True),
            (folder / "bramblequill.exe", lambda p: harness.to_wine_path(p).upper(), True),
            (other / "bramblequill.exe", str, False),
            (other / "bramblequill.exe", harness.to_wine_path, False),
        ]
        for path, form, own in cases:
            name = form(path)
            with self.subTest(name):
                proc = subprocess.Popen(["bash", "-c", 'exec -a "$0" sleep 60', name])
                try:
                    # Until the exec, the name is one of bash's arguments.
                    harness.wait_value(lambda: Path(f"/proc/{proc.pid}/cmdline").read_bytes().split(b"\0")[0],
                                       name.encode(), 10, "the process to take its name")
                    self.assertEqual(proc.pid in wine_figures.lingering(folder), own)
                finally:
                    proc.kill()
                    proc.wait()


if __name__ == "__main__":
    unittest.main()
