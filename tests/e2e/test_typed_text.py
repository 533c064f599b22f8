"""Text pasted into the entry form as UTF-8: what the PC lacks is romanised
as quilo-convert romanises it (Ж is Zh), ♥ and ☺ stay characters, ♪ is
left out with its blank and neither ends a field nor answers."""
import os
import shutil
import tempfile
import unittest

import runner
from quilo_tmux import MENU_PROMPT, Quilo, library_record


class TypedTextTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-e2e-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)

    def test_pasted_record_is_written_as_shown(self):
        with Quilo(cwd=self.directory) as quilo:
            quilo.wait_for(MENU_PROMPT)
            quilo.send("a")
            quilo.wait_for("(Enter QUIT as Artist to end Add)")
            for text in ("Best ♪ Songs Ж", "Sigur Rós – Takk", "Guns N’ Roses ♥☺", "2"):
                quilo.send(text)
                quilo.key("Enter")
            quilo.wait_for("Command (S,A):")
            lines = quilo.lines()
            self.assertEqual(lines[12][22:40], "Best Songs Zh     ")
            self.assertEqual(lines[13][22:40], "Sigur Rós - Takk  ")
            self.assertEqual(lines[14][22:44], "Guns N' Roses ♥☺".ljust(21) + "]")
            # ♪ at the prompt is nothing, ♥ no answer; s saves.
            quilo.send("♪♥s")
            quilo.wait_for(" Record No.:  2")
            quilo.end_add(1)
            quilo.send("w")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

        expected = library_record(b"Best Songs Zh", b"Sigur R\xa2s - Takk",
                                  b"Guns N' Roses \x03\x01", 2)
        with open(os.path.join(self.directory, "QUILO200.DAT"), "rb") as f:
            self.assertEqual(f.read(), expected)


if __name__ == "__main__":
    runner.main()
