"""The rescue copy: records added and never written survive the end of the
terminal in QUILO200.SAV; Quit, and a library already written, leave none."""
import fcntl
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from quilo_tmux import QUILO, Quilo

MENU_PROMPT = "Command (A,L,F,P,S,D,R,W,Q):"
ARTIST = "Rescued Artist"


def expected_record(artist):
    return struct.pack("<H", 0) + artist.encode().ljust(51, b"\0") + b"\0" * 51 + \
        b"\0" * 22 + struct.pack("<H", 0)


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


def quilo_pid(quilo):
    """The program itself, a child of the pane's shell."""
    shell = quilo.pane_pid()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            children = f.read().split()
        if children:
            return int(children[0])
        time.sleep(0.05)
    raise AssertionError("quilo is not running")


def wait_for_file(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)
    time.sleep(0.2)  # the rename is its last step; let the program end
    with open(path, "rb") as f:
        return f.read()


def wait_for_exit(pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while os.path.exists("/proc/%d" % pid):
        with open("/proc/%d/stat" % pid) as f:
            if f.read().split(") ")[-1].startswith("Z"):
                return
        if time.monotonic() > deadline:
            raise AssertionError("quilo %d did not end" % pid)
        time.sleep(0.05)


class EndOfInputTest(unittest.TestCase):
    """Quilo on a terminal of its own that simply goes away: no hangup
    signal, only the end of its input."""

    def run_on_pty(self, keys_before_close):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # A new session without a controlling terminal: closing the master
        # sends no SIGHUP, so the program sees only its input end.
        program = subprocess.Popen([QUILO], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                   cwd=directory, env=env, start_new_session=True)
        os.close(slave)
        shown = bytearray()

        def settle():
            """Takes what the program shows until it has been quiet a while:
            it has dealt with the keys sent so far and waits for the next."""
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 0.3)
                if not ready:
                    return
                try:
                    shown.extend(os.read(master, 4096))
                except OSError:
                    return

        settle()
        self.assertIn(b"Command (A,L,F,P,S,D,R,W,Q):", shown)
        for keys in keys_before_close:
            os.write(master, keys)
            settle()
        os.close(master)
        status = program.wait(timeout=10)
        farewell = program.stderr.read().decode()
        program.stderr.close()
        return directory, status, farewell

    def test_end_of_input_saves_what_was_added(self):
        directory, status, farewell = self.run_on_pty([b"a", ARTIST.encode() + b"\r\r\r\r", b"s"])
        self.assertNotEqual(status, 0)
        with open(os.path.join(directory, "QUILO200.SAV"), "rb") as f:
            self.assertEqual(f.read(), expected_record(ARTIST))
        self.assertEqual(os.listdir(directory), ["QUILO200.SAV"])
        self.assertIn("QUILO200.SAV", farewell)

    def test_a_written_library_needs_no_rescue(self):
        directory, _, _ = self.run_on_pty([b"a", ARTIST.encode() + b"\r\r\r\r", b"sQUIT\r", b"w"])
        self.assertEqual(os.listdir(directory), ["QUILO200.DAT"])


class SignalTest(unittest.TestCase):
    def test_killing_the_session_saves_what_was_added(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        quilo = Quilo(cwd=directory)
        add_one_record(quilo)
        pid = quilo_pid(quilo)
        quilo.kill()
        saved = wait_for_file(os.path.join(directory, "QUILO200.SAV"))
        wait_for_exit(pid)
        self.assertEqual(saved, expected_record(ARTIST))
        self.assertFalse(os.path.exists(os.path.join(directory, "QUILO200.DAT")))

    def test_sigterm_saves_what_was_added(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        with Quilo(cwd=directory) as quilo:
            add_one_record(quilo)
            os.kill(quilo_pid(quilo), signal.SIGTERM)
            quilo.exit_status()
            with open(os.path.join(directory, "QUILO200.SAV"), "rb") as f:
                self.assertEqual(f.read(), expected_record(ARTIST))

    def test_quit_writes_nothing(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        with Quilo(cwd=directory) as quilo:
            add_one_record(quilo)
            quilo.send("QUIT")
            quilo.key("Enter")
            quilo.wait_for("    1 records in the library")
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        self.assertEqual(os.listdir(directory), [])


if __name__ == "__main__":
    unittest.main()
