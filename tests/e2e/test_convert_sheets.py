"""The sheets collectors keep, brought in by quilo-convert as they stand: a
sheet of some hundreds of rows saved the way a spreadsheet saves it in much
of Europe (Windows-1252, semicolons, lines of heading above the header, its
own words for the columns) made into a library, then read and listed in the
real program; and the same kind of sheet saved by LibreOffice itself in the
encodings and delimiters it offers, where LibreOffice is installed."""
import os
import shutil
import subprocess
import tempfile
import unittest

import runner
from quilo_tmux import CONVERT, MENU_PROMPT, Quilo, block, panel
from test_convert import library_records

# Rows of a collector's sheet (artist, album, label, discs as typed, and
# how the row is written: plain, or with blanks around quoted fields), and
# the record each becomes (as the list shows it), or None for a row that is
# left out.
SHEET_ROWS = [
    (("Björk", "Début", "One Little Indian", "1", "plain"),
     ("Björk", "Début", "One Little Indian", 1)),
    (("Motörhead", "No Sleep ’til Hammersmith", "Bronze", "2", "plain"),
     ("Motörhead", "No Sleep 'til Hammersmith", "Bronze", 2)),
    (("the sugarcubes", "life's too good", "One Little Indian", "1", "quoted with blanks"),
     ("the sugarcubes", "life's too good", "One Little Indian", 1)),
    (("Einstürzende Neubauten", "Kollaps; Live", "Zick Zack", "1", "quoted"),
     ("Einstürzende Neubauten", "Kollaps; Live", "Zick Zack", 1)),
    (("Various", "The Very Best Of Everything That Was Ever Recorded In Paris 1958",
      "Disques Vogue International SA", "3", "plain"),
     ("Various", "The Very Best Of Everything That Was Ever Recorded",
      "Disques Vogue", 3)),
    (("Françoise Hardy", "", "Vogue", "1", "plain"), None),
    (("Kraftwerk", "Computerwelt", "Kling Klang", "zwei", "plain"),
     ("Kraftwerk", "Computerwelt", "Kling Klang", 0)),
]

HEADING = "Meine Plattensammlung;;;\r\nStand: 2024;;;\r\n;;;\r\n"
HEADER = "Interpret;Album;Label;CDs\r\n"


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


def sheet_row(artist, album, label, discs, how):
    if how == "quoted with blanks":
        return "%s; %s ;%s;%s\r\n" % (artist, quoted(album), label, discs)
    if how == "quoted":
        return "%s;%s;%s;%s\r\n" % (artist, quoted(album), label, discs)
    return "%s;%s;%s;%s\r\n" % (artist, album, label, discs)


def sheet_of(rows):
    """The sheet of `rows` rows, the patterns above in turn, and the records
    it holds, in order."""
    text, records = HEADING + HEADER, []
    for i in range(rows):
        row, record = SHEET_ROWS[i % len(SHEET_ROWS)]
        text += sheet_row(*row)
        if record is not None:
            records.append(record)
    return text, records


class SheetsInTheProgramTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-convert-sheets-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.directory, name)

    def convert(self, *arguments):
        return subprocess.run([CONVERT, *arguments], cwd=self.directory, capture_output=True)

    def records_of(self, name):
        with open(self.path(name), "rb") as library:
            return library_records(library.read())

    def test_a_sheet_of_hundreds_of_rows_read_and_listed(self):
        rows = 350
        text, records = sheet_of(rows)
        with open(self.path("Sammlung.csv"), "wb") as sheet:
            sheet.write(text.encode("cp1252"))
        done = self.convert("Sammlung.csv", "QUILO200.DAT")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        warnings = done.stderr.decode().splitlines()
        said = lambda what: "quilo-convert: Sammlung.csv" + what
        self.assertEqual(warnings[:2], [
            said(": not UTF-8: read as WINDOWS-1252 (--encoding gives another)"),
            said(": the fields are separated by semicolons (;), not commas: read so "
                 "(--delimiter gives another)")])
        # The header is line 4; its rows follow from line 5, each change said
        # under its line.
        self.assertIn(said(":6: title romanised"), warnings)
        self.assertIn(said(":9: title cut to fit"), warnings)
        self.assertIn(said(":9: label cut to fit"), warnings)
        self.assertIn(said(":10: no title: the row is left out"), warnings)
        self.assertIn(said(":11: discs: \"zwei\" is no whole number from 0 to 65535; 0 is "
                           "taken"), warnings)
        self.assertEqual(self.records_of("QUILO200.DAT"), records)

        with Quilo(cwd=self.directory) as quilo:
            quilo.read_library(len(records))
            quilo.send("l")
            quilo.wait_for("First record to list:")
            quilo.send("3")
            quilo.key("Enter")
            quilo.send("5")
            quilo.key("Enter")
            lines = quilo.wait_for("Press any key to continue...")
            self.assertEqual(panel(lines, 10, 3, 70, 20),
                             block(3, *records[2]) + block(4, *records[3]) +
                             block(5, *records[4]))
            quilo.send(" ")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

    def test_sheets_saved_by_libreoffice(self):
        """LibreOffice's own CSV in the encodings and delimiters it offers,
        and its own workbooks, which are refused with what to do."""
        soffice = shutil.which("soffice")
        if soffice is None:
            self.skipTest("LibreOffice (soffice) is not installed: apt-get install "
                          "libreoffice-calc-nogui")
        rows = [row for row, record in SHEET_ROWS if record is not None]
        records = [record for _, record in SHEET_ROWS if record is not None]
        # The sheet as a person types it into LibreOffice: from a CSV of
        # UTF-8, into LibreOffice's own workbook.
        with open(self.path("typed.csv"), "w", encoding="utf-8") as typed:
            typed.write("Artist,Album,Label,Discs\n")
            for artist, album, label, discs, _ in rows:
                typed.write(",".join(quoted(text) for text in (artist, album, label)) + ","
                            + discs + "\n")
        environment = dict(os.environ, HOME=self.path("home"))

        def soffice_to(target, source, folder):
            # A CSV it opens is read as UTF-8 and separated by commas.
            reading = ["--infilter=CSV:44,34,76"] if source.endswith(".csv") else []
            done = subprocess.run([soffice, "--headless", *reading, "--convert-to", target,
                                   "--outdir", self.path(folder), self.path(source)],
                                  capture_output=True, env=environment, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr.decode())

        soffice_to("ods", "typed.csv", ".")
        # The third option is the character set: 1 Windows-1252, 12
        # ISO-8859-1, 76 UTF-8, 65535 UTF-16 ("Unicode" text).
        savings = [("Windows-1252, semicolons", "59,34,1", "WINDOWS-1252"),
                   ("ISO-8859-1, commas", "44,34,12", "WINDOWS-1252"),
                   ("UTF-8, commas", "44,34,76", None),
                   ("UTF-16, tabs", "9,34,65535", None)]
        for name, options, read_as in savings:
            with self.subTest(saved=name):
                folder = name.split(",")[0]
                soffice_to("csv:Text - txt - csv (StarCalc):" + options, "typed.ods", folder)
                source = os.path.join(folder, "typed.csv")
                done = self.convert(source, folder + ".dat")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                stderr = done.stderr.decode()
                self.assertEqual("read as %s" % read_as in stderr, read_as is not None, stderr)
                # (LibreOffice writes ’ as ' where the code page lacks it.)
                self.assertEqual(self.records_of(folder + ".dat"), records)
        for workbook in ("xlsx", "ods", "xls"):
            with self.subTest(workbook=workbook):
                if workbook != "ods":
                    soffice_to(workbook, "typed.ods", ".")
                done = self.convert("typed." + workbook, "out.dat")
                self.assertEqual(done.returncode, 1)
                self.assertIn("save it as CSV (comma or semicolon separated) and give that file",
                              done.stderr.decode())
                self.assertFalse(os.path.exists(self.path("out.dat")))


if __name__ == "__main__":
    runner.main()
