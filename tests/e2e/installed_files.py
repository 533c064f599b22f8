"""What an installed QUILO must be, from `cmake --install` or the Debian
package alike: where each file lands below the prefix, and what the manual
pages, the desktop entry, the AppStream metainfo and the programs hold."""
import os
import re
import shutil
import subprocess

# Where Debian puts each file, below the install prefix.
PROGRAM = "bin/quilo"
CONVERTER = "bin/quilo-convert"
MAN_PAGE = "share/man/man1/quilo.1.gz"
CONVERTER_MAN_PAGE = "share/man/man1/quilo-convert.1.gz"
DESKTOP_ENTRY = "share/applications/quilo.desktop"
METAINFO = "share/metainfo/invalid.quilo.quilo.metainfo.xml"
COMPLETION = "share/bash-completion/completions/quilo-convert"
COPYRIGHT = "share/doc/quilo/copyright"
README = "share/doc/quilo/README.md"
CHANGELOG = "share/doc/quilo/changelog.gz"
# The README's pictures go beside it, where the installed README's links point.
PICTURES = {"share/doc/quilo/pictures/%s.png" % name for name in ("menu", "entry-form", "list")}
PROGRAMS = {PROGRAM, CONVERTER}
EVERY_FILE = PROGRAMS | {MAN_PAGE, CONVERTER_MAN_PAGE, DESKTOP_ENTRY, METAINFO, COMPLETION,
                         COPYRIGHT, README, CHANGELOG} | PICTURES
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = {"man": "man-db", "lexgrog": "man-db", "desktop-file-validate": "desktop-file-utils",
         "appstreamcli": "appstream", "readelf": "binutils"}


def run(*command, cwd=None, env=None):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s%s" % (
            " ".join(command), done.returncode, done.stdout, done.stderr))
    return done


def missing_tools(tools):
    """The apt-get line for the tools (a dict of tool and package) not on PATH, or None."""
    missing = sorted({package for tool, package in tools.items() if not shutil.which(tool)})
    return "apt-get install " + " ".join(missing) if missing else None


def files_below(root):
    """The regular files below root, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def project_version():
    """The version in CMakeLists.txt's project()."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as lists:
        return re.search(r"project\(quilo VERSION ([0-9.]+)", lists.read()).group(1)


class InstalledFileChecks:
    """What the installed files must be for man-db, desktops, software centres
    and a reproducible build."""

    def check_gzipped_alike_every_time(self, path):
        with open(path, "rb") as packed:
            header = packed.read(10)
        # No file name (flag bit 3) and no time stamp: gzip -n.
        self.assertEqual(header[:3], b"\x1f\x8b\x08", path)
        self.assertEqual(header[3] & 0x08, 0, "the gzip header of %s holds a file name" % path)
        self.assertEqual(header[4:8], b"\0\0\0\0", "the gzip header of %s holds a time" % path)

    def check_installed_files(self, prefix, hardened):
        for path in (MAN_PAGE, CONVERTER_MAN_PAGE, CHANGELOG):
            self.check_gzipped_alike_every_time(os.path.join(prefix, path))
        self.check_man_page(os.path.join(prefix, MAN_PAGE))
        self.check_converter_man_page(os.path.join(prefix, CONVERTER_MAN_PAGE))
        self.check_desktop_entry(os.path.join(prefix, DESKTOP_ENTRY))
        self.check_metainfo(os.path.join(prefix, METAINFO))
        if hardened:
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

    def check_metainfo(self, path):
        """appstreamcli finds nothing amiss, pedantic hints included, but the
        one about the component's id: QUILO has no domain of its own, and its
        id is made of the reserved top-level domain invalid, as its mail
        address is, which the validator does not know."""
        done = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", path],
                              capture_output=True, text=True)
        remarks = [line for line in done.stdout.splitlines() if re.match(r"^[EWIP]: ", line)
                   and "cid-maybe-not-rdns invalid.quilo.quilo" not in line]
        self.assertEqual((done.returncode, remarks), (0, []), done.stdout + done.stderr)
        with open(path) as metainfo:
            text = metainfo.read()
        self.assertIn('<component type="console-application">', text)
        self.assertIn("<binary>quilo</binary>", text)
        self.assertIn("<binary>quilo-convert</binary>", text)
        self.assertIn('<launchable type="desktop-id">%s</launchable>'
                      % os.path.basename(DESKTOP_ENTRY), text)
        self.assertIn('<release version="%s"' % project_version(), text)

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
