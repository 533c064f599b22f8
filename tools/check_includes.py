#!/usr/bin/env python3
"""Checks that the includes of src/ keep the floors of the house: every
include of another folder's header goes down, never up nor across, so no
two folders can include each other, and no chain of headers comes back to
where it began. Says what breaks the rule and ends with status 1.

usage: tools/check_includes.py [SRC]   (src/ beside tools/ unless given)

The floors, from the ground. The printer is a floor of its own below the
commands: Print calls the printer, and the printer knows no command.
"""
import os
import re
import sys

FLOORS = {
    "text": 0,
    "files": 1, "console": 1,
    "store": 2,
    "printer": 3, "convert": 3,
    "commands": 4,
    "main.cpp": 5,
}
# What a folder may not include although it lies below: quilo-convert
# stands on the record's layout alone, never on the console or the rest
# of the store, which draw on the screen.
FORBIDDEN = {
    "convert": lambda header: header.startswith("console/") or (
        header.startswith("store/") and header != "store/record.h"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The folder of a path below src/, or the file itself at its top."""
    return path.split("/", 1)[0]


def includes_of(src):
    """Each source file below src (a path relative to it) and the headers it includes."""
    graph = {}
    for top, folders, files in os.walk(src):
        folders.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.relpath(os.path.join(top, name), src)
            with open(os.path.join(src, path), encoding="utf-8") as source:
                graph[path] = INCLUDE.findall(source.read())
    return graph


def wrong_floors(graph):
    said = []
    for path, headers in graph.items():
        folder = folder_of(path)
        if folder not in FLOORS:
            said.append("%s: the folder %s has no floor (tools/check_includes.py names them)"
                        % (path, folder))
            continue
        for header in headers:
            if header not in graph:
                said.append("%s: includes %s, which is no file of src/" % (path, header))
                continue
            to = folder_of(header)
            if to == folder or to not in FLOORS:
                continue
            if FLOORS[to] >= FLOORS[folder]:
                way = "up" if FLOORS[to] > FLOORS[folder] else "across"
                said.append("%s: includes %s, %s from %s/ (floor %d) to %s/ (floor %d)"
                            % (path, header, way, folder, FLOORS[folder], to, FLOORS[to]))
            elif folder in FORBIDDEN and FORBIDDEN[folder](header):
                said.append("%s: includes %s, which %s/ may not" % (path, header, folder))
    return said


def circles(graph):
    """Each chain of includes that comes back to where it began, once."""
    found, done = [], set()

    def visit(path, chain):
        if path in chain:
            circle = chain[chain.index(path):]
            start = circle.index(min(circle))
            circle = circle[start:] + circle[:start]
            if circle not in found:
                found.append(circle)
            return
        if path in done:
            return
        for header in graph.get(path, []):
            visit(header, chain + [path])
        done.add(path)

    for path in graph:
        visit(path, [])
    return ["%s: includes come back to it: %s" % (circle[0], " -> ".join(circle + circle[:1]))
            for circle in found]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(here), "src")
    graph = includes_of(src)
    said = wrong_floors(graph) + circles(graph)
    if said:
        print("These includes break the floors of %s (tools/check_includes.py):" % src,
              file=sys.stderr)
    for line in said:
        print(line, file=sys.stderr)
    return 1 if said else 0


if __name__ == "__main__":
    sys.exit(main())
