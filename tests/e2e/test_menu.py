"""The menu as a person sees it, and Quit."""
import unittest

import runner
from quilo_tmux import MENU_PROMPT, Quilo


class MenuTest(unittest.TestCase):
    def test_menu_then_quit(self):
        with Quilo() as quilo:
            lines = quilo.wait_for(MENU_PROMPT)
            self.assertEqual(lines[2][18:61].rstrip(), " QUILO.EXE : Melvarion")
            self.assertEqual(lines[6][18:61].rstrip(), "         0 records in the library")
            self.assertEqual(quilo.cursor(), (54, 19))
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


if __name__ == "__main__":
    runner.main()
