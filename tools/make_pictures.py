#!/usr/bin/env python3
"""Makes the pictures of the README from the real program: quilo runs in
tmux at 80x25, each screen is captured with its colours, turned back into
PC text memory and drawn in the VGA font by ansilove.

usage: tools/make_pictures.py [path of quilo]   (needs tmux and ansilove)
"""
import os
import struct
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
sys.path.insert(0, os.path.join(root, "tools"))
os.environ["QUILO"] = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
    os.environ.get("QUILO", os.path.join(root, "build", "quilo"))

from quilo_tmux import Quilo  # noqa: E402
import screen_picture  # noqa: E402

PICTURES = os.path.join(root, "doc", "pictures")
CP437 = os.path.join(root, "src", "console", "cp437.cpp")

LIBRARY = [
    ("Night Harbour", "After the Rain", "Saltmarsh", 1),
    ("Night Harbour", "Blue Orchard", "Saltmarsh", 2),
    ("Tide Pool", "Lanterns on the Water", "Greywell", 1),
    ("Ysolde Brun", "Caf\x82 des Ombres", "Lumi\x8are", 1),
]


def record(artist, title, label, discs):
    field = lambda text, width: text.encode("latin-1").ljust(width, b"\0")
    return (struct.pack("<H", 0) + field(artist, 51) + field(title, 51) + field(label, 22)
            + struct.pack("<H", discs))


def picture(quilo, name):
    glyphs = screen_picture.load_table(CP437)
    cells = screen_picture.convert(quilo.coloured(), glyphs)
    with tempfile.NamedTemporaryFile(suffix=".bin") as screen:
        screen.write(cells)
        screen.flush()
        subprocess.run(["ansilove", "-q", "-t", "bin", "-c", "80", "-o",
                        os.path.join(PICTURES, name + ".png"), screen.name], check=True)


def main():
    os.makedirs(PICTURES, exist_ok=True)
    work = tempfile.mkdtemp(prefix="quilo-pictures-")
    with open(os.path.join(work, "QUILO200.DAT"), "wb") as library:
        library.write(b"".join(record(*r) for r in LIBRARY))
    with Quilo(cwd=work) as quilo:
        quilo.wait_for("Command (A,L,F,P,S,D,R,W,Q):")
        quilo.send("r")
        quilo.wait_for("    4 records in the library")
        picture(quilo, "menu")
        quilo.send("a")
        quilo.wait_for("Enter Artist")
        quilo.send("Marguerite Solano")
        quilo.key("Enter")
        quilo.send("Songs from the Lighthouse")
        quilo.key("Enter")
        quilo.send("Harbourlight")
        quilo.wait_for("Harbourlight")
        picture(quilo, "entry-form")
        quilo.key("Enter")
        quilo.send("2")
        quilo.key("Enter")
        quilo.wait_for("Command (S,A):")
        quilo.send("s")
        quilo.wait_for("Record No.:  6")
        quilo.send("QUIT")
        quilo.key("Enter")
        quilo.wait_for("    5 records in the library")
        quilo.send("l")
        quilo.wait_for("First record to list:")
        quilo.key("Enter")
        quilo.key("Enter")
        quilo.wait_for("Press any key to continue...")
        picture(quilo, "list")


if __name__ == "__main__":
    main()
