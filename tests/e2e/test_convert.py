"""A CSV file made into the library file by quilo-convert, read and listed
in the real program, written again with W, and converted back unchanged;
and a Discogs export as it stands made into a library and listed."""
import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

import runner
from quilo_tmux import CONVERT, MENU_PROMPT, Quilo, block, library_records, panel

# As quilo-convert writes CSV: its header, CRLF, quotes only where needed.
LIBRARY_CSV = (
    "artist,title,label,discs,reserved\r\n"
    "Björk Gudmundsdóttir,\"Début, the first\",One Little,1,0\r\n"
    "\"The \"\"Quoted\"\" Band\",☺ Smiles ← Back ░▒▓,Ñandú,2,513\r\n"
    "Zoë Keating,Into the Trees,,65535,65535\r\n"
).encode("utf-8")


# A Discogs collection export's columns, in its order.
DISCOGS_HEADER = ["Catalog#", "Artist", "Title", "Label", "Format", "Rating", "Released",
                  "release_id", "CollectionFolder", "Date Added", "Collection Media Condition",
                  "Collection Sleeve Condition", "Collection Notes"]

# Rows as real exports have them (Artist, Title, Label, Format), and the
# record each becomes (in UTF-8, as the list shows it).
DISCOGS_ROWS = [
    (("Nirvana (2)", "Bleach", "Sub Pop (3), Sub Pop (3), Tupelo",
      "2xLP, Album + CD, Album + RE, Gat"),
     ("Nirvana", "Bleach", "Sub Pop, Tupelo", 3)),
    (("Зоопарк", "Уездный Город N", "Мелодия", "LP, Album"),
     ("Zoopark", "Uezdnyy Gorod N", "Melodiya", 1)),
    (("Аквариум = Аквариум", "Радио Африка", "Мелодия = Melodiya", "2xLP, Album"),
     ("Akvarium", "Radio Afrika", "Melodiya", 2)),
    (("坂本龍一", "音楽図鑑", "ミディ", "CD, Album"),
     ("Ban Ben Long Yi", "Yin Le Tu Jian", "midi", 1)),
    (("Artist (2) & Other (3) & Third",
      "A very long title that goes on and on beyond the fifty characters",
      "Alpha, Alpha Music Group Worldwide Ltd", "Box, Comp + 4xCass, Album"),
     ("Artist & Other & Third", "A very long title that goes on and on beyond the",
      "Alpha", 4)),
    (("Звуки Му = Zvuki Mu", "Ελλάδα", "Label B, Label B, Label C", "CD, Album + DVD, PAL"),
     ("Zvuki Mu", "Ellada", "Label B, Label C", 2)),
    (("  Love = Light  ", "Dub (2) ", "Some Records (3)", "File, MP3, Album"),
     ("Love = Light", "Dub (2)", "Some Records", 0)),
]


def discogs_export(rows):
    """A collection export of `rows` rows, the patterns above in turn, as
    Discogs writes it (quoted where needed, LF line ends)."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(DISCOGS_HEADER)
    for i in range(rows):
        artist, title, label, form = DISCOGS_ROWS[i % len(DISCOGS_ROWS)][0]
        writer.writerow(["CAT %d" % i, artist, title, label, form, "", "1990", 1000 + i,
                         "Uncategorized", "2020-01-02 03:04:05", "Mint (M)", "", "notes, %d" % i])
    return out.getvalue().encode()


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

    def test_a_discogs_export_as_it_stands_read_and_listed(self):
        rows = 301
        with open(os.path.join(self.directory, "collection.csv"), "wb") as export:
            export.write(discogs_export(rows))
        done = subprocess.run([CONVERT, "--from", "discogs", "collection.csv", "QUILO200.DAT"],
                              cwd=self.directory, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        # One warning a record and change, each placed by its line.
        warnings = done.stderr.decode().splitlines()
        self.assertIn("quilo-convert: collection.csv:2: label's repeats dropped", warnings)
        self.assertIn("quilo-convert: collection.csv:3: artist romanised", warnings)
        self.assertIn("quilo-convert: collection.csv:6: title cut to fit", warnings)
        for warning in warnings:
            self.assertRegex(warning, r"^quilo-convert: collection\.csv:\d+: ")

        with open(os.path.join(self.directory, "QUILO200.DAT"), "rb") as dat:
            records = library_records(dat.read())
        self.assertEqual(len(records), rows)
        for i, record in enumerate(records):
            self.assertEqual(record, DISCOGS_ROWS[i % len(DISCOGS_ROWS)][1], "row %d" % i)
            self.assertTrue(record[0] and record[1], "no record loses its artist or title")
            self.assertNotRegex(record[0] + record[2], r" \(\d+\)")

        with Quilo(cwd=self.directory) as quilo:
            quilo.read_library(rows)
            quilo.send("l")
            quilo.wait_for("First record to list:")
            quilo.send("2")
            quilo.key("Enter")
            quilo.send("4")
            quilo.key("Enter")
            lines = quilo.wait_for("Press any key to continue...")
            self.assertEqual(
                panel(lines, 10, 3, 70, 20),
                block(2, *DISCOGS_ROWS[1][1])
                + block(3, *DISCOGS_ROWS[2][1])
                + block(4, *DISCOGS_ROWS[3][1]))
            quilo.send(" ")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


if __name__ == "__main__":
    runner.main()
