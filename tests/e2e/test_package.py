"""The Debian package and `cmake --install`: what lands where, and that it works.

Both are made from the build tree this test belongs to, into scratch folders.
"""
import os
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import unittest

from quilo_tmux import MENU_PROMPT, Quilo

BUILD = os.environ.get("QUILO_BUILD", "build")
CMAKE = os.environ.get("CMAKE", "cmake")
CPACK = os.environ.get("CPACK", "cpack")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Where Debian puts each file, below the install prefix.
PROGRAM = "bin/quilo"
CONVERTER = "bin/quilo-convert"
MAN_PAGE = "share/man/man1/quilo.1.gz"
CONVERTER_MAN_PAGE = "share/man/man1/quilo-convert.1.gz"
DESKTOP_ENTRY = "share/applications/quilo.desktop"
COPYRIGHT = "share/doc/quilo/copyright"
README = "share/doc/quilo/README.md"
CHANGELOG = "share/doc/quilo/changelog.gz"
# The README's pictures go beside it, where the installed README's links point.
PICTURES = {"share/doc/quilo/pictures/%s.png" % name for name in ("menu", "entry-form", "list")}
PROGRAMS = {PROGRAM, CONVERTER}
EVERY_FILE = PROGRAMS | {MAN_PAGE, CONVERTER_MAN_PAGE, DESKTOP_ENTRY, COPYRIGHT, README,
                         CHANGELOG} | PICTURES


def run(*command, cwd=None, env=None):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s%s" % (
            " ".join(command), done.returncode, done.stdout, done.stderr))
    return done


def files_below(root):
    """The regular files below root, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def cached(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        return re.search(r"^%s:\w+=(.*)$" % name, cache.read(), re.M).group(1)


def project_version():
    return cached("CMAKE_PROJECT_VERSION")


# A Debug, sanitizer or fuzzing build is not what a package is made of: it
# keeps its own flags, so the hardening (and lintian's word on it) is looked
# for only in the build that is packaged.
HARDENED = cached("QUILO_HARDENED") == "ON"


class InstalledFileChecks:
    """What the installed files must be for man-db and for a reproducible build."""

    def check_gzipped_alike_every_time(self, path):
        with open(path, "rb") as packed:
            header = packed.read(10)
        # No file name (flag bit 3) and no time stamp: gzip -n.
        self.assertEqual(header[:3], b"\x1f\x8b\x08", path)
        self.assertEqual(header[3] & 0x08, 0, "the gzip header of %s holds a file name" % path)
        self.assertEqual(header[4:8], b"\0\0\0\0", "the gzip header of %s holds a time" % path)

    def check_installed_files(self, prefix):
        for path in (MAN_PAGE, CONVERTER_MAN_PAGE, CHANGELOG):
            self.check_gzipped_alike_every_time(os.path.join(prefix, path))
        self.check_man_page(os.path.join(prefix, MAN_PAGE))
        self.check_converter_man_page(os.path.join(prefix, CONVERTER_MAN_PAGE))
        self.check_desktop_entry(os.path.join(prefix, DESKTOP_ENTRY))
        if HARDENED:
            self.check_hardened(os.path.join(prefix, PROGRAM))
            self.check_hardened(os.path.join(prefix, CONVERTER))
        version = run(os.path.join(prefix, CONVERTER), "--version").stdout
        self.assertEqual(version, "quilo-convert %s\n" % project_version())

    def show_man_page(self, path):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
        shown = run("man", "--warnings", "-l", path, env=env)
        self.assertEqual(shown.stderr, "", "man warns about %s" % path)
        return shown.stdout

    def check_converter_man_page(self, path):
        text = self.show_man_page(path)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "FORMATS", "OPTIONS", "EXIT STATUS",
                        "EXAMPLES"):
            self.assertRegex(text, r"(?m)^%s$" % section)
        for option in ("--force", "--transliterate", "--truncate", "--from", "--to"):
            self.assertIn(option, text)
        self.assertIn('"quilo-convert - ', run("lexgrog", path).stdout)

    def check_desktop_entry(self, path):
        # desktop-file-validate says nothing of a sound entry.
        self.assertEqual(run("desktop-file-validate", path).stdout, "")
        with open(path) as entry:
            keys = dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)
        self.assertEqual(keys["Terminal"], "true")
        self.assertEqual(keys["Type"], "Application")
        # Started from a menu, QUILO's library file is the one in the home folder.
        self.assertEqual(keys["Exec"], 'sh -c "cd && exec quilo"')

    def check_hardened(self, path):
        """What Debian's hardening flags leave in a program."""
        elf = run("readelf", "--file-header", "--program-headers", "--dynamic", "--dyn-syms",
                  "--wide", path).stdout
        for pattern, missing in ((r"Type:\s+DYN", "is no position-independent executable"),
                                 (r"\(FLAGS\)\s+BIND_NOW", "is not bound at start"),
                                 (r"\(FLAGS_1\)\s+Flags: NOW PIE", "is not bound at start"),
                                 (r"\bGNU_RELRO\b", "has no read-only relocations"),
                                 (r"\b__stack_chk_fail@", "has no stack protector"),
                                 (r"\b__\w+_chk@", "uses no fortified functions")):
            self.assertTrue(re.search(pattern, elf), "%s %s" % (path, missing))
        # libcups and the thirty libraries behind it are loaded only to learn
        # the printer's paper, so that starting the program costs little.
        self.assertNotRegex(elf, r"\(NEEDED\).*libcups", "%s starts with libcups" % path)

    def check_man_page(self, path):
        text = self.show_man_page(path)
        self.assertIn("QUILO200.DAT", text)
        self.assertIn("QUILO200.SAV", text)
        # The record layout is a table: tbl must have run, so no request shows.
        self.assertNotIn(".TS", text)
        self.assertNotIn("T{", text)
        self.assertRegex(text, r"(?m)^\s*2\s+51\s+artist\s")
        self.assertRegex(text, r"(?m)^\s*126\s+2\s+discs\s")
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS"):
            self.assertRegex(text, r"(?m)^%s$" % section)

        # mandb takes the whatis line from the NAME section.
        whatis = run("lexgrog", path).stdout
        self.assertIn('"quilo - ', whatis)


