"""The end-to-end harness itself: a quilo that outlives its terminal fails
its test, and a run leaves no process, no temporary folder and no tmux
socket behind."""
import os
import signal
import subprocess
import sys
import textwrap
import unittest

import runner
from quilo_tmux import MENU_PROMPT, OUTLIVE_SECONDS, Process, Quilo, process_state


class LeftRunning(unittest.TestCase):
    def test_a_quilo_that_outlives_its_terminal_fails_the_test(self):
        quilo = Quilo()
        quilo.wait_for(MENU_PROMPT)
        program = Process(quilo.quilo_pid())
        shell = Process(quilo.pane_pid())
        # Stopped, it cannot end when its terminal goes away.
        os.kill(program.pid, signal.SIGSTOP)
        with self.assertRaisesRegex(AssertionError, "still ran %.0f s after its terminal went away"
                                    % OUTLIVE_SECONDS):
            quilo.kill()
        # ... and the harness has ended it, and its shell.
        self.assertFalse(program.running())
        self.assertFalse(shell.running())

    def test_a_quilo_that_ends_with_its_terminal_passes(self):
        quilo = Quilo()
        quilo.wait_for(MENU_PROMPT)
        program = Process(quilo.quilo_pid())
        quilo.kill()
        self.assertFalse(program.running())


# A test script that leaves its session to the end of the run, as a test
# that fails half-way would: it tells what it started and made.
LEAVING = textwrap.dedent("""
    import os, sys
    sys.path.insert(0, %r)
    from quilo_tmux import Quilo, RUN_DIRECTORY
    quilo = Quilo()
    quilo.wait_for(%r)
    print(quilo.quilo_pid(), quilo.pane_pid(), quilo._server.pid)
    print(RUN_DIRECTORY)
    print(quilo.cwd)
    print(quilo._socket_path)
""")


class EndOfRun(unittest.TestCase):
    def test_a_run_leaves_no_process_and_no_folder(self):
        here = os.path.dirname(os.path.abspath(__file__))
        run = subprocess.run([sys.executable, "-c", LEAVING % (here, MENU_PROMPT)],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        pids, run_directory, cwd, socket = run.stdout.splitlines()
        self.assertTrue(cwd.startswith(run_directory + os.sep), (cwd, run_directory))
        for pid in map(int, pids.split()):
            self.assertIn(process_state(pid), (None, "Z"), "process %d still runs" % pid)
        self.assertFalse(os.path.exists(run_directory))
        self.assertFalse(os.path.exists(socket), "tmux's socket is left")


# A test script of two tests run by the shared runner; each case says how
# its second test ends.
TWO_TESTS = textwrap.dedent("""
    import sys, unittest
    sys.path.insert(0, %r)
    import runner
    class Two(unittest.TestCase):
        def test_first(self):
            self.skipTest("no spooler here")
        def test_second(self):
            %s
    runner.main()
""")


class SkipsShown(unittest.TestCase):
    def test_each_skip_is_told_with_its_reason(self):
        here = os.path.dirname(os.path.abspath(__file__))
        cases = [
            {"name": "one passes", "second": "pass", "status": 0, "every_skipped": False},
            {"name": "both skipped", "second": 'self.skipTest("not root")', "status": 0,
             "every_skipped": True},
            {"name": "one fails", "second": "self.fail()", "status": 1, "every_skipped": False},
        ]
        for case in cases:
            with self.subTest(case["name"]):
                run = subprocess.run([sys.executable, "-c", TWO_TESTS % (here, case["second"])],
                                     capture_output=True, text=True, timeout=60,
                                     env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
                self.assertEqual(run.returncode, case["status"], run.stderr)
                self.assertRegex(run.stderr, r"test_first \(.*\) \.\.\. skipped 'no spooler here'")
                self.assertEqual(runner.EVERY_TEST_SKIPPED in run.stderr.splitlines(),
                                 case["every_skipped"], run.stderr)


if __name__ == "__main__":
    runner.main()
