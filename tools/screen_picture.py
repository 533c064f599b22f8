#!/usr/bin/env python3
"""Turns a tmux pane captured with its colours (capture-pane -p -e) back into
PC text memory: 80x25 cells of a code page 437 byte and an attribute byte,
the .BIN form that ansilove draws in the VGA font.

usage: screen_picture.py src/console/cp437.cpp < capture > screen.bin
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
from quilo_tmux import parse_cells  # noqa: E402

COLUMNS, LINES = 80, 25
# ANSI colour numbers in PC order: PC 1 is blue, ANSI 4 is blue.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# The xterm-256 colours the terminal uses for the 16 PC colours.
XTERM_TO_PC = {n: pc for pc, n in enumerate(
    [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231])}


def load_table(path):
    """Unicode character to byte, from the program's own glyph table."""
    source = open(path, encoding="utf-8").read()
    codes = re.findall(r"0x([0-9A-Fa-f]+)", source[source.index("{"):])
    glyphs = {}
    for byte, code in enumerate(codes[:256]):
        glyphs.setdefault(chr(int(code, 16)), byte)
    glyphs[" "] = 0x20
    return glyphs


def pc_colour(terminal_colour, default):
    """A terminal's colour number (None: its default) as a PC colour."""
    if terminal_colour is None:
        return default
    if terminal_colour in XTERM_TO_PC:
        return XTERM_TO_PC[terminal_colour]
    if terminal_colour < 16:
        return ANSI_TO_PC[terminal_colour & 7] + (terminal_colour & 8)
    return default


def attribute(cell):
    fg, bg = pc_colour(cell.fg, 7), pc_colour(cell.bg, 0) & 7
    if cell.bold and fg < 8:
        fg += 8
    if cell.reverse:
        fg, bg = bg, fg & 7
    return (bg << 4) | fg


def convert(capture, glyphs):
    rows = parse_cells(capture, COLUMNS)[:LINES]
    cells = bytearray()
    for row in rows:
        for cell in row:
            cells += bytes([glyphs.get(cell.char, ord("?")), attribute(cell)])
    cells += bytes([0x20, 0]) * (COLUMNS * LINES - len(cells) // 2)
    return bytes(cells)


if __name__ == "__main__":
    sys.stdout.buffer.write(convert(sys.stdin.read(), load_table(sys.argv[1])))
