#!/usr/bin/env python3
"""Turns a tmux pane captured with its colours (capture-pane -p -e) back into
PC text memory: 80x25 cells of a code page 437 byte and an attribute byte,
the .BIN form that ansilove draws in the VGA font.

usage: screen_picture.py src/console/cp437.cpp < capture > screen.bin
"""
import re
import sys

COLUMNS, LINES = 80, 25
# ANSI colour numbers in PC order: PC 1 is blue, ANSI 4 is blue.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# The xterm-256 colours the terminal uses for the 16 PC colours.
XTERM_TO_PC = {n: pc for pc, n in enumerate(
    [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231])}

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def load_table(path):
    """Unicode character to byte, from the program's own glyph table."""
    source = open(path, encoding="utf-8").read()
    codes = re.findall(r"0x([0-9A-Fa-f]+)", source[source.index("{"):])
    glyphs = {}
    for byte, code in enumerate(codes[:256]):
        glyphs.setdefault(chr(int(code, 16)), byte)
    glyphs[" "] = 0x20
    return glyphs


def colour(n):
    if n in XTERM_TO_PC:
        return XTERM_TO_PC[n]
    if n < 8:
        return ANSI_TO_PC[n]
    if n < 16:
        return ANSI_TO_PC[n - 8] + 8
    return 7


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.reverse = 7, 0, False, False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = ANSI_TO_PC[c - 30]
            elif 40 <= c <= 47:
                self.bg = ANSI_TO_PC[c - 40]
            elif 90 <= c <= 97:
                self.fg = ANSI_TO_PC[c - 90] + 8
            elif 100 <= c <= 107:
                self.bg = ANSI_TO_PC[c - 100]
            elif c == 39:
                self.fg = 7
            elif c == 49:
                self.bg = 0
            elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if c == 38:
                    self.fg = colour(codes[i + 2])
                else:
                    self.bg = colour(codes[i + 2]) & 7
                i += 2
            i += 1

    def attribute(self):
        fg, bg = self.fg | (8 if self.bold and self.fg < 8 else 0), self.bg
        if self.reverse:
            fg, bg = bg, fg & 7
        return (bg << 4) | fg


def convert(capture, glyphs):
    cells = bytearray()
    pen = Pen()
    for line in capture.split("\n")[:LINES]:
        row = bytearray()
        pos = 0
        while pos < len(line) and len(row) < 2 * COLUMNS:
            m = SGR.match(line, pos)
            if m:
                pen.apply(m.group(1))
                pos = m.end()
                continue
            row += bytes([glyphs.get(line[pos], ord("?")), pen.attribute()])
            pos += 1
        while len(row) < 2 * COLUMNS:
            row += bytes([0x20, pen.attribute()])
        cells += row
    while len(cells) < 2 * COLUMNS * LINES:
        cells += bytes([0x20, 0])
    return bytes(cells)


if __name__ == "__main__":
    sys.stdout.buffer.write(convert(sys.stdin.read(), load_table(sys.argv[1])))
