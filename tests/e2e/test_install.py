"""`cmake --install` of this build tree into a scratch prefix: what lands
where, and that it works. (The Debian package is tried by
tests/package/test_debian_package.py, from debian/.)"""
import os
import re
import shlex
import stat
import tempfile
import unittest

import runner
from installed_files import (COMPLETION, COPYRIGHT, DESKTOP_ENTRY, EVERY_FILE, METAINFO, PROGRAM,
                             README, SOURCE, TOOLS, InstalledFileChecks, files_below,
                             missing_tools, run)
from quilo_tmux import Quilo

BUILD = os.environ.get("QUILO_BUILD", "build")
CMAKE = os.environ.get("CMAKE", "cmake")


def cached(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        return re.search(r"^%s:\w+=(.*)$" % name, cache.read(), re.M).group(1)


# A Debug, sanitizer or fuzzing build keeps its own flags, so the hardening
# is looked for only in a build that has Debian's.
HARDENED = cached("QUILO_HARDENED") == "ON"


def read(*path):
    with open(os.path.join(*path), "rb") as file:
        return file.read()


class InstallTest(unittest.TestCase, InstalledFileChecks):
    @classmethod
    def setUpClass(cls):
        missing = missing_tools(dict(TOOLS, tmux="tmux"))
        if missing:
            raise AssertionError("tools are missing: " + missing)
        cls.scratch = tempfile.mkdtemp(prefix="quilo-install-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)

    def test_every_file_where_debian_puts_it(self):
        self.assertEqual(files_below(self.prefix), EVERY_FILE)
        mode = os.stat(os.path.join(self.prefix, PROGRAM)).st_mode
        self.assertTrue(mode & stat.S_IXOTH, "the program is not executable")
        self.check_installed_files(self.prefix, HARDENED)

    def test_the_projects_own_files(self):
        for installed, source in ((COPYRIGHT, "LICENSE"),
                                  (METAINFO, "data/invalid.quilo.quilo.metainfo.xml"),
                                  (COMPLETION, "src/convert/quilo-convert.bash")):
            self.assertEqual(read(self.prefix, installed), read(SOURCE, source), installed)
        # The README's pictures lie beside the installed README, not in a doc/ below it.
        readme = read(SOURCE, "README.md")
        self.assertIn(b"](doc/pictures/menu.png)", readme)
        self.assertEqual(read(self.prefix, README),
                         readme.replace(b"](doc/pictures/", b"](pictures/"))

    def test_desktop_entry_opens_quilo_in_the_home_folder(self):
        # The entry's command, as a desktop would start it: from elsewhere,
        # with the installed programs on PATH and a library in the home folder.
        with open(os.path.join(self.prefix, DESKTOP_ENTRY)) as entry:
            command = next(line.split("=", 1)[1].strip() for line in entry
                           if line.startswith("Exec="))
        home = tempfile.mkdtemp(prefix="quilo-home-", dir=self.scratch)
        with open(os.path.join(home, "QUILO200.DAT"), "wb") as library:
            library.write(bytes(128) * 2)
        launcher = os.path.join(self.scratch, "launch")
        with open(launcher, "w") as script:
            script.write("#!/bin/sh\nexec %s\n" % " ".join(map(shlex.quote, shlex.split(command))))
        os.chmod(launcher, 0o755)
        path = os.path.join(self.prefix, "bin") + os.pathsep + os.environ["PATH"]
        # the launcher's shells exec their way to quilo itself
        with Quilo(cwd=self.scratch, env={"HOME": home, "PATH": path}, program=launcher,
                   process_name="quilo") as quilo:
            quilo.read_library(2)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


if __name__ == "__main__":
    runner.main()
