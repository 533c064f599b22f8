"""The rescue copy: records added and never written survive the end of the
terminal in QUILO200.SAV, whole, however many signals come while it is
written, and even when the terminal has stopped taking output; Quit, and a
library already written, leave none."""
import os
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import runner
from quilo_tmux import (MENU_PROMPT, SYSTEM_CALLS, Quilo, library_record, run_on_pty,
                        wait_in_system_call)

ARTIST = "Rescued Artist"
# Long enough that the signals sent after it has begun come during it.
FSYNC_DELAY = "2s"


def add_one_record(quilo):
    quilo.wait_for(MENU_PROMPT)
    quilo.send("a")
    quilo.wait_for("(Enter QUIT as Artist to end Add)")
    quilo.send(ARTIST)
    for _ in range(4):
        quilo.key("Enter")
    quilo.wait_for("Command (S,A):")
    quilo.send("s")
    quilo.wait_for(" Record No.:  2")


def assert_only_file(test, directory, name):
    """The folder holds the one file, with the record added in it."""
    test.assertEqual(os.listdir(directory), [name])
    with open(os.path.join(directory, name), "rb") as f:
        test.assertEqual(f.read(), library_record(ARTIST))


def strace_works():
    if not shutil.which("strace"):
        return False
    return subprocess.run(["strace", "-o", "/dev/null", "true"], capture_output=True).returncode == 0


class EndOfInputTest(unittest.TestCase):
    """Quilo on a terminal of its own that simply goes away: no hangup
    signal, only its input failing."""

    def run_on_pty(self, keys_before_close):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        status, shown, farewell = run_on_pty(keys_before_close, wait_for=MENU_PROMPT.encode(),
                                             close_after=True, cwd=directory)
        self.assertIn(MENU_PROMPT.encode(), shown)
        return directory, status, farewell

    def test_end_of_input_saves_what_was_added(self):
        directory, status, farewell = self.run_on_pty(["a", ARTIST + "\r\r\r\r", "s"])
        self.assertEqual(status, 129)  # the terminal went away: a hangup
        assert_only_file(self, directory, "QUILO200.SAV")
        self.assertIn("QUILO200.SAV", farewell)

    def test_a_written_library_needs_no_rescue(self):
        directory, _, _ = self.run_on_pty(["a", ARTIST + "\r\r\r\r", "sQUIT\r", "w"])
        self.assertEqual(os.listdir(directory), ["QUILO200.DAT"])


class SignalTest(unittest.TestCase):
    def test_killing_the_session_saves_what_was_added(self):
        with Quilo() as quilo:
            add_one_record(quilo)
            self.assertEqual(quilo.close_window(), 129)
        assert_only_file(self, quilo.cwd, "QUILO200.SAV")

    def test_sigterm_saves_what_was_added(self):
        with Quilo() as quilo:
            add_one_record(quilo)
            os.kill(quilo.quilo_pid(), signal.SIGTERM)
            self.assertEqual(quilo.exit_status(), 143)
            with open(os.path.join(quilo.cwd, "QUILO200.SAV"), "rb") as f:
                self.assertEqual(f.read(), library_record(ARTIST))
            self.assertIn("are saved in QUILO200.SAV", "".join(quilo.lines()))

    def test_signals_ignored_at_the_start_stay_ignored(self):
        """Started with SIGHUP and SIGINT ignored (as nohup leaves them), the
        program keeps them ignored: they end nothing, SIGTERM still does."""
        ignoring = ["sh", "-c", 'trap "" HUP INT; exec "$@"', "sh"]
        with Quilo(wrapper=ignoring) as quilo:
            add_one_record(quilo)
            quilo.end_add(1)
            pid = quilo.quilo_pid()
            for ignored in (signal.SIGHUP, signal.SIGINT):
                os.kill(pid, ignored)
            time.sleep(0.5)
            os.kill(pid, 0)  # still there
            quilo.send("x")  # and still taking keys at the menu
            quilo.wait_for(MENU_PROMPT)
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(quilo.exit_status(), 143)
        assert_only_file(self, quilo.cwd, "QUILO200.SAV")

    def test_quit_writes_nothing(self):
        with Quilo() as quilo:
            add_one_record(quilo)
            quilo.end_add(1)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        self.assertEqual(os.listdir(quilo.cwd), [])


