"""An 80x24 terminal, the size most open at: every screen shows lines 1 to 24
of the 80x25 screen exactly, cell for cell and colour for colour. Below
80x24 the notice says what is needed and how to leave, wrapped to the
window, and Q or Ctrl-C there ends the program with the rescue copy."""
import os
import shutil
import signal
import tempfile
import unittest

import runner
from quilo_tmux import MENU_PROMPT, NOTICE, Quilo, library_record, wait_for_file
from test_terminal_resize import differences, settled_screen, type_keys

# An lp that takes nothing and never ends, until it is killed: Print's
# progress panel stands meanwhile, and the job then counts as refused.
HELD_LP = """#!/bin/sh
PATH=/usr/bin:/bin
echo $$ > "$(dirname "$0")/lp.pid.part" && mv "$(dirname "$0")/lp.pid.part" "$(dirname "$0")/lp.pid"
exec sleep 600
"""


def install_held_lp(folder, _):
    with open(os.path.join(folder, "lp"), "w") as f:
        f.write(HELD_LP)
    os.chmod(os.path.join(folder, "lp"), 0o755)


def end_held_lp(folder, _):
    os.kill(int(wait_for_file(os.path.join(folder, "lp.pid"))), signal.SIGKILL)


def full_library_file(_, work):
    with open(os.path.join(work, "QUILO200.DAT"), "wb") as f:
        f.write(library_record("Night Harbour") * 4096)

# Each screen: its name, the keys that lead to it from the screen before
# (or what is done meanwhile, to the folder on PATH or the working folder),
# and a text that shows it is drawn. Together they pass through the menu, every
# dialog of Read and Write that a run can reach without a full disk,
# Print's dialog and progress panel, the entry form and its Save/Abort
# dialog, and every panel of List, Find and Delete.
SCREENS = [
    ("menu", [], MENU_PROMPT),
    ("cannot-read", ["r"], "Can't open the file to read."),
    ("nothing-to-write", ["x"] + ["w"], "There are no records to write."),
    ("can't-access-printer", ["x", "p"], "CAN'T ACCESS PRINTER"),
    ("entry form", ["x", "a"], "Record No.:  1"),
    ("entry form filled in", ["Night Harbour", "Enter", "Low Water", "Enter", "Tidewater",
                              "Enter", "2", "Enter"], "Command (S,A):"),
    ("Save or Abort answered", ["s"], "Record No.:  2"),
    ("overwrite-the-file", ["QUIT", "Enter", "w", "w"], "Overwrite file on disk (y/n)?"),
    ("overwrite-the-library", ["n", "r"], "Overwrite file in memory (y/n)?"),
    ("list question", ["n", "l"], "Last record to list:"),
    ("list page", ["Enter", "Enter"], "Press any key to continue..."),
    ("find question", ["x", "f"], "Enter search string:"),
    ("find match", ["harb", "Enter"], "Find more matches (y/n)?"),
    ("delete question", ["n", "d"], "Delete which record:"),
    ("delete confirmation", ["1", "Enter"], "Command (D,K):"),
    ("menu after Keep", ["k"], "    1 records in the library"),
    ("print progress", [install_held_lp, "p"], "Printing record number 1 of 1"),
    ("refused job", [end_held_lp], "CAN'T ACCESS PRINTER"),
    ("menu after the refused job", ["x"], MENU_PROMPT),
    ("a full library", [full_library_file, "r", "y"], " 4096 records in the library"),
    ("library-full", ["a"], "The library is full: 4096 records."),
    ("menu after library-full", ["x"], MENU_PROMPT),
]


def without_lp():
    """A PATH that holds what the session needs (tmux, and sleep for the
    pane's shell once the program has ended, and for the held lp) but no
    lp yet."""
    folder = tempfile.mkdtemp(prefix="quilo-path-")
    for program in ("tmux", "sleep"):
        os.symlink(shutil.which(program), os.path.join(folder, program))
    return folder


