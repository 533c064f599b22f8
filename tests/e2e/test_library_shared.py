"""One library file and more than one writer: two QUILOs in two terminals,
and quilo-convert's OUTPUT in a folder that other users share."""
import os
import shutil
import subprocess
import tempfile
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

    def test_the_users_own_link_is_followed(self):
        self.plant(VICTIM, "out.dat", self.precious)
        done = self.convert_as_victim("out.dat", "--force")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.precious, "rb") as f:
            self.assertEqual(len(f.read()), 128)
        self.assertTrue(os.path.islink(os.path.join(self.shared, "out.dat")))


if __name__ == "__main__":
    runner.main()
