"""A smoke run of the benchmark programs under Wine (bench/wine_figures.py): each runs once
with one sample and reports a figure and its baseline. What they measure is for
scripts/bench.sh and BENCHMARKS.md; nothing here looks at how fast anything is."""

import os
import sys
import unittest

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
        self.assertIn(f"the {harness.build_bits()}-bit build", wine_figures.table(results))


if __name__ == "__main__":
    unittest.main()
