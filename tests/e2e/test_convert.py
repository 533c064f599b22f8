"""A CSV file made into the library file by quilo-convert, read and listed
in the real program, written again with W, and converted back unchanged."""
import os
import shutil
import subprocess
import tempfile
import unittest

from quilo_tmux import CONVERT, MENU_PROMPT, Quilo, block, panel

# As quilo-convert writes CSV: its header, CRLF, quotes only where needed.
LIBRARY_CSV = (
    "artist,title,label,discs,reserved\r\n"
    "Björk Gudmundsdóttir,\"Début, the first\",One Little,1,0\r\n"
    "\"The \"\"Quoted\"\" Band\",☺ Smiles ← Back ░▒▓,Ñandú,2,513\r\n"
    "Zoë Keating,Into the Trees,,65535,65535\r\n"
).encode("utf-8")


class ConvertInTheProgramTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-convert-e2e-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)

    def convert(self, *arguments):
        done = subprocess.run([CONVERT, *arguments], cwd=self.directory, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stderr, b"")

    def test_csv_to_library_read_listed_written_and_back(self):
        with open(os.path.join(self.directory, "library.csv"), "wb") as csv:
            csv.write(LIBRARY_CSV)
        self.convert("library.csv", "QUILO200.DAT")
        with open(os.path.join(self.directory, "QUILO200.DAT"), "rb") as dat:
            library = dat.read()
        self.assertEqual(len(library), 3 * 128)

        with Quilo(cwd=self.directory) as quilo:
            quilo.read_library(3)
            quilo.send("l")
            quilo.wait_for("First record to list:")
            quilo.key("Enter")
            quilo.key("Enter")
            lines = quilo.wait_for("Press any key to continue...")
            self.assertEqual(
                panel(lines, 10, 3, 70, 20),
                block(1, "Björk Gudmundsdóttir", "Début, the first", "One Little", 1)
                + block(2, "The \"Quoted\" Band", "☺ Smiles ← Back ░▒▓", "Ñandú", 2)
                + block(3, "Zoë Keating", "Into the Trees", "", 65535))
            quilo.send(" ")
            quilo.wait_for(MENU_PROMPT)
            self.assertEqual(quilo.write_and_quit(), 0)

        with open(os.path.join(self.directory, "QUILO200.DAT"), "rb") as dat:
            self.assertEqual(dat.read(), library, "W wrote back the records as read")
        self.convert("QUILO200.DAT", "back.csv")
        with open(os.path.join(self.directory, "back.csv"), "rb") as back:
            self.assertEqual(back.read(), LIBRARY_CSV)


if __name__ == "__main__":
    unittest.main()