class PackageTest(unittest.TestCase, InstalledFileChecks):
    @classmethod
    def setUpClass(cls):
        for tool in ("dpkg-deb", "dpkg-shlibdeps", "man", "lexgrog", "tmux", "lintian",
                     "desktop-file-validate", "readelf"):
            if not shutil.which(tool):
                raise AssertionError("%s is missing: apt-get install dpkg-dev file man-db tmux "
                                     "lintian desktop-file-utils binutils" % tool)
        cls.scratch = tempfile.mkdtemp(prefix="quilo-package-")
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
            "-B", cls.scratch, cwd=BUILD)
        debs = [name for name in os.listdir(cls.scratch) if name.endswith(".deb")]
        arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.version = project_version()
        cls.deb_name = "quilo_%s_%s.deb" % (cls.version, arch)
        if debs != [cls.deb_name]:
            raise AssertionError("expected %s alone, cpack made %s" % (cls.deb_name, debs))
        cls.deb = os.path.join(cls.scratch, cls.deb_name)
        cls.root = os.path.join(cls.scratch, "root")
        run("dpkg", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quilo")
        self.assertEqual(self.field("Version"), self.version)
        self.assertEqual(self.field("Section"), "utils")
        self.assertEqual(self.field("Recommends"), "cups-client, libcups2")
        self.assertRegex(self.field("Maintainer"), r"^QUILO developers <[^@<>\s]+@[^@<>\s]+>$")
        description = self.field("Description").split("\n")
        self.assertGreater(len(description), 2, "the description has no long part")
        # dpkg-shlibdeps found the libraries the program is linked with.
        depends = [part.split()[0] for part in self.field("Depends").split(", ")]
        for library in ("libc6", "libncursesw6", "libstdc++6"):
            self.assertIn(library, depends)

    def test_contents_are_where_debian_puts_them(self):
        listing = run("dpkg-deb", "--contents", self.deb).stdout
        entries = {}
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            entries[path] = (mode, owner)
        files = {path[len("./"):] for path, (mode, _) in entries.items() if mode.startswith("-")}
        expected = {"usr/" + path for path in EVERY_FILE}
        self.assertEqual(files, expected)
        for path in PROGRAMS:
            self.assertEqual(entries["./usr/" + path], ("-rwxr-xr-x", "root/root"), path)
        for path in EVERY_FILE - PROGRAMS:
            self.assertEqual(entries["./usr/" + path], ("-rw-r--r--", "root/root"), path)
        self.assertEqual(files_below(self.root), expected)

    def test_copyright_and_readme_are_the_projects(self):
        def read(*path):
            with open(os.path.join(*path), "rb") as file:
                return file.read()
        self.assertEqual(read(self.root, "usr", COPYRIGHT), read(SOURCE, "doc/copyright"))
        # The README's pictures lie beside the installed README, not in a doc/ below it.
        readme = read(SOURCE, "README.md")
        self.assertIn(b"](doc/pictures/menu.png)", readme)
        self.assertEqual(read(self.root, "usr", README),
                         readme.replace(b"](doc/pictures/", b"](pictures/"))

    @unittest.skipUnless(HARDENED, "a Debug, sanitizer or fuzzing build is never packaged")
    def test_lintian_has_nothing_to_say(self):
        # Every tag, the pedantic and experimental ones included, is a failure.
        # lintian leaves a cache file in TMPDIR: it goes with the scratch folder.
        env = dict(os.environ, TMPDIR=tempfile.mkdtemp(prefix="quilo-lintian-", dir=self.scratch))
        done = subprocess.run(["lintian", "-EvIL", "+pedantic", self.deb],
                              capture_output=True, text=True, env=env)
        tags = [line for line in done.stdout.splitlines() if re.match(r"^[EWIPXOC]: ", line)]
        self.assertEqual(tags, [], "lintian says:\n" + done.stdout)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_man_page_and_changelog(self):
        self.check_installed_files(os.path.join(self.root, "usr"))

    def test_packaged_program_shows_the_menu_and_quits(self):
        with Quilo(program=os.path.join(self.root, "usr", PROGRAM)) as quilo:
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

    def test_desktop_entry_opens_quilo_in_the_home_folder(self):
        # The entry's command, as a desktop would start it: from elsewhere,
        # with the packaged programs on PATH and a library in the home folder.
        with open(os.path.join(self.root, "usr", DESKTOP_ENTRY)) as entry:
            command = next(line.split("=", 1)[1].strip() for line in entry
                           if line.startswith("Exec="))
        home = tempfile.mkdtemp(prefix="quilo-home-", dir=self.scratch)
        with open(os.path.join(home, "QUILO200.DAT"), "wb") as library:
            library.write(bytes(128) * 2)
        launcher = os.path.join(self.scratch, "launch")
        with open(launcher, "w") as script:
            script.write("#!/bin/sh\nexec %s\n" % " ".join(map(shlex.quote, shlex.split(command))))
        os.chmod(launcher, 0o755)
        path = os.path.join(self.root, "usr", "bin") + os.pathsep + os.environ["PATH"]
        # the launcher's shells exec their way to quilo itself
        with Quilo(cwd=self.scratch, env={"HOME": home, "PATH": path}, program=launcher,
                   process_name="quilo") as quilo:
            quilo.read_library(2)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


class InstallTest(unittest.TestCase, InstalledFileChecks):
    def test_install_into_a_prefix(self):
        with tempfile.TemporaryDirectory(prefix="quilo-install-") as prefix:
            run(CMAKE, "--install", BUILD, "--prefix", prefix)
            self.assertEqual(files_below(prefix), EVERY_FILE)
            mode = os.stat(os.path.join(prefix, PROGRAM)).st_mode
            self.assertTrue(mode & stat.S_IXOTH, "the program is not executable")
            self.check_installed_files(prefix)


if __name__ == "__main__":
    unittest.main()
