#!/usr/bin/env python3
"""Runs test files or test names as `python3 -m unittest -v NAMES...` does, from the source
tree's root, and fails when no test ran: unittest counts a run of nothing (a file whose tests
were renamed away, a filter that matches none, every test skipped) as a success.

    python3 tests/e2e/run_tests.py tests/e2e/test_drop.py
    python3 tests/e2e/run_tests.py tests.e2e.smoke.Smoke.test_as_nt
"""
import os
import sys
import unittest


def main(names: list[str]) -> int:
    if not names:
        print("usage: run_tests.py TEST_FILE_OR_NAME...", file=sys.stderr)
        return 2
    # As `python3 -m unittest` does: names and paths are taken from the current folder.
    sys.path.insert(0, os.getcwd())
    result = unittest.main(module=None, argv=["run_tests.py", "-v", *names], exit=False).result
    ran = result.testsRun - len(result.skipped)
    if ran == 0:
        print(f"run_tests.py: {' '.join(names)}: no test ran ({result.testsRun} found, "
              f"{len(result.skipped)} skipped): that checks nothing", file=sys.stderr)
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
