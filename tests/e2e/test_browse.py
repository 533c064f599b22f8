"""Listing, finding and deleting records in a library read from its file."""
import os
import tempfile
import unittest

import runner
from quilo_tmux import MENU_PROMPT, Quilo, block, library_record, panel

ALBUMS = [
    (b"Night Harbour", b"Low Water", b"Tidewater", 1),
    (b"Tide Pool", b"Shallows", b"Rockpool", 2),
    (b"Caf\x82 Noir", b"Late", b"Ember", 1),
    (b"Low Water", b"Inland", b"Tidewater", 3),
    (b"Fields", b"Harbour Lights", b"Ember", 1),
]


class BrowseTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-browse-")
        self.library = os.path.join(self.directory, "QUILO200.DAT")
        with open(self.library, "wb") as library:
            for album in ALBUMS:
                library.write(library_record(*album, reserved=7))

    def test_list_find_delete(self):
        with Quilo(cwd=self.directory) as quilo:
            quilo.read_library(len(ALBUMS))  # an empty library: no question

            self.list_records_two_to_four(quilo)
            self.find_harbour(quilo)
            self.delete_record_three(quilo)

            # The later records closed up: the former record 4 is now record 3.
            quilo.send("l")
            quilo.wait_for("First record to list:")
            quilo.send("3")
            quilo.key("Enter")
            quilo.send("3")
            quilo.key("Enter")
            lines = quilo.wait_for("Press any key to continue...")
            self.assertEqual(panel(lines, 10, 3, 70, 9),
                             block(3, "Low Water", "Inland", "Tidewater", 3) + [""])
            quilo.send(" ")
            quilo.wait_for("4 records in the library")
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

        with open(self.library, "rb") as library:
            self.assertEqual(len(library.read()), 5 * 128, "nothing was written")

    def list_records_two_to_four(self, quilo):
        quilo.send("l")
        lines = quilo.wait_for("First record to list:")
        self.assertEqual(panel(lines, 25, 12, 55, 16),
                         ["", " First record to list: [    ]", "",
                          " Last record to list:  [    ]", ""])
        self.assertEqual(quilo.cursor(), (49, 13))
        quilo.send("2")
        quilo.key("Enter")
        quilo.send("4")
        quilo.key("Enter")
        lines = quilo.wait_for("Press any key to continue...")
        self.assertEqual(panel(lines, 10, 3, 70, 23),
                         block(2, "Tide Pool", "Shallows", "Rockpool", 2)
                         + block(3, "Café Noir", "Late", "Ember", 1)
                         + block(4, "Low Water", "Inland", "Tidewater", 3)
                         + ["", " Press any key to continue...", ""])
        self.assertEqual(quilo.cursor(), (39, 22))
        self.assertTrue(all(line[:9].strip() == "" for line in lines),
                        "nothing left of the panel but black")
        quilo.send("x")
        quilo.wait_for("5 records in the library")

    def find_harbour(self, quilo):
        quilo.send("f")
        quilo.wait_for("Enter search string:")
        self.assertEqual(quilo.cursor(), (40, 6))
        quilo.send("HARB")
        quilo.key("Enter")
        lines = quilo.wait_for("Find more matches (y/n)?")
        self.assertEqual(panel(lines, 17, 5, 63, 7),
                         ["", " Enter search string: [HARB                 ]", ""])
        self.assertEqual(panel(lines, 10, 11, 70, 19),
                         block(1, "Night Harbour", "Low Water", "Tidewater", 1)
                         + ["", " Find more matches (y/n)?", ""])
        self.assertEqual(quilo.cursor(), (36, 18))
        quilo.send("y")
        lines = quilo.wait_for(" Record: 5")
        self.assertEqual(panel(lines, 10, 11, 70, 19)[:6],
                         block(5, "Fields", "Harbour Lights", "Ember", 1))
        quilo.send("n")
        quilo.wait_for("5 records in the library")

    def delete_record_three(self, quilo):
        quilo.send("d")
        quilo.wait_for("Delete which record:")
        self.assertEqual(quilo.cursor(), (48, 5))
        quilo.send("3")
        quilo.key("Enter")
        lines = quilo.wait_for("Command (D,K):")
        self.assertEqual(panel(lines, 26, 4, 54, 6), ["", " Delete which record: 3", ""])
        self.assertEqual(panel(lines, 10, 9, 70, 15),
                         block(3, "Café Noir", "Late", "Ember", 1) + [""])
        self.assertEqual(panel(lines, 31, 18, 49, 23),
                         ["", " (D)elete record", " (K)eep record", "", " Command (D,K):", ""])
        self.assertEqual(quilo.cursor(), (47, 22))
        quilo.send("D")
        quilo.wait_for("4 records in the library")


if __name__ == "__main__":
    runner.main()
