"""Printing to an lp of our own, first on PATH: what lp is handed besides the
listing, and a spooler that stops taking the listing or never ends, or a
print server that refuses or never answers when asked for the printer's
paper, which must neither keep the program from ending nor turn part of a
listing into a job."""
import os
import shutil
import signal
import socket
import tempfile
import threading
import unittest

import runner
from quilo_tmux import MENU_PROMPT, Process, Quilo, children, library_record, wait_for_file

# Far more than a pipe holds, so the program must wait for an lp that has
# stopped reading.
RECORDS = 1000

# Notes its pid, then whatever each test's lp does.
LP_HEAD = """#!/bin/sh
here=$(dirname "$0")
echo $$ > "$here/lp.pid.part" && mv "$here/lp.pid.part" "$here/lp.pid"
"""


def library_file():
    return b"".join(library_record(b"Artist %d" % n + b"." * 40, b"Title %d" % n + b"." * 40,
                                   b"Label", 1)
                    for n in range(1, RECORDS + 1))


class SilentServer:
    """A print server on a unix socket that takes every connection and
    never answers."""

    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.connections = []
        self.connected = threading.Event()
        self.thread = threading.Thread(target=self._take, daemon=True)
        self.thread.start()

    def _take(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return  # closed
            self.connections.append(connection)
            self.connected.set()

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join()
        for connection in self.connections:
            connection.close()


class StalledSpooler(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="quilo-e2e-")
        self.bin = tempfile.mkdtemp(prefix="quilo-lp-")
        with open(os.path.join(self.work, "QUILO200.DAT"), "wb") as f:
            f.write(library_file())
        self.lp = None  # the lp the program started, once it has

    def tearDown(self):
        if self.lp:
            self.lp.end()
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.rmtree(self.bin, ignore_errors=True)

    def install_lp(self, body):
        path = os.path.join(self.bin, "lp")
        with open(path, "w") as f:
            f.write(LP_HEAD + body)
        os.chmod(path, 0o755)

    def start_printing(self, quilo):
        quilo.read_library(RECORDS)
        quilo.send("p")
        self.lp = Process(int(wait_for_file(os.path.join(self.bin, "lp.pid"))))

    def quilo(self, **env):
        return Quilo(cwd=self.work, env=dict(env, PATH=self.bin + ":/usr/bin:/bin"))

    def silent_server(self, name="cups"):
        server = SilentServer(os.path.join(self.bin, name + ".sock"))
        self.addCleanup(server.close)
        return server

    def test_a_print_server_that_refuses_the_connection_leaves_the_listing_as_it_was(self):
        # Nothing listens on the server's socket: the paper cannot be
        # learnt, at once, and lp gets the listing without paging options.
        refusing = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(refusing.close)
        refusing.bind(os.path.join(self.bin, "cups.sock"))  # bound, never listening
        self.install_lp('printf "%s\\n" "$@" > "$here/args"\n'
                        'cat > "$here/listing.part" && mv "$here/listing.part" "$here/listing"\n')
        with self.quilo(CUPS_SERVER=refusing.getsockname()) as quilo:
            self.start_printing(quilo)
            listing = wait_for_file(os.path.join(self.bin, "listing"))
            with open(os.path.join(self.bin, "args")) as f:
                self.assertEqual(f.read(), "-s\n-o\ndocument-format=text/plain\n")
            self.assertEqual(listing.count(b"\r\n"), 6 * RECORDS + 6 * (RECORDS // 10))
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

    def test_a_signal_ends_the_program_while_the_print_server_never_answers(self):
        # SIGTERM ends the program at once, and it ends the child that asks
        # the server; killed outright, the program takes that child with it.
        self.install_lp("cat > /dev/null\n")
        for ending, status in ((signal.SIGTERM, 143), (signal.SIGKILL, 137)):
            with self.subTest(signal=ending.name):
                server = self.silent_server(ending.name)
                with self.quilo(CUPS_SERVER=server.path) as quilo:
                    quilo.read_library(RECORDS)
                    pid = quilo.quilo_pid()
                    quilo.send("p")
                    self.assertTrue(server.connected.wait(10), "the server was never asked")
                    # the child that waits for the server
                    asking = [Process(child) for child in children(pid)]
                    self.assertTrue(asking)
                    os.kill(pid, ending)
                    self.assertEqual(quilo.exit_status(), status)
                    if ending == signal.SIGTERM:
                        self.assertIn("icanon", quilo.tty_settings().split())
                    for child in asking:
                        self.assertTrue(child.wait(10.0), "pid %d still runs" % child.pid)
                    # It ended while it waited for the server, before any lp.
                    self.assertFalse(os.path.exists(os.path.join(self.bin, "lp.pid")))

    def test_lp_holds_nothing_of_the_program_but_its_input(self):
        # Every descriptor of lp's shell but 0, 1 and 2 is its own script.
        self.install_lp('find /proc/$$/fd -mindepth 1 -fprintf "$here/fds" "%f %l\\n"\n'
                        'cat > /dev/null\n')
        with self.quilo() as quilo:
            self.start_printing(quilo)
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        with open(os.path.join(self.bin, "fds")) as f:
            fds = dict(line.split(" ", 1) for line in f.read().splitlines())
        self.assertTrue(fds.pop("0").startswith("pipe:"), fds)
        self.assertEqual((fds.pop("1"), fds.pop("2")), ("/dev/null", "/dev/null"))
        for fd, target in fds.items():
            self.assertEqual(target, os.path.join(self.bin, "lp"), "fd %s leaked" % fd)

    def test_a_signal_ends_the_program_while_lp_has_stopped_reading(self):
        # lp takes the first bytes of the listing, then nothing more; it
        # would make a job of what it has once its input ended.
        self.install_lp('head -c 100 > "$here/started"\n'
                        'while [ ! -e "$here/go" ]; do sleep 0.05; done\n'
                        'cat > /dev/null\ntouch "$here/job"\n')
        with self.quilo() as quilo:
            self.start_printing(quilo)
            quilo.wait_for("Printing record number")
            pid = quilo.quilo_pid()
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(quilo.exit_status(), 143)
            self.assertIn("icanon", quilo.tty_settings().split())
            # lp was stopped before its input ended: part of a listing is no job
            self.assertTrue(self.lp.wait(10.0), "lp still runs")
            open(os.path.join(self.bin, "go"), "w").close()
            self.assertFalse(os.path.exists(os.path.join(self.bin, "job")))

    def test_a_signal_ends_the_program_while_lp_never_ends(self):
        # lp has the whole listing and hangs before it ends: the program
        # does not wait for it any more, and leaves it to hand the job on.
        self.install_lp('cat > "$here/listing"\ntouch "$here/all"\nexec sleep 600\n')
        with self.quilo() as quilo:
            self.start_printing(quilo)
            wait_for_file(os.path.join(self.bin, "all"))
            with open(os.path.join(self.bin, "listing"), "rb") as f:
                self.assertEqual(f.read().count(b"\r\n"), 6 * RECORDS + 6 * (RECORDS // 10))
            os.kill(quilo.quilo_pid(), signal.SIGTERM)
            self.assertEqual(quilo.exit_status(), 143)
            self.assertIn("icanon", quilo.tty_settings().split())
            self.assertTrue(self.lp.running(), "lp has ended")


if __name__ == "__main__":
    runner.main()
