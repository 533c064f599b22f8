"""What goes to the terminal: each cell of a screen written once, a new
page only where it differs from the page before, and nothing at all, the
terminal's modes untouched, for a terminal type that is refused."""
import os
import pty
import re
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

import runner
from quilo_tmux import MENU_PROMPT, QUILO, Quilo, library_record, run_on_pty

# Escape sequences and control codes: what is left is the characters written.
_CONTROLS = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z@]|\x1b[()][0-9A-B]|\x1b[=>]|[\x00-\x1f]")


class WhatTheTerminalIsSent(unittest.TestCase):
    def test_no_cell_is_written_twice_on_a_terminal_without_colour_erase(self):
        # tmux-256color cannot erase in a colour, so a clear before the first
        # frame would write all 2,000 cells in the form's colours and then
        # most of them again in black. Start, then Q: two whole screens, the
        # menu and the one Quit leaves, each cell written once (ncurses
        # writes the bottom right cell with one character more).
        status, output, _ = run_on_pty(["q"], wait_for=MENU_PROMPT.encode(),
                                       env={"TERM": "tmux-256color"})
        self.assertEqual(status, 0)
        characters = len(_CONTROLS.sub(b"", output))
        print("\ncharacters written for the menu and Quit's screen: %d" % characters)
        self.assertGreaterEqual(characters, 2 * 2000)
        self.assertLessEqual(characters, 2 * 2000 + 10)

    def test_a_page_of_list_sends_only_what_differs_from_the_page_before(self):
        # Twelve records alike but for their numbers: the second page differs
        # from the first in three numbers. The whole page panel is some
        # 1,400 bytes, and the page blanked first and then written would
        # send some 700.
        folder = tempfile.mkdtemp(prefix="quilo-updates-")
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "QUILO200.DAT"), "wb") as library:
            library.write(library_record(b"Night Harbour", b"Low Water", b"Tidewater", 1) * 12)
        recorded = os.path.join(folder, "page-two.bytes")
        with Quilo(cwd=folder) as quilo:
            quilo.read_library(12)
            quilo.send("l")
            quilo.wait_for("First record to list:")
            quilo.key("Enter")
            quilo.key("Enter")
            quilo.wait_for("Press any key to continue...")
            time.sleep(0.3)  # the cursor placed after the pause's text: the page all sent
            quilo.record_output(recorded)
            quilo.send(" ")
            quilo.wait_for("Record: 6")
            time.sleep(0.3)
            quilo.stop_recording()
            for last_record in ("Record: 9", "Record: 12"):
                quilo.send(" ")
                quilo.wait_for(last_record)
            quilo.send(" ")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)
        with open(recorded, "rb") as page:
            sent = len(page.read())
        print("\nbytes for the second page: %d" % sent)
        self.assertGreater(sent, 0)
        self.assertLessEqual(sent, 200)

    def test_a_refused_terminal_type_keeps_the_terminals_modes(self):
        for term in ("dumb", "nonexistent"):
            with self.subTest(term=term):
                master, slave = pty.openpty()
                try:
                    modes = termios.tcgetattr(slave)
                    run = subprocess.run([QUILO], stdin=slave, stdout=slave,
                                         stderr=subprocess.PIPE, timeout=10,
                                         env=dict(os.environ, TERM=term, LC_ALL="C.UTF-8"))
                    self.assertEqual(run.returncode, 1)
                    self.assertIn(b"quilo: the terminal type", run.stderr)
                    self.assertEqual(termios.tcgetattr(slave), modes)
                    os.set_blocking(master, False)
                    with self.assertRaises(BlockingIOError):  # nothing was sent to it
                        os.read(master, 100)
                finally:
                    os.close(slave)
                    os.close(master)


if __name__ == "__main__":
    runner.main()
