"""The menu on real terminals: cell for cell, its colours on each kind of
terminal, centred in a larger one, and the notice in a smaller one."""
import os
import subprocess
import tempfile
import unittest

import runner
from quilo_tmux import MENU_PROMPT, NOTICE, Quilo

PANEL = [
    "",
    " QUILO.EXE : Melvarion",
    "",
    "   Version 2.00       Compiled 01/23/88",
    "",
    "         0 records in the library",
    "",
    "           (A)dd new CD's",
    "           (L)ist CD's",
    "           (F)ind CD's",
    "           (P)rint CD library",
    "           (S)ort CD library",
    "           (D)elete CD",
    "           (R)ead file from disk",
    "           (W)rite file to disc",
    "           (Q)uit",
    "",
    "       Command (A,L,F,P,S,D,R,W,Q):",
    "", "", "", "",
]


def menu_screen():
    """The 25 lines of the menu screen: black, with the panel at (19,2)-(61,23)."""
    blank = " " * 80
    lines = [blank] * 25
    for i, text in enumerate(PANEL):
        lines[1 + i] = " " * 18 + text.ljust(43) + " " * 19
    return lines


def in_panel(column, line):
    return 19 <= column <= 61 and 2 <= line <= 23


def terminfo_dir():
    """Terminal types of our own, compiled with tic: 16 colours, and types
    without the alternate screen, so what quilo leaves behind stays visible."""
    directory = tempfile.mkdtemp(prefix="quilo-terminfo-")
    source = os.path.join(directory, "quilo.src")
    with open(source, "w") as out:
        out.write("quilo-16|16 colours, colors#16, pairs#256, use=tmux-256color,\n"
                  "quilo-256-main|no alternate screen, smcup@, rmcup@, use=tmux-256color,\n")
    subprocess.run(["tic", "-x", "-o", directory, source], check=True, capture_output=True)
    return directory


class MenuOnTheTerminal(unittest.TestCase):
    def test_menu_cell_for_cell_then_quit(self):
        with Quilo() as quilo:
            quilo.wait_for(MENU_PROMPT)
            self.assertEqual(quilo.lines(), menu_screen())
            self.assertEqual(quilo.cursor(), (54, 19))
            cells = quilo.cells()
            for line in range(1, 26):
                for column in range(1, 81):
                    cell = cells[line - 1][column - 1]
                    # light grey on blue inside the panel, black on black outside
                    expected = (248, 19) if in_panel(column, line) else (16, 16)
                    self.assertEqual((cell.fg, cell.bg), expected, (column, line))
                    self.assertFalse(cell.bold or cell.reverse, (column, line))
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
            settings = quilo.tty_settings().split()
            self.assertIn("icanon", settings)
            self.assertIn("echo", settings)
            self.assertIn("isig", settings)
            self.assertFalse(quilo.alternate_screen())

    def test_colours_on_each_kind_of_terminal(self):
        terminfo = terminfo_dir()
        # (TERM, a cell of the panel, a black cell): (fg, bg, reverse)
        cases = [
            ("tmux-256color", (248, 19, False), (16, 16, False)),
            ("quilo-16", (7, 4, False), (0, 0, False)),
            ("screen", (7, 4, False), (0, 0, False)),  # eight colours
            ("xterm-mono", (None, None, True), (None, None, False)),
            ("vt100", (None, None, True), (None, None, False)),
        ]
        for term, panel, black in cases:
            with self.subTest(term=term), Quilo(term=term, env={"TERMINFO": terminfo}) as quilo:
                quilo.wait_for(MENU_PROMPT)
                self.assertEqual(quilo.lines(), menu_screen())
                cells = quilo.cells()
                for column, line, expected in [(19, 2, panel), (40, 12, panel), (61, 23, panel),
                                               (1, 1, black), (18, 2, black), (62, 23, black),
                                               (80, 25, black)]:
                    cell = cells[line - 1][column - 1]
                    self.assertEqual((cell.fg, cell.bg, cell.reverse), expected, (column, line))

    def test_quit_leaves_white_on_black_without_an_alternate_screen(self):
        with Quilo(term="quilo-256-main", env={"TERMINFO": terminfo_dir()}) as quilo:
            quilo.wait_for(MENU_PROMPT)
            quilo.send("Q")
            self.assertEqual(quilo.exit_status(), 0)
            self.assertEqual(quilo.lines(), [" " * 80] * 25)
            # ncurses hands the bottom line back to the shell, cleared, for its prompt
            self.assertEqual({cell.bg for row in quilo.cells()[:24] for cell in row}, {16})

    def test_centred_in_a_larger_terminal(self):
        with Quilo(width=100, height=30) as quilo:
            quilo.wait_for(MENU_PROMPT)
            lines = quilo.lines()
            self.assertEqual(len(lines), 30)
            expected = [" " * 100] * 30
            for i, line in enumerate(menu_screen()):
                expected[2 + i] = " " * 10 + line + " " * 10
            self.assertEqual(lines, expected)
            self.assertEqual(quilo.cursor(), (64, 21))
            cells = quilo.cells()
            self.assertEqual((cells[3][28].fg, cells[3][28].bg), (248, 19))  # the panel's corner
            for column, line in [(1, 1), (100, 30), (28, 4), (11, 3), (90, 27)]:
                self.assertEqual(cells[line - 1][column - 1].bg, 16, (column, line))

    def test_small_terminal_shows_a_notice_until_it_grows(self):
        with Quilo(width=60, height=20) as quilo:
            lines = quilo.wait_for(NOTICE)
            self.assertFalse(any("QUILO" in line for line in lines))
            quilo.send("x")  # typed while the notice stands: discarded
            quilo.key("Escape")
            quilo.resize(80, 25)
            quilo.wait_for(MENU_PROMPT)
            self.assertEqual(quilo.lines(), menu_screen())
            self.assertEqual(quilo.cursor(), (54, 19))
            quilo.resize(79, 25)
            quilo.wait_for(NOTICE)
            quilo.resize(80, 25)
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


if __name__ == "__main__":
    runner.main()
