"""Write keeps the library file what it was (a library with two names stays
one file), and rescue copies in a row are all kept, each under its own name."""
import os
import tempfile
import unittest

import runner
from quilo_tmux import MENU_PROMPT, Quilo, library_record, run_on_pty


class KeptTest(unittest.TestCase):
    def test_a_library_with_two_names_stays_one_file(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        library = os.path.join(directory, "QUILO200.DAT")
        shelf = os.path.join(directory, "SHELF.DAT")
        with open(library, "wb") as f:
            f.write(library_record("Old One") * 3)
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
            self.assertEqual(quilo.write_and_quit(), 0)
        for name in (library, shelf):
            with open(name, "rb") as f:
                self.assertEqual(f.read(), library_record("New One"), name)
        self.assertEqual(os.stat(library).st_ino, inode)
        self.assertEqual(os.stat(library).st_nlink, 2)
        self.assertEqual(sorted(os.listdir(directory)), ["QUILO200.DAT", "SHELF.DAT"])

    def test_rescue_copies_in_a_row_are_all_kept(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        names = ["QUILO200.SAV", "QUILO200.SA1", "QUILO200.SA2"]
        for number, name in enumerate(names):
            artist = "Unsaved %d" % number
            _, _, farewell = run_on_pty(["a", artist + "\r\r\r\r", "s"], close_after=True,
                                        wait_for=MENU_PROMPT.encode(), cwd=directory)
            self.assertIn("saved in " + name + "\n", farewell)
            self.assertEqual(sorted(os.listdir(directory)), sorted(names[:number + 1]))
        for number, name in enumerate(names):
            with open(os.path.join(directory, name), "rb") as f:
                self.assertEqual(f.read(), library_record("Unsaved %d" % number), name)


if __name__ == "__main__":
    runner.main()
