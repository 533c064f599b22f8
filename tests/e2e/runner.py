"""How QUILO's Python test scripts run their tests: as unittest.main does,
but each test is named with its outcome, a skipped one with its reason, and a
script whose every test was skipped says so on a line of its own, which ctest
takes for a skip (SKIP_REGULAR_EXPRESSION in tests/CMakeLists.txt)."""
import sys
import unittest

EVERY_TEST_SKIPPED = "quilo: every test of this script was skipped"


def main():
    """Runs the tests of the script being run (the options of unittest.main
    still hold: -q says less), then ends with its status."""
    program = unittest.main(module="__main__", verbosity=2, exit=False)
    result = program.result
    if result.wasSuccessful() and result.testsRun > 0 and len(result.skipped) == result.testsRun:
        print(EVERY_TEST_SKIPPED, file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() else 1)