# The first signal ends the program; the others come while the file is
# being flushed to the disk.
SIGNAL_RUNS = [
    ("two SIGTERMs", [signal.SIGTERM, signal.SIGTERM]),
    ("two SIGINTs", [signal.SIGINT, signal.SIGINT]),
    ("three SIGTERMs", [signal.SIGTERM, signal.SIGTERM, signal.SIGTERM]),
    ("SIGINT, SIGTERM, SIGINT", [signal.SIGINT, signal.SIGTERM, signal.SIGINT]),
    ("SIGTERM, SIGINT, SIGHUP", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]),
]


class RepeatedSignals(unittest.TestCase):
    """A shutdown or a supervisor sends SIGTERM more than once: a second or
    third signal, while the program is still writing, never costs a file."""

    def setUp(self):
        if SYSTEM_CALLS is None or not strace_works():
            self.skipTest("needs strace (and a known fsync system call number) to slow the flush")

    def slowed_quilo(self):
        # The first fsync held for a while; the leak check cannot run under ptrace.
        asan = os.environ.get("ASAN_OPTIONS", "")
        return Quilo(env={"ASAN_OPTIONS": asan + ":detect_leaks=0"},
                     wrapper=["strace", "-o", "/dev/null", "-e", "trace=fsync",
                              "-e", "inject=fsync:delay_enter=%s:when=1" % FSYNC_DELAY])

    def test_signals_during_the_rescue_copy(self):
        for name, signals in SIGNAL_RUNS:
            with self.subTest(signals=name):
                with self.slowed_quilo() as quilo:
                    add_one_record(quilo)
                    pid = quilo.quilo_pid()
                    os.kill(pid, signals[0])
                    wait_in_system_call(pid, "fsync")
                    for later in signals[1:]:
                        os.kill(pid, later)
                    self.assertEqual(quilo.exit_status(), 128 + signals[0])
                    self.assertIn("are saved in QUILO200.SAV", "".join(quilo.lines()))
                assert_only_file(self, quilo.cwd, "QUILO200.SAV")

    def test_signals_during_a_write(self):
        # The Write the user asked for is finished, whole; then the program ends,
        # with nothing left to rescue.
        for name, signals in SIGNAL_RUNS:
            with self.subTest(signals=name):
                with self.slowed_quilo() as quilo:
                    add_one_record(quilo)
                    quilo.end_add(1)
                    pid = quilo.quilo_pid()
                    quilo.send("w")
                    wait_in_system_call(pid, "fsync")
                    for sent in signals:
                        os.kill(pid, sent)
                    # All come while it is held in the flush: the kernel
                    # chooses which the program takes first.
                    self.assertIn(quilo.exit_status(), [128 + sent for sent in signals])
                assert_only_file(self, quilo.cwd, "QUILO200.DAT")


class StalledTerminal(unittest.TestCase):
    """A terminal that stops taking output (its window frozen, its line
    stalled) holds the program in a write. Asked to end, it still ends,
    with the rescue copy whole and the terminal's modes given back."""

    def setUp(self):
        if SYSTEM_CALLS is None:
            self.skipTest("the number of the write system call here is not known")

    def test_signals_end_a_program_held_by_its_terminal(self):
        for name, signals in [("one SIGTERM", [signal.SIGTERM])] + SIGNAL_RUNS[:4]:
            with self.subTest(signals=name):
                with Quilo() as quilo:
                    add_one_record(quilo)
                    pid = quilo.quilo_pid()
                    terminal = os.open(quilo._format("pane_tty"), os.O_RDWR | os.O_NOCTTY)
                    try:
                        termios.tcflow(terminal, termios.TCOOFF)
                        quilo.send("QUIT")  # the form goes, the menu comes: output
                        quilo.key("Enter")
                        wait_in_system_call(pid, "write")
                        os.kill(pid, signals[0])
                        wait_until_taken(pid, signals[0])
                        for later in signals[1:]:
                            os.kill(pid, later)
                        self.assertEqual(quilo.exit_status(), 128 + signals[0])
                        self.assertIn("icanon", quilo.tty_settings().split())
                    finally:
                        termios.tcflow(terminal, termios.TCOON)
                        os.close(terminal)
                assert_only_file(self, quilo.cwd, "QUILO200.SAV")


def wait_until_taken(pid, sent, timeout=10.0):
    """Waits until the signal is no longer pending: its handler has run."""
    deadline = time.monotonic() + timeout
    while True:
        with open("/proc/%d/status" % pid) as f:
            pending = [int(line.split()[1], 16) for line in f
                       if line.startswith(("SigPnd:", "ShdPnd:"))]
        if not any(mask & 1 << (sent - 1) for mask in pending):
            return
        if time.monotonic() > deadline:
            raise AssertionError("quilo never took signal %d" % sent)
        time.sleep(0.01)


if __name__ == "__main__":
    runner.main()
