"""One library file and more than one writer: two QUILOs in two terminals,
and quilo-convert's OUTPUT in a folder that other users share."""
import fcntl
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import runner
from quilo_tmux import CONVERT, MENU_PROMPT, Quilo, library_record, panel

VICTIM = 65534  # nobody
OTHER_USER = 65533

WARNING_PANEL = ["",
                 " WARNING:  The file on disk has changed",
                 " since it was last read or written.",
                 "",
                 " Overwrite file on disk (y/n)?"]


def add_one_record(quilo, artist, count_after):
    """A, one record with the artist typed, then QUIT."""
    quilo.send("a")
    quilo.wait_for("(Enter QUIT as Artist to end Add)")
    for text in (artist, "Title", "Label", "1"):
        quilo.send(text)
        quilo.key("Enter")
    quilo.wait_for("Command (S,A):")
    quilo.send("s")
    quilo.wait_for(" Record No.:  %d" % (count_after + 1))
    quilo.end_add(count_after)


def library_artists(path):
    with open(path, "rb") as library:
        data = library.read()
    return [data[at + 2:at + 52].split(b"\0")[0].decode() for at in range(0, len(data), 128)]


class TwoQuilosTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-shared-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)
        self.library = os.path.join(self.directory, "QUILO200.DAT")
        with open(self.library, "wb") as library:
            library.write(library_record("First", "One", "L", 1) +
                          library_record("Second", "Two", "L", 1))

    def test_the_second_write_warns_and_reading_first_keeps_both(self):
        with Quilo(cwd=self.directory) as first, Quilo(cwd=self.directory) as second:
            first.read_library(2)
            second.read_library(2)
            add_one_record(first, "From the first", 3)
            add_one_record(second, "From the second", 3)

            # The first writes: the file is as it read it, so the usual question.
            first.send("w")
            lines = first.wait_for("Overwrite file on disk (y/n)?")
            self.assertFalse(any("WARNING" in line for line in lines))
            first.send("y")
            first.wait_for(MENU_PROMPT)
            self.assertEqual(library_artists(self.library), ["First", "Second", "From the first"])

            # The second is warned, in the panel's manner, and n keeps the file.
            second.send("w")
            lines = second.wait_for("WARNING:  The file on disk has changed")
            self.assertEqual([line.rstrip() for line in panel(lines, 20, 11, 60, 15)],
                             WARNING_PANEL)
            self.assertEqual(second.cursor(), (51, 15))
            second.send("n")
            second.wait_for(MENU_PROMPT)
            self.assertEqual(library_artists(self.library), ["First", "Second", "From the first"])

            # It reads the file first, adds its record again and writes:
            # the usual question, and both records are kept.
            second.send("r")
            second.wait_for("Overwrite file in memory (y/n)?")
            second.send("y")
            second.wait_for("    3 records in the library")
            add_one_record(second, "From the second", 4)
            second.send("w")
            lines = second.wait_for("Overwrite file on disk (y/n)?")
            self.assertFalse(any("WARNING" in line for line in lines))
            second.send("y")
            second.wait_for(MENU_PROMPT)
            self.assertEqual(library_artists(self.library),
                             ["First", "Second", "From the first", "From the second"])

            # Now the first is the one whose file changed since it wrote it.
            first.send("w")
            first.wait_for("WARNING:  The file on disk has changed")
            first.send("n")
            first.wait_for(MENU_PROMPT)
            for quilo in (first, second):
                quilo.send("q")
                self.assertEqual(quilo.exit_status(), 0)
        self.assertEqual(os.listdir(self.directory), ["QUILO200.DAT"])


BUSY_PANEL = ["",
              " Another program is writing the library.",
              "",
              " Waiting until it is done; Esc gives up.",
              ""]
# Every fsync of the program under strace takes 3 s more, as on a busy or
# network disk: longer than any wait for the lock there ever was.
SLOW_FSYNC = ["strace", "-f", "-o", "/dev/null", "-e", "trace=fsync",
              "-e", "inject=fsync:delay_exit=3000000"]


# Under the sanitizers, the leak check at the end cannot run under ptrace.
NO_LEAK_CHECK = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}


def strace_works():
    return shutil.which("strace") and subprocess.run(
        ["strace", "-o", "/dev/null", "true"], capture_output=True).returncode == 0


