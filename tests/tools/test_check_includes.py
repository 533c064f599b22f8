"""tools/check_includes.py on small trees of its own: the floors of the house
pass, and each way of breaking them is caught and named."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                     "tools", "check_includes.py")

# A house whose includes all go down, as src/ has them.
HOUSE = {
    "text/cp437.h": [],
    "files/read_every_byte.h": [],
    "console/console.h": ["text/cp437.h"],
    "store/record.h": [],
    "store/library_file.h": ["store/record.h", "console/console.h", "files/read_every_byte.h"],
    "printer/printer.h": ["console/console.h"],
    "commands/print.cpp": ["printer/printer.h", "store/record.h"],
    "convert/csv.cpp": ["store/record.h", "text/cp437.h"],
    "main.cpp": ["commands/print.cpp"],
}


def check(files):
    with tempfile.TemporaryDirectory() as src:
        for path, headers in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
            with open(os.path.join(src, path), "w") as out:
                out.write("// %s\n" % path)
                out.writelines('#include "%s"\n' % header for header in headers)
                out.write("#include <string>\n")
        run = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
    return run.returncode, run.stderr


class CheckIncludes(unittest.TestCase):
    def test_the_house_passes(self):
        self.assertEqual(check(HOUSE), (0, ""))

    def test_each_break_is_named(self):
        cases = [
            ("an include up", {"text/cp437.h": ["console/console.h"]},
             "text/cp437.h: includes console/console.h, up from text/ (floor 0) to console/ (floor 1)"),
            ("an include across", {"files/read_every_byte.h": ["console/console.h"]},
             "across from files/ (floor 1) to console/ (floor 1)"),
            ("the printer calling a command", {"printer/printer.h": ["commands/print.cpp"]},
             "up from printer/ (floor 3) to commands/ (floor 4)"),
            ("quilo-convert on the console", {"convert/csv.cpp": ["console/console.h"]},
             "convert/csv.cpp: includes console/console.h, which convert/ may not"),
            ("quilo-convert on the store's files", {"convert/csv.cpp": ["store/library_file.h"]},
             "which convert/ may not"),
            ("a circle of headers", {"store/record.h": ["store/library_file.h"]},
             "store/library_file.h: includes come back to it: "
             "store/library_file.h -> store/record.h -> store/library_file.h"),
            ("a folder without a floor", {"extra/more.h": []}, "the folder extra has no floor"),
            ("a header that is not there", {"main.cpp": ["commands/gone.h"]},
             "includes commands/gone.h, which is no file of src/"),
        ]
        for name, change, said in cases:
            with self.subTest(name):
                status, stderr = check(dict(HOUSE, **change))
                self.assertEqual(status, 1)
                self.assertIn(said, stderr)


if __name__ == "__main__":
    unittest.main()