def screens_at(height):
    """Every screen of SCREENS and its cursor in a terminal 80 wide and
    `height` high, with no lp to print with."""
    shown = {}
    folder = without_lp()
    with Quilo(height=height, env={"PATH": folder}) as quilo:
        for name, keys, text in SCREENS:
            for key in keys:
                if callable(key):
                    key(folder, quilo.cwd)
                else:
                    type_keys(quilo, [key])
            shown[name] = settled_screen(quilo, text)
        quilo.send("q")
        assert quilo.exit_status() == 0
    return shown


class At80x24(unittest.TestCase):
    def test_every_screen_shows_its_first_24_lines_as_at_80x25(self):
        full = screens_at(25)
        short = screens_at(24)
        for name, _, _ in SCREENS:
            with self.subTest(screen=name):
                cells, cursor = full[name]
                self.assertEqual(len(short[name][0]), 24)
                # The 25th line is blank on every screen: nothing is lost.
                self.assertEqual({cell[0] for cell in cells[24]} - {" "}, set())
                self.assertLessEqual(cursor[1], 24)
                found = differences((cells[:24], cursor), short[name])
                self.assertEqual(found, [], "%d cells differ" % len(found))


# The notice as each size shows it, its lines in order from the top.
NOTICES = [
    (79, 24, [NOTICE]),
    (60, 20, [NOTICE]),
    (30, 10, ["Please make the terminal at", "least 80x24, or press Q to", "quit."]),
    (12, 3, ["80x24, or Q", "to quit."]),
]


class SmallTerminal(unittest.TestCase):
    def test_the_notice_is_wrapped_to_the_window(self):
        for width, height, expected in NOTICES:
            with self.subTest(size="%dx%d" % (width, height)), \
                    Quilo(width=width, height=height) as quilo:
                lines = quilo.wait_for(expected[-1])
                self.assertEqual(len(lines), height)
                shown = [line.strip() for line in lines if line.strip()]
                self.assertEqual(shown, expected)
                for line in lines:
                    self.assertLessEqual(len(line), width)
                    # centred: as many blanks on the left as on the right, or one fewer
                    text = line.strip()
                    if text:
                        left = len(line) - len(line.lstrip())
                        self.assertIn(width - len(text) - 2 * left, (0, 1), line)
                # Other keys are discarded: the notice stays, the program runs.
                type_keys(quilo, ["x", "a", "Enter"])
                quilo.key("Escape")
                quilo.key("C-d")
                self.assertEqual([line.strip() for line in quilo.wait_for(expected[-1])
                                  if line.strip()], expected)
                quilo.send("Q")
                self.assertEqual(quilo.exit_status(), 0)

    def test_q_and_ctrl_c_at_the_notice_end_the_program_with_the_rescue_copy(self):
        cases = [
            # key at the notice, exit status, a record added and never written
            ("q", 0, False),
            ("Q", 0, True),
            ("C-c", 130, False),
            ("C-c", 130, True),
        ]
        for key, status, unsaved in cases:
            with self.subTest(key=key, unsaved=unsaved), Quilo() as quilo:
                quilo.wait_for(MENU_PROMPT)
                if unsaved:
                    type_keys(quilo, ["a", "Night Harbour", "Enter", "Enter", "Enter", "Enter"])
                    quilo.wait_for("Command (S,A):")
                    quilo.send("s")
                    quilo.wait_for("Record No.:  2")
                quilo.resize(60, 20)
                quilo.wait_for(NOTICE)
                if key == "C-c":
                    quilo.key(key)
                else:
                    quilo.send(key)
                self.assertEqual(quilo.exit_status(), status)
                self.assertIn("icanon", quilo.tty_settings().split())
                self.assertFalse(quilo.alternate_screen())
                if unsaved:
                    self.assertEqual(os.listdir(quilo.cwd), ["QUILO200.SAV"])
                    with open(os.path.join(quilo.cwd, "QUILO200.SAV"), "rb") as f:
                        self.assertEqual(f.read(), library_record("Night Harbour"))
                    # the farewell the program leaves on the terminal names it
                    self.assertTrue(any("QUILO200.SAV" in line for line in quilo.lines()),
                                    quilo.lines())
                else:
                    self.assertEqual(os.listdir(quilo.cwd), [])


if __name__ == "__main__":
    runner.main()
