#!/usr/bin/env python3
"""Checks that the includes of src/ keep the floors of the house: a folder
stands only on the folders below it that it is allowed (STANDS_ON), directly
and through every header it reaches by way of other headers, and no chain of
headers comes back to where it began. Every include that names a file of
src/ is read, in quotes or in angle brackets. Says what breaks the rules and
ends with status 1.

usage: tools/check_includes.py [SRC]   (src/ beside tools/ unless given)
"""
import collections
import os
import posixpath
import re
import sys

# The floors, from the ground. A folder never includes from its own floor or
# one above it.
FLOORS = {
    "text": 0,
    "files": 1, "console": 1,
    "store": 2, "printer": 2,
    "commands": 3, "convert": 3,
    "main.cpp": 4,
}
# What each folder may stand on, whether it includes the header itself or
# reaches it through others. quilo-convert never reaches the console: it
# runs without a terminal.
STANDS_ON = {
    "text": set(),
    "files": {"text"},
    "console": {"text"},
    "store": {"files", "text"},
    "printer": {"console", "text"},
    "commands": {"store", "printer", "console", "files", "text"},
    "convert": {"store", "files", "text"},
    "main.cpp": {"commands", "store", "printer", "console", "files", "text"},
}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.MULTILINE)


def folder_of(path):
    """The folder of a path below src/, or the file itself at its top."""
    return path.split("/", 1)[0]


def named_file(path, header, quoted, files):
    """The file of src/ an include names (a path relative to src/), "" for a
    quoted name that is no file of src/, or None for a header from elsewhere.
    A quoted name is looked for beside the file first, as the compiler does."""
    tried = [posixpath.normpath(header)]
    if quoted:
        tried.insert(0, posixpath.normpath(posixpath.join(posixpath.dirname(path), header)))
    for name in tried:
        if name in files:
            return name
    # In angle brackets, a name in a folder of src/ is ours all the same.
    return "" if quoted or folder_of(tried[-1]) in FLOORS else None


def includes_of(src):
    """Each source file below src (a path relative to it) and what it includes:
    the files of src/ it names, and the names that are no file of src/."""
    texts = {}
    for top, folders, names in os.walk(src):
        folders.sort()
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.relpath(os.path.join(top, name), src).replace(os.sep, "/")
                with open(os.path.join(src, path), encoding="utf-8") as source:
                    texts[path] = source.read()
    graph, missing = {}, {}
    for path, text in texts.items():
        graph[path], missing[path] = [], []
        for quoted, angled in INCLUDE.findall(text):
            header = quoted or angled
            found = named_file(path, header, bool(quoted), texts)
            if found:
                graph[path].append(found)
            elif found == "":
                missing[path].append(header)
    return graph, missing


def chains_from(path, graph):
    """Each file the includes of `path` reach, with the shortest chain of
    headers that leads there (the file itself last)."""
    chains = {}
    waiting = collections.deque([(path, [])])
    while waiting:
        at, chain = waiting.popleft()
        for header in graph.get(at, []):
            if header not in chains and header != path:
                chains[header] = chain + [header]
                waiting.append((header, chain + [header]))
    return chains


def shown(folder):
    """A folder as the messages name it: text/, or main.cpp."""
    return folder if folder.endswith(".cpp") else folder + "/"


def why_not(folder, to):
    way = "up" if FLOORS[to] > FLOORS[folder] else "across" if FLOORS[to] == FLOORS[folder] else ""
    if way:
        return "%s from %s (floor %d) to %s (floor %d)" % (way, shown(folder), FLOORS[folder],
                                                           shown(to), FLOORS[to])
    allowed = sorted(STANDS_ON[folder], key=lambda name: (-FLOORS[name], name))
    return "but %s stands on %s only" % (shown(folder), ", ".join(map(shown, allowed)))


def wrong_floors(graph, missing):
    """Each file that reaches a folder it may not stand on, once a folder:
    by its own include where it has one, otherwise through the shortest
    chain of headers. The includes come first, as the reaches follow from them."""
    said, reaches = [], []
    for path in graph:
        folder = folder_of(path)
        if folder not in FLOORS:
            said.append("%s: the folder %s has no floor (tools/check_includes.py names them)"
                        % (path, folder))
            continue
        for header in missing[path]:
            said.append("%s: includes %s, which is no file of src/" % (path, header))
        reached = chains_from(path, graph)
        told = set()
        for header, chain in reached.items():  # the shortest first, its own includes first of all
            to = folder_of(header)
            if to == folder or to not in FLOORS or to in STANDS_ON[folder] or to in told:
                continue
            told.add(to)
            if len(chain) == 1:
                said.append("%s: includes %s, %s" % (path, header, why_not(folder, to)))
            else:
                reaches.append("%s: reaches %s through %s, %s"
                               % (path, header, " -> ".join(chain), why_not(folder, to)))
    return said + reaches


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


def table_stands_on_lower_floors():
    """The table itself goes only down, and a folder stands on all that the
    folders under it stand on."""
    for folder, below in STANDS_ON.items():
        for to in below:
            assert FLOORS[to] < FLOORS[folder], (folder, to)
            assert STANDS_ON[to] <= below, (folder, to)


def main():
    table_stands_on_lower_floors()
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(here), "src")
    graph, missing = includes_of(src)
    said = wrong_floors(graph, missing) + circles(graph)
    if said:
        print("These includes break the floors of %s (tools/check_includes.py):" % src,
              file=sys.stderr)
    for line in said:
        print(line, file=sys.stderr)
    return 1 if said else 0


if __name__ == "__main__":
    sys.exit(main())