def folder_locked(directory):
    """Whether another program holds the folder's lock."""
    folder = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(folder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(folder)


def wait_until(holds, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not holds():
        if time.monotonic() > deadline:
            raise AssertionError("%s never came" % what)
        time.sleep(0.02)


@unittest.skipUnless(strace_works(), "skipped: strace cannot trace here")
class SlowMergeTest(unittest.TestCase):
    """QUILO's W and a quilo-convert --merge whose disk is slow: whichever
    holds the folder's lock, the other waits for it, and no record is lost."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-slow-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)
        self.library = os.path.join(self.directory, "QUILO200.DAT")
        with open(self.library, "wb") as library:
            library.write(library_record("First", "One", "L", 1) +
                          library_record("Second", "Two", "L", 1))
        with open(os.path.join(self.directory, "new.csv"), "wb") as f:
            f.write(b"artist,title\r\nFrom the merge,Three\r\n")

    def merge(self, wrapper=()):
        return subprocess.Popen([*wrapper, CONVERT, "--merge", "new.csv", "QUILO200.DAT"],
                                cwd=self.directory, stderr=subprocess.PIPE,
                                env=dict(os.environ, **NO_LEAK_CHECK))

    def finish(self, merge):
        _, said = merge.communicate(timeout=60)
        self.assertEqual(merge.returncode, 0, said)
        return said.decode()

    def test_the_merge_first_quilo_waits_and_is_warned(self):
        with Quilo(cwd=self.directory) as quilo:
            quilo.read_library(2)
            add_one_record(quilo, "From QUILO", 3)
            merge = self.merge(SLOW_FSYNC)
            try:
                wait_until(lambda: folder_locked(self.directory), "the merge's lock")
                quilo.send("w")
                quilo.wait_for("Overwrite file on disk (y/n)?")
                quilo.send("y")
                lines = quilo.wait_for("Another program is writing the library.")
                self.assertEqual([line.rstrip() for line in panel(lines, 19, 11, 61, 15)],
                                 BUSY_PANEL)
                self.assertEqual(library_artists(self.library), ["First", "Second"])
            finally:
                self.finish(merge)
            # The lock is QUILO's now, and the file is the merge's: the warning.
            quilo.wait_for("WARNING:  The file on disk has changed", timeout=20)
            quilo.send("n")
            quilo.wait_for(MENU_PROMPT)
            self.assertEqual(library_artists(self.library), ["First", "Second", "From the merge"])
            # Read again, the record added again, written: nothing lost.
            quilo.send("r")
            quilo.wait_for("Overwrite file in memory (y/n)?")
            quilo.send("y")
            quilo.wait_for("    3 records in the library")
            add_one_record(quilo, "From QUILO", 4)
            self.assertEqual(quilo.write_and_quit(), 0)
        self.assertEqual(library_artists(self.library),
                         ["First", "Second", "From the merge", "From QUILO"])

    def test_quilo_first_the_merge_waits_and_keeps_its_record(self):
        with Quilo(cwd=self.directory, wrapper=SLOW_FSYNC, process_name="quilo",
                   env=NO_LEAK_CHECK) as quilo:
            quilo.read_library(2)
            add_one_record(quilo, "From QUILO", 3)
            quilo.send("w")
            quilo.wait_for("Overwrite file on disk (y/n)?")
            quilo.send("y")
            wait_until(lambda: folder_locked(self.directory), "QUILO's lock")
            merge = self.merge()
            said = self.finish(merge)
            self.assertEqual(said.count("another program is writing the library; waiting until "
                                        "it is done"), 1, said)
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        self.assertEqual(library_artists(self.library),
                         ["First", "Second", "From QUILO", "From the merge"])


class WaitingForTheLockTest(unittest.TestCase):
    """The wait for a held lock in a real terminal: Esc gives up, and a
    signal or a hangup ends the program there as anywhere else, the records
    not yet written saved in the rescue file."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-waiting-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)
        self.library = os.path.join(self.directory, "QUILO200.DAT")
        with open(self.library, "wb") as library:
            library.write(library_record("First", "One", "L", 1))
        folder = os.open(self.directory, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, folder)
        fcntl.flock(folder, fcntl.LOCK_EX)

    def start_waiting(self, quilo):
        add_one_record(quilo, "Unwritten", 1)
        quilo.send("w")
        quilo.wait_for("Overwrite file on disk (y/n)?")
        quilo.send("y")
        lines = quilo.wait_for("Another program is writing the library.")
        self.assertEqual([line.rstrip() for line in panel(lines, 19, 11, 61, 15)], BUSY_PANEL)

    def test_escape_gives_up(self):
        with Quilo(cwd=self.directory) as quilo:
            self.start_waiting(quilo)
            quilo.key("Escape")
            quilo.wait_for(MENU_PROMPT)
            quilo.wait_for("    1 records in the library")
            self.assertEqual(library_artists(self.library), ["First"])
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

    def test_sigterm_and_hangup_end_the_wait(self):
        for name, end, status in (("SIGTERM", lambda quilo: os.kill(quilo.quilo_pid(), 15), 143),
                                  ("hangup", None, 129)):
            with self.subTest(name):
                rescue = os.path.join(self.directory, "QUILO200.SAV")
                if os.path.exists(rescue):
                    os.remove(rescue)
                with Quilo(cwd=self.directory) as quilo:
                    self.start_waiting(quilo)
                    if end:
                        end(quilo)
                        self.assertEqual(quilo.exit_status(), status)
                    else:
                        self.assertEqual(quilo.close_window(), status)
                self.assertEqual(library_artists(rescue), ["Unwritten"])
                self.assertEqual(library_artists(self.library), ["First"])


class ConvertWaitsForTheLockTest(unittest.TestCase):
    """quilo-convert waits for the folder's lock as long as another program
    holds it (here 11 s, longer than it ever waited before), says so once,
    writes nothing meanwhile, and then goes on."""

    def test_merge_and_output_wait(self):
        directory = tempfile.mkdtemp(prefix="quilo-locked-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        library = os.path.join(directory, "QUILO200.DAT")
        start = library_record("First", "One", "L", 1)
        with open(library, "wb") as f:
            f.write(start)
        with open(os.path.join(directory, "new.csv"), "wb") as f:
            f.write(b"artist,title\r\nAdded,Two\r\n")
        folder = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, folder)
        fcntl.flock(folder, fcntl.LOCK_EX)
        runs = []
        try:
            for arguments in (["--merge", "new.csv", "QUILO200.DAT"], ["new.csv", "OUT.DAT"]):
                runs.append(subprocess.Popen([CONVERT, *arguments], cwd=directory,
                                             stderr=subprocess.PIPE))
            time.sleep(11)
            self.assertEqual([run.poll() for run in runs], [None, None])
            with open(library, "rb") as f:
                self.assertEqual(f.read(), start)
            self.assertFalse(os.path.exists(os.path.join(directory, "OUT.DAT")))
        finally:
            fcntl.flock(folder, fcntl.LOCK_UN)
            said = [run.communicate(timeout=30)[1].decode() for run in runs]
        self.assertEqual([run.returncode for run in runs], [0, 0], said)
        for name, text in zip(("QUILO200.DAT", "OUT.DAT"), said):
            self.assertEqual(text.count("quilo-convert: %s: another program is writing the "
                                        "library; waiting until it is done\n" % name), 1, text)
        self.assertEqual(library_artists(library), ["First", "Added"])
        self.assertEqual(library_artists(os.path.join(directory, "OUT.DAT")), ["Added"])


def as_user(uid):
    def become():
        os.setgroups([])
        os.setgid(VICTIM)
        os.setuid(uid)
    return become


@unittest.skipUnless(os.geteuid() == 0, "skipped: only root can act as two other users")
class SharedFolderOutputTest(unittest.TestCase):
    """quilo-convert's OUTPUT by a link that another user planted in a
    sticky folder open to all: the link is not followed."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="quilo-shared-")
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)
        os.chmod(self.top, 0o755)
        self.home = os.path.join(self.top, "home")
        self.shared = os.path.join(self.top, "shared")
        os.mkdir(self.home)
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)
        self.precious = os.path.join(self.home, "anything")
        with open(self.precious, "wb") as f:
            f.write(b"precious")
        os.chown(self.precious, VICTIM, VICTIM)
        os.chown(self.home, VICTIM, VICTIM)
        # the program, where the victim may run it
        programs = os.path.join(self.top, "bin")
        os.mkdir(programs)
        self.convert = shutil.copy(CONVERT, programs)
        self.input = os.path.join(self.top, "in.csv")
        with open(self.input, "wb") as f:
            f.write(b"artist,title,label,discs\r\nA,B,C,1\r\n")

    def plant(self, owner, name, target):
        subprocess.run(["setpriv", "--reuid=%d" % owner, "--regid=%d" % VICTIM, "--clear-groups",
                        "ln", "-s", target, os.path.join(self.shared, name)], check=True)

    def convert_as_victim(self, output, *options):
        return subprocess.run([self.convert, *options, self.input, output], cwd=self.shared,
                              preexec_fn=as_user(VICTIM), capture_output=True)

    def test_another_users_link_is_not_followed(self):
        cases = [("over the user's file, --force", "out.dat", self.precious, ["--force"]),
                 ("to a file not yet made", "new.dat", os.path.join(self.home, "made.dat"), [])]
        for name, output, target, options in cases:
            with self.subTest(name):
                self.plant(OTHER_USER, output, target)
                done = self.convert_as_victim(output, *options)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(),
                                 "quilo-convert: %s: a link that another user made in a shared "
                                 "folder is not followed\n" % output)
                self.assertTrue(os.path.islink(os.path.join(self.shared, output)))
        with open(self.precious, "rb") as f:
            self.assertEqual(f.read(), b"precious")
        self.assertEqual(sorted(os.listdir(self.home)), ["anything"])
        self.assertEqual(sorted(os.listdir(self.shared)), ["new.dat", "out.dat"])

    def test_another_users_link_as_input_is_not_followed(self):
        self.plant(OTHER_USER, "in.dat", self.precious)
        done = subprocess.run([self.convert, "in.dat", "out.csv"], cwd=self.shared,
                              preexec_fn=as_user(VICTIM), capture_output=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(), "quilo-convert: in.dat: a link that another user "
                                               "made in a shared folder is not followed\n")
        self.assertEqual(sorted(os.listdir(self.shared)), ["in.dat"])

    def test_the_users_own_link_is_followed(self):
        self.plant(VICTIM, "out.dat", self.precious)
        done = self.convert_as_victim("out.dat", "--force")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.precious, "rb") as f:
            self.assertEqual(len(f.read()), 128)
        self.assertTrue(os.path.islink(os.path.join(self.shared, "out.dat")))


if __name__ == "__main__":
    runner.main()
