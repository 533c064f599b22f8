"""Printing through a real CUPS server: P in the real program, the job's bytes on disk.

The test starts its own cupsd (its own configuration, spool and socket), with
one raw queue whose backend writes each job to a file, and points the program
at it with CUPS_SERVER. Nothing of the machine's own printing is touched.
"""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from quilo_tmux import Quilo

CUPSD = shutil.which("cupsd") or "/usr/sbin/cupsd"
LPADMIN = shutil.which("lpadmin") or "/usr/sbin/lpadmin"
SYSTEM_SERVER_BIN = "/usr/lib/cups"

# A backend prints its description when called without arguments; otherwise
# it gets the job on its standard input, or as the file named by argument 6.
CAPTURE_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Each job to a file"'
    exit 0
fi
dir=${DEVICE_URI#capture:}
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/job-$1.part" || exit 1
mv "$dir/job-$1.part" "$dir/job-$1"
"""

# Eleven records: a full page and one record on a second. Bytes of the
# library file, and the characters each should print as.
RECORDS = [
    (b"Night Harbour", b"Blue Orchard", b"Lantern", 2, "Night Harbour", "Blue Orchard", "Lantern"),
    (b"Caf\x82 Society", b"\xe1 la Carte", b"", 0, "Café Society", "ß la Carte", ""),
    (b"Form\x0cFeed", b"Tab\there", b"Esc\x1b", 1, "Form♀Feed", "Tab○here", "Esc←"),
] + [
    (b"Artist %d" % n, b"Title %d" % n, b"Label %d" % n, n,
     "Artist %d" % n, "Title %d" % n, "Label %d" % n)
    for n in range(4, 12)
]


def library_file(records):
    return b"".join(struct.pack("<H51s51s22sH", 0, artist, title, label, discs)
                    for artist, title, label, discs, *_ in records)


def expected_listing(records):
    lines = []
    for first in range(0, len(records), 10):
        lines += [""] * 3
        for number, record in enumerate(records[first:first + 10], start=first + 1):
            discs, artist, title, label = record[3], record[4], record[5], record[6]
            lines += [str(number), artist, title, label, "%d Disc(s)" % discs, ""]
        lines += [""] * 3
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


class CupsServer:
    """cupsd in the foreground, in a directory of its own, on a unix socket."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="quilo-cups-")
        os.chmod(self.root, 0o755)  # the backend runs as user lp
        self.socket = os.path.join(self.root, "cups.sock")
        self.jobs = os.path.join(self.root, "jobs")
        for name in ("spool", "spool/tmp", "cache", "state", "log", "bin/backend", "jobs"):
            os.makedirs(os.path.join(self.root, name))
        os.chmod(self.jobs, 0o777)
        self._server_bin()
        self._write("cupsd.conf", """\
Listen %s
LogLevel info
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""" % self.socket)
        self._write("cups-files.conf", """\
ServerRoot {r}
ServerBin {r}/bin
RequestRoot {r}/spool
TempDir {r}/spool/tmp
CacheDir {r}/cache
StateDir {r}/state
AccessLog {r}/log/access_log
ErrorLog {r}/log/error_log
PageLog {r}/log/page_log
Printcap {r}/printcap
User lp
Group lp
SystemGroup root
""".format(r=self.root))
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.process = subprocess.Popen(
            [CUPSD, "-f", "-c", os.path.join(self.root, "cupsd.conf"),
             "-s", os.path.join(self.root, "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        self._wait_until_running()

    def _server_bin(self):
        # The system's helper programs, and a backend directory of our own.
        for name in os.listdir(SYSTEM_SERVER_BIN):
            if name != "backend":
                os.symlink(os.path.join(SYSTEM_SERVER_BIN, name), os.path.join(self.root, "bin", name))
        backend = os.path.join(self.root, "bin/backend/capture")
        with open(backend, "w") as f:
            f.write(CAPTURE_BACKEND)
        os.chmod(backend, 0o755)  # not 0700, which would run it as root

    def _write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def _wait_until_running(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise AssertionError("cupsd ended at start:\n" + self.log())
            done = subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True, text=True)
            if done.returncode == 0 and "is running" in done.stdout:
                return
            if time.monotonic() > deadline:
                raise AssertionError("cupsd never answered:\n" + self.log())
            time.sleep(0.1)

    def admin(self, *args):
        subprocess.run([LPADMIN, *args], env=self.env, check=True, capture_output=True)

    def log(self):
        try:
            with open(os.path.join(self.root, "log/error_log")) as f:
                return f.read()[-4000:]
        except OSError:
            return "(no error_log)"

    def wait_for_job(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            done = [name for name in os.listdir(self.jobs) if not name.endswith(".part")]
            if done:
                with open(os.path.join(self.jobs, done[0]), "rb") as f:
                    return done, f.read()
            if time.monotonic() > deadline:
                raise AssertionError("no job reached the backend:\n" + self.log())
            time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class PrintThroughCupsTest(unittest.TestCase):
    def setUp(self):
        if not os.access(CUPSD, os.X_OK) or not shutil.which("lp"):
            self.skipTest("cupsd or lp is not installed (cups-daemon, cups-client)")
        if os.geteuid() != 0:
            self.skipTest("cupsd runs its backends as user lp only when started as root")
        self.cups = CupsServer()
        self.addCleanup(self.cups.stop)
        # Only this server, and no destination chosen by the environment or
        # by a user's lpoptions, decides where the job goes.
        for name in ("PRINTER", "LPDEST"):
            os.environ.pop(name, None)
        self.home = tempfile.mkdtemp(prefix="quilo-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.work = tempfile.mkdtemp(prefix="quilo-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_listing_reaches_the_default_printer(self):
        self.cups.admin("-p", "capture", "-E", "-v", "capture:" + self.cups.jobs)
        with open(os.path.join(self.work, "QUILO200.DAT"), "wb") as f:
            f.write(library_file(RECORDS))
        env = {"CUPS_SERVER": self.cups.socket, "HOME": self.home}
        with Quilo(cwd=self.work, env=env) as quilo:
            quilo.wait_for("Command (A,L,F,P,S,D,R,W,Q):")
            quilo.send("r")
            quilo.wait_for("   11 records in the library")

            # No default destination yet: lp refuses the job, and says so.
            quilo.send("p")
            lines = quilo.wait_for("CAN'T ACCESS PRINTER")
            self.assertEqual(lines[11][24:55], " " * 31)
            self.assertEqual(lines[14][24:55].rstrip(), " Press any key to continue...")
            quilo.send("x")
            quilo.wait_for("(S)ort CD library")  # the menu, drawn again

            self.cups.admin("-d", "capture")
            quilo.send("p")
            jobs, listing = self.cups.wait_for_job()
            self.assertEqual(listing, expected_listing(RECORDS))
            self.assertEqual(len(jobs), 1)
            self.assertEqual(listing.count(b"\r\n"), 66 + 12)
            self.assertNotIn(b"\x0c", listing)

            # Back at the menu, where the dialog would have stood waiting.
            lines = quilo.wait_for("(S)ort CD library")
            self.assertFalse(any("CAN'T ACCESS PRINTER" in line for line in lines))
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


if __name__ == "__main__":
    unittest.main()
