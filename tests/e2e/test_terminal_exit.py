"""Every way out gives the terminal back: signals, a closed terminal, a
terminal that went away; and no terminal, or an unusable one, is refused
in one line before anything is drawn."""
import os
import pty
import signal
import subprocess
import unittest

from quilo_tmux import QUILO, Quilo, run_on_pty, wait_until_ended

PROMPT = "Command (A,L,F,P,S,D,R,W,Q):"


class WaysOut(unittest.TestCase):
    def assert_terminal_restored(self, quilo):
        settings = quilo.tty_settings().split()
        for mode in ("icanon", "echo", "isig", "icrnl"):
            self.assertIn(mode, settings)
        self.assertFalse(quilo.alternate_screen())

    def test_signals_from_outside_end_it_with_the_terminal_restored(self):
        for sent, status in [(signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGINT, 130)]:
            with self.subTest(signal=sent.name), Quilo() as quilo:
                quilo.wait_for(PROMPT)
                pid = quilo.quilo_pid()
                os.kill(pid, sent)
                self.assertEqual(quilo.exit_status(), status)
                self.assertTrue(wait_until_ended(pid))
                self.assert_terminal_restored(quilo)

    def test_ctrl_c_typed_is_a_key_not_an_interrupt(self):
        with Quilo() as quilo:
            quilo.wait_for(PROMPT)
            pid = quilo.quilo_pid()
            # Interrupt, suspend and quit as keys: the menu takes them as
            # keys that are no command, so the Q after them still quits.
            quilo.key("C-c", "C-z", "C-\\")
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
            self.assertTrue(wait_until_ended(pid))

    def test_killing_the_session_leaves_no_process_behind(self):
        quilo = Quilo()
        try:
            quilo.wait_for(PROMPT)
            pid = quilo.quilo_pid()
            quilo.kill_session()
        finally:
            quilo.kill()
        self.assertTrue(wait_until_ended(pid), "quilo still runs after its terminal went away")

    def test_terminal_closed_under_it_ends_it_with_status_1(self):
        # Not its controlling terminal: no SIGHUP comes, only failing reads,
        # which must end the program rather than spin.
        status, output, errors = run_on_pty(wait_for=PROMPT.encode(), close_after=True)
        self.assertEqual(status, 1)
        self.assertEqual(errors, "")

    def test_quit_on_a_bare_terminal(self):
        status, output, errors = run_on_pty("q", wait_for=PROMPT.encode())
        self.assertEqual(status, 0)
        self.assertEqual(errors, "")
        self.assertIn(b"\x1b[?1049l", output)  # back from the alternate screen


class Refusals(unittest.TestCase):
    def test_without_a_terminal(self):
        run = subprocess.run([QUILO], stdin=subprocess.DEVNULL, capture_output=True,
                             env=dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8"))
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr.decode().count("\n"), 1, run.stderr)
        self.assertIn("terminal", run.stderr.decode())

    def test_output_not_a_terminal(self):
        master, slave = pty.openpty()
        try:
            run = subprocess.run([QUILO], stdin=slave, capture_output=True,
                                 env=dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8"))
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr.decode().count("\n"), 1, run.stderr)

    def test_unusable_terminal_types(self):
        for term, words in [("nonexistent", "not known"), ("dumb", "cannot move its cursor"),
                            (None, "TERM is not set"), ("", "TERM is not set")]:
            with self.subTest(term=term):
                status, output, errors = run_on_pty(env={"TERM": term})
                self.assertEqual(status, 1)
                self.assertEqual(output, b"", "something was drawn")
                self.assertEqual(errors.count("\n"), 1, errors)
                self.assertTrue(errors.startswith("quilo: "), errors)
                self.assertIn(words, errors)


if __name__ == "__main__":
    unittest.main()
