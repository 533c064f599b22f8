"""tools/check_includes.py on small trees of its own: the floors of the house
pass, and each way of breaking them is caught and named, whether the include
is in quotes or angle brackets, by a name relative to the file, or reached
through other headers."""
import os
import subprocess
import sys
import tempfile
import unittest
from typing import NamedTuple

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "check_includes.py")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import runner  # noqa: E402

# A house whose includes all keep the floors, as src/ has them. A name in
# angle brackets is written so; every other in quotes.
HOUSE = {
    "text/cp437.h": ["<string>"],
    "text/cp437.cpp": ["text/cp437.h", "<unicode/utf8.h>"],
    "files/read_every_byte.h": [],
    "console/console.h": ["text/cp437.h"],
    "store/record.h": [],
    "store/library_file.h": ["record.h", "files/read_every_byte.h"],
    "printer/printer.h": ["<console/console.h>"],
    "commands/print.cpp": ["printer/printer.h", "store/record.h"],
    "convert/csv.h": [],
    "convert/csv.cpp": ["convert/csv.h", "store/library_file.h", "text/cp437.h"],
    "main.cpp": ["commands/print.cpp", "console/console.h", "store/library_file.h"],
}

CONVERT_STANDS_ON = "but convert/ stands on store/, files/, text/ only"


def check(files):
    with tempfile.TemporaryDirectory() as src:
        for path, headers in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as out:
                out.write("// %s\n" % path)
                out.writelines("#include %s\n" % (header if header.startswith("<") else
                                                  '"%s"' % header) for header in headers)
        run = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
    return run.returncode, run.stderr


class Break(NamedTuple):
    name: str
    change: dict  # the files changed or added, with all their includes
    said: list    # lines the check must say, each whole


BREAKS = [
    Break("an include up", {"text/cp437.h": ["console/console.h"]},
          ["text/cp437.h: includes console/console.h, up from text/ (floor 0) to console/ "
           "(floor 1)"]),
    Break("an include up in angle brackets", {"text/cp437.h": ["<console/console.h>"]},
          ["text/cp437.h: includes console/console.h, up from text/ (floor 0) to console/ "
           "(floor 1)"]),
    Break("an include up by a name relative to the file",
          {"text/cp437.h": ["../console/console.h"]},
          ["text/cp437.h: includes console/console.h, up from text/ (floor 0) to console/ "
           "(floor 1)"]),
    Break("an include up through a header of its own floor",
          {"text/cp437.h": ["text/inner.h"], "text/inner.h": ["console/console.h"]},
          ["text/inner.h: includes console/console.h, up from text/ (floor 0) to console/ "
           "(floor 1)",
           "text/cp437.h: reaches console/console.h through text/inner.h -> console/console.h, "
           "up from text/ (floor 0) to console/ (floor 1)"]),
    Break("an include across", {"files/read_every_byte.h": ["console/console.h"]},
          ["files/read_every_byte.h: includes console/console.h, across from files/ (floor 1) "
           "to console/ (floor 1)"]),
    Break("the store on the printer", {"store/record.h": ["printer/printer.h"]},
          ["store/record.h: includes printer/printer.h, across from store/ (floor 2) to "
           "printer/ (floor 2)"]),
    Break("the printer calling a command", {"printer/printer.h": ["commands/print.cpp"]},
          ["printer/printer.h: includes commands/print.cpp, up from printer/ (floor 2) to "
           "commands/ (floor 3)"]),
    Break("quilo-convert on the console", {"convert/csv.cpp": ["console/console.h"]},
          ["convert/csv.cpp: includes console/console.h, " + CONVERT_STANDS_ON]),
    Break("the record on the console, and quilo-convert on the console through it",
          {"store/record.h": ["console/console.h"]},
          ["store/record.h: includes console/console.h, but store/ stands on files/, text/ only",
           "convert/csv.cpp: reaches console/console.h through store/library_file.h -> "
           "store/record.h -> console/console.h, " + CONVERT_STANDS_ON]),
    Break("the program on quilo-convert", {"main.cpp": ["convert/csv.h"]},
          ["main.cpp: includes convert/csv.h, but main.cpp stands on commands/, printer/, "
           "store/, console/, files/, text/ only"]),
    Break("a circle of headers", {"store/record.h": ["store/library_file.h"]},
          ["store/library_file.h: includes come back to it: "
           "store/library_file.h -> store/record.h -> store/library_file.h"]),
    Break("a folder without a floor", {"extra/more.h": []},
          ["extra/more.h: the folder extra has no floor (tools/check_includes.py names them)"]),
    Break("a header that is not there", {"main.cpp": ["commands/gone.h"]},
          ["main.cpp: includes commands/gone.h, which is no file of src/"]),
    Break("a header that is not there, in angle brackets", {"main.cpp": ["<commands/gone.h>"]},
          ["main.cpp: includes commands/gone.h, which is no file of src/"]),
]


class CheckIncludes(unittest.TestCase):
    def test_the_house_passes(self):
        self.assertEqual(check(HOUSE), (0, ""))

    def test_each_break_is_named(self):
        for case in BREAKS:
            with self.subTest(case.name):
                status, stderr = check(dict(HOUSE, **case.change))
                self.assertEqual(status, 1)
                lines = stderr.splitlines()
                for said in case.said:
                    self.assertIn(said, lines)


if __name__ == "__main__":
    runner.main()
