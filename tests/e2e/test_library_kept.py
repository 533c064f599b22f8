"""Write keeps the library file what it was (a library with two names stays
one file), and rescue copies in a row are all kept, each under its own name."""
import fcntl
import os
import select
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from quilo_tmux import QUILO, Quilo

MENU_PROMPT = "Command (A,L,F,P,S,D,R,W,Q):"


def expected_record(artist):
    return struct.pack("<H", 0) + artist.encode().ljust(51, b"\0") + b"\0" * 51 + \
        b"\0" * 22 + struct.pack("<H", 0)


def end_of_input_after(directory, keys):
    """Runs quilo in `directory` on a terminal of its own, types `keys` a
    moment apart, then closes the terminal; gives its stderr."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    program = subprocess.Popen([QUILO], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                               cwd=directory, env=env, start_new_session=True)
    os.close(slave)
    try:
        for text in [b""] + keys:
            os.write(master, text)
            # What the program shows, until it has been quiet a while.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if not select.select([master], [], [], 0.3)[0]:
                    break
                try:
                    os.read(master, 4096)
                except OSError:
                    break
        os.close(master)
        program.wait(timeout=10)
    except BaseException:
        program.kill()
        program.wait()
        raise
    with program.stderr:
        return program.stderr.read().decode()


class KeptTest(unittest.TestCase):
    def test_a_library_with_two_names_stays_one_file(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        library = os.path.join(directory, "QUILO200.DAT")
        shelf = os.path.join(directory, "SHELF.DAT")
        with open(library, "wb") as f:
            f.write(expected_record("Old One") * 3)
        os.link(library, shelf)
        inode = os.stat(library).st_ino
        with Quilo(cwd=directory) as quilo:
            quilo.wait_for(MENU_PROMPT)
            quilo.send("a")
            quilo.wait_for("(Enter QUIT as Artist to end Add)")
            quilo.send("New One")
            for _ in range(4):
                quilo.key("Enter")
            quilo.wait_for("Command (S,A):")
            quilo.send("sQUIT")
            quilo.key("Enter")
            quilo.wait_for("    1 records in the library")
            quilo.send("w")
            quilo.wait_for("Overwrite file on disk (y/n)?")
            quilo.send("y")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        for name in (library, shelf):
            with open(name, "rb") as f:
                self.assertEqual(f.read(), expected_record("New One"), name)
        self.assertEqual(os.stat(library).st_ino, inode)
        self.assertEqual(os.stat(library).st_nlink, 2)
        self.assertEqual(sorted(os.listdir(directory)), ["QUILO200.DAT", "SHELF.DAT"])

    def test_rescue_copies_in_a_row_are_all_kept(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        names = ["QUILO200.SAV", "QUILO200.SA1", "QUILO200.SA2"]
        for number, name in enumerate(names):
            artist = "Unsaved %d" % number
            farewell = end_of_input_after(directory, [b"a", artist.encode() + b"\r\r\r\r", b"s"])
            self.assertIn("saved in " + name + "\n", farewell)
            self.assertEqual(sorted(os.listdir(directory)), sorted(names[:number + 1]))
        for number, name in enumerate(names):
            with open(os.path.join(directory, name), "rb") as f:
                self.assertEqual(f.read(), expected_record("Unsaved %d" % number), name)


if __name__ == "__main__":
    unittest.main()
