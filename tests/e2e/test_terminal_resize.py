"""Growing back after a spell below 80x24: every screen comes back as it
was, cell for cell and colour for colour, in 256 and in 8 colours."""
import time
import unittest

import runner
from quilo_tmux import MENU_PROMPT, NOTICE, Quilo

# Each screen: its name, a text that shows it is drawn, and the keys that
# lead on to the next.
STEPS = [
    ("menu", MENU_PROMPT, ["a", "Night Harbour", "Enter", "Low Water", "Enter"]),
    ("entry form with a record typed", "[Low Water ", ["Tidewater", "Enter", "2", "Enter"]),
    ("Save or Abort dialog", "Command (S,A):", []),
]

# A blank that tmux leaves out of its capture: erased by the terminal (on
# a terminal that erases in the current colour), its colour not told.
ERASED = "erased"


def type_keys(quilo, keys):
    for key in keys:
        if key == "Enter":
            quilo.key("Enter")
        else:
            quilo.send(key)


def shown(cell):
    """What a person sees of a cell: of a blank, its background alone.
    Every cell quilo draws has colours of its own (or, without colours,
    none at all), so a blank in the default colours was erased."""
    if cell.char == " " and not cell.reverse:
        return ERASED if cell.bg is None else (" ", cell.bg)
    return (cell.char, cell.fg, cell.bg, cell.bold, cell.reverse)


def settled_screen(quilo, text, timeout=10.0):
    """What the screen shows, and the cursor, once the text stands and two
    looks agree."""
    deadline = time.monotonic() + timeout
    quilo.wait_for(text, timeout)
    last = None
    while True:
        now = ([[shown(cell) for cell in row] for row in quilo.cells()], quilo.cursor())
        if now == last or time.monotonic() > deadline:
            return now
        last = now
        time.sleep(0.2)


def differences(expected, seen):
    """The cells (column, line, expected, seen) that differ, and the cursor
    if it does. An erased blank matches any blank: only its colour is unknown."""
    found = []
    for line, (expected_row, seen_row) in enumerate(zip(expected[0], seen[0])):
        for column, (want, got) in enumerate(zip(expected_row, seen_row)):
            blanks = all(cell == ERASED or cell[0] == " " for cell in (want, got))
            if want != got and not (blanks and ERASED in (want, got)):
                found.append((column + 1, line + 1, want, got))
    if expected[1] != seen[1]:
        found.append(("cursor", expected[1], seen[1]))
    return found


def grown_back(quilo, text):
    """Shrinks the terminal to 60x20 (the notice stands), grows it back to
    80x25, and gives the screen then."""
    quilo.resize(60, 20)
    quilo.wait_for(NOTICE)
    quilo.resize(80, 25)
    return settled_screen(quilo, text)


class ResizedAndGrownBack(unittest.TestCase):
    def check_terminal(self, term, form_colours):
        # The screens as a run that is never resized shows them.
        expected = {}
        with Quilo(term=term) as quilo:
            for name, text, keys in STEPS:
                expected[name] = settled_screen(quilo, text)
                type_keys(quilo, keys)
            quilo.send("a")
            self.quit_from_the_entry_form(quilo)
        # the menu's (A)dd: light grey on blue, not bold
        self.assertEqual(expected["menu"][0][8][29], ("(",) + form_colours)

        with Quilo(term=term) as quilo:
            for name, text, keys in STEPS:
                with self.subTest(screen=name):
                    before = settled_screen(quilo, text)
                    found = differences(expected[name], before)
                    self.assertEqual(found, [], "%d differ before the resize" % len(found))
                    after = grown_back(quilo, text)
                    found = differences(expected[name], after)
                    self.assertEqual(found, [], "%d differ after growing back" % len(found))
                type_keys(quilo, keys)
            # Abort: the next entry form, drawn after all the resizes, still in its colours.
            quilo.send("a")
            screen = settled_screen(quilo, "Record No.:  1")
            self.assertEqual(screen[0][12][7], ("E",) + form_colours)
            self.quit_from_the_entry_form(quilo)

    def quit_from_the_entry_form(self, quilo):
        quilo.wait_for("Record No.:  1")
        type_keys(quilo, ["QUIT", "Enter"])
        quilo.wait_for(MENU_PROMPT)
        quilo.send("q")
        self.assertEqual(quilo.exit_status(), 0)

    def test_256_colours(self):
        for term in ("xterm-256color", "tmux-256color"):
            with self.subTest(term=term):
                self.check_terminal(term, (248, 19, False, False))

    def test_8_colours(self):
        for term in ("xterm", "screen"):
            with self.subTest(term=term):
                self.check_terminal(term, (7, 4, False, False))


if __name__ == "__main__":
    runner.main()
