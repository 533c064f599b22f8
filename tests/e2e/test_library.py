"""Records typed on the entry form, written with W, read back with R in a new run."""
import os
import tempfile
import unittest

import runner
from quilo_tmux import MENU_PROMPT, Quilo, library_record


def add_record(quilo, artist, title, label, discs):
    quilo.wait_for("(Enter QUIT as Artist to end Add)")
    for text in (artist, title, label, discs):
        quilo.send(text)
        quilo.key("Enter")
    quilo.wait_for("Command (S,A):")
    quilo.send("s")


class LibraryFileTest(unittest.TestCase):
    def test_add_write_quit_then_read_back(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        with Quilo(cwd=directory) as quilo:
            quilo.wait_for(MENU_PROMPT)
            quilo.send("a")
            # The form's last line: the whole form has reached the terminal.
            lines = quilo.wait_for(" No. of Discs  [    ]")
            self.assertEqual(lines[9][6:30].rstrip(), " Record No.:  1")
            self.assertEqual(lines[12][6:73], " Enter Artist  [" + " " * 50 + "]")
            self.assertEqual(quilo.cursor(), (23, 13))
            add_record(quilo, "Ornette Vale", "The Shape of Things", "Atlantica", "2")
            add_record(quilo, "Q. Ferro & Band", "Live, at last!", "", "")
            quilo.wait_for(" Record No.:  3")
            quilo.end_add(2)
            quilo.send("w")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

        expected = library_record("Ornette Vale", "The Shape of Things", "Atlantica", 2) + \
            library_record("Q. Ferro & Band", "Live, at last!", "", 0)
        path = os.path.join(directory, "QUILO200.DAT")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), expected)
        self.assertEqual(sorted(os.listdir(directory)), ["QUILO200.DAT"])

        with Quilo(cwd=directory) as quilo:
            quilo.wait_for("    0 records in the library")
            quilo.send("r")
            quilo.wait_for("    2 records in the library")
            # W again asks before it replaces the file; n keeps it.
            quilo.send("w")
            lines = quilo.wait_for("Overwrite file on disk (y/n)?")
            self.assertEqual(lines[12][23:56], " Overwrite file on disk (y/n)?   ")
            self.assertEqual(quilo.cursor(), (55, 13))
            quilo.send("n")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_write_with_nothing_to_write(self):
        directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        with Quilo(cwd=directory) as quilo:
            quilo.wait_for(MENU_PROMPT)
            quilo.send("w")
            lines = quilo.wait_for("There are no records to write.")
            self.assertEqual(lines[11][24:55], " There are no records to write.")
            self.assertEqual(lines[14][24:55].rstrip(), " Press any key to continue...")
            quilo.send(" ")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        self.assertEqual(os.listdir(directory), [])


if __name__ == "__main__":
    runner.main()
