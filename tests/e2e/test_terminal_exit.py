"""Every way out gives the terminal back: signals, a closed terminal, a
terminal that went away; and no terminal, or an unusable one, is refused
in one line before anything is drawn."""
import os
import pty
import signal
import subprocess
import tempfile
import unittest

import runner
from quilo_tmux import (MENU_PROMPT, QUILO, Quilo, library_record, process_state, run_on_pty,
                        wait_until_ended)
# Enough that Sort takes a while, and that the listing fills lp's pipe.
RECORDS = 4000


def library_file(count):
    """Records in reverse order, so that Sort has everything to do."""
    return b"".join(library_record(b"Artist %05d" % n, b"Title", b"Label", 1)
                    for n in range(count, 0, -1))


class WaysOut(unittest.TestCase):
    def assert_terminal_restored(self, quilo):
        settings = quilo.tty_settings().split()
        for mode in ("icanon", "echo", "isig", "icrnl"):
            self.assertIn(mode, settings)
        self.assertFalse(quilo.alternate_screen())

    def test_signals_from_outside_end_it_with_the_terminal_restored(self):
        for sent, status in [(signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGINT, 130)]:
            with self.subTest(signal=sent.name), Quilo() as quilo:
                quilo.wait_for(MENU_PROMPT)
                pid = quilo.quilo_pid()
                os.kill(pid, sent)
                self.assertEqual(quilo.exit_status(), status)
                self.assertTrue(wait_until_ended(pid))
                self.assert_terminal_restored(quilo)

    def test_ctrl_c_typed_is_a_key_not_an_interrupt(self):
        with Quilo() as quilo:
            quilo.wait_for(MENU_PROMPT)
            pid = quilo.quilo_pid()
            # Interrupt, suspend and quit as keys: the menu takes them as
            # keys that are no command, so the Q after them still quits.
            quilo.key("C-c", "C-z", "C-\\")
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
            self.assertTrue(wait_until_ended(pid))

    def test_terminal_closed_under_it_is_a_hangup(self):
        # Not its controlling terminal: no SIGHUP comes, only failing reads,
        # which must end the program rather than spin.
        status, output, errors = run_on_pty(wait_for=MENU_PROMPT.encode(), close_after=True)
        self.assertEqual(status, 129)
        self.assertEqual(errors, "")

    def test_quit_on_a_bare_terminal(self):
        status, output, errors = run_on_pty("q", wait_for=MENU_PROMPT.encode())
        self.assertEqual(status, 0)
        self.assertEqual(errors, "")
        self.assertIn(b"\x1b[?1049l", output)  # back from the alternate screen


class SessionKilled(unittest.TestCase):
    """The tmux session killed under quilo, as a user closing the window:
    the same hangup, whatever quilo was doing, and nothing left running
    (the harness fails a quilo that outlives its terminal)."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="quilo-e2e-")
        self.bin = tempfile.mkdtemp(prefix="quilo-lp-")
        with open(os.path.join(self.work, "QUILO200.DAT"), "wb") as f:
            f.write(library_file(RECORDS))
        # An lp that takes nothing: the listing fills its pipe, and Print waits.
        with open(os.path.join(self.bin, "lp"), "w") as f:
            f.write('#!/bin/sh\necho $$ > "$(dirname "$0")/lp.pid"\nexec sleep 600\n')
        os.chmod(os.path.join(self.bin, "lp"), 0o755)

    def tearDown(self):
        try:
            with open(os.path.join(self.bin, "lp.pid")) as f:
                lp = int(f.read())
        except (FileNotFoundError, ValueError):
            return
        if process_state(lp) not in (None, "Z"):
            os.kill(lp, signal.SIGKILL)

    def test_killing_the_session_is_a_hangup_wherever_it_finds_quilo(self):
        for place, keys, shown in [
            ("menu", "", MENU_PROMPT),
            ("entry form", "a", "(Enter QUIT as Artist to end Add)"),
            ("list prompt", "l", "First record to list"),
            # Killed as soon as asked: a Sort may be over before it is seen.
            ("Sort", "s", None),
            ("Print", "p", "Printing record number"),
        ]:
            with self.subTest(place=place):
                with Quilo(cwd=self.work, env={"PATH": self.bin + ":/usr/bin:/bin"}) as quilo:
                    quilo.read_library(RECORDS)
                    quilo.send(keys)
                    if shown:
                        quilo.wait_for(shown)
                    self.assertEqual(quilo.close_window(), 129)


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
    runner.main()
