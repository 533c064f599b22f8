"""What goes down the line: the terminal receives only what changed."""
import unittest

import runner
from quilo_tmux import MENU_PROMPT, run_on_pty


class OutputToTheTerminal(unittest.TestCase):
    def test_a_key_that_redraws_the_same_menu_sends_next_to_nothing(self):
        # The same run twice, once with a key that is no command before Q:
        # the menu it redraws is the one on the screen, so ncurses has
        # nothing to send for it (a full redraw would be some 2 KB).
        quit_status, quit_only, _ = run_on_pty(["q"], wait_for=MENU_PROMPT.encode())
        status, with_key, _ = run_on_pty(["x", "q"], wait_for=MENU_PROMPT.encode())
        self.assertEqual((quit_status, status), (0, 0))
        extra = len(with_key) - len(quit_only)
        print("\nbytes: start, menu and Quit %d; one key at the menu %d"
              % (len(quit_only), extra))
        self.assertLessEqual(extra, 16)


if __name__ == "__main__":
    runner.main()
