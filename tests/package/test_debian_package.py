#!/usr/bin/env python3
"""The Debian package, made and checked as Debian makes and checks one.

The source package is built once with dpkg-buildpackage, from a copy of the
clone, and then: lintian on its .changes (source and binary together), the
package's files and fields, its completion in bash, autopkgtest on the
installed package (as root: the null runner installs the .deb on this
machine, and purges it again), piuparts in a fresh chroot that debootstrap
makes, a build of the same source package in a fresh chroot of Debian's
next release, with its tests, lintian and autopkgtest there, and a second
build elsewhere, otherwise, that must give the same .debs. autopkgtest,
piuparts and the next release's build say plainly why when they skip.

Everything is made in build/package below the clone (dpkg-buildpackage
writes beside the folder it builds), which is emptied first and removed at
the end. `./build.sh test` runs it; by hand:
    python3 tests/package/test_debian_package.py -v
"""
import contextlib
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# What Python compiles of the modules below goes nowhere near the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from installed_files import (CONVERTER, COPYRIGHT, EVERY_FILE, PROGRAMS,  # noqa: E402
                             README, SOURCE, TOOLS, InstalledFileChecks, files_below,
                             missing_tools, project_version, run)
import runner  # noqa: E402

SCRATCH = os.path.join(SOURCE, "build", "package")
JOBS = os.environ.get("QUILO_JOBS") or str(os.cpu_count() or 2)
NEEDED = dict(TOOLS, **{"dpkg-buildpackage": "dpkg-dev", "dh": "debhelper",
                        "lintian": "lintian", "hardening-check": "devscripts",
                        "autopkgtest": "autopkgtest", "cmake": "cmake", "g++": "g++"})
# dh_compress compresses documentation longer than 4 kB, so the README too.
# Beside what cmake --install puts, the package has lintian's overrides.
PACKAGED = {"usr/" + (path + ".gz" if path == README else path) for path in EVERY_FILE} | {
    "usr/share/lintian/overrides/quilo"}
built = None  # the first build, made by setUpModule
made_build_folder = False  # whether setUpModule made build/ for build/package


@contextlib.contextmanager
def timed(what):
    start = time.monotonic()
    try:
        yield
    finally:
        print("\n[package] %s: %.0f s" % (what, time.monotonic() - start), file=sys.stderr)


def tail(path, lines=40):
    with open(path, errors="replace") as file:
        return "".join(file.readlines()[-lines:])


def source_files():
    """The clone's files (tracked, and new ones not ignored), as paths
    relative to it; outside a git clone, all of them but build/ and what
    Python compiled there."""
    if os.path.exists(os.path.join(SOURCE, ".git")) and shutil.which("git"):
        listed = run("git", "-C", SOURCE, "ls-files", "-co", "--exclude-standard", "-z").stdout
        names = set(name for name in listed.split("\0") if name)
    else:
        names = set()
        for folder, subfolders, files in os.walk(SOURCE):
            if folder == SOURCE:
                subfolders[:] = [name for name in subfolders if name not in ("build", ".git")]
            # nor what Python compiled of a script it ran
            subfolders[:] = [name for name in subfolders if name != "__pycache__"]
            names.update(os.path.relpath(os.path.join(folder, name), SOURCE) for name in files
                         if not name.endswith(".pyc"))
    # (a file deleted but not yet from git's index is gone)
    return sorted(name for name in names
                  if os.path.lexists(os.path.join(SOURCE, name)) and not name.startswith("build/"))


class Build:
    """One run of dpkg-buildpackage in folder/name, on a copy of the clone,
    or on the source package `dsc` unpacked there."""

    def __init__(self, folder, name, arguments, umask, env, dsc=None, jobs=JOBS):
        self.folder = folder
        tree = os.path.join(folder, name)
        if dsc:
            os.makedirs(folder)
            run("dpkg-source", "--no-check", "-x", dsc, tree)
        for relative in [] if dsc else source_files():
            target = os.path.join(tree, relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, relative), target, follow_symlinks=False)
        self.log = os.path.join(folder, "build.log")
        # the locale, the build options and the time are each build's own
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("DEB_", "LC_", "LANG", "SOURCE_DATE_EPOCH"))}
        environment.update(env)
        environment["SOURCE_DATE_EPOCH"] = run(
            "dpkg-parsechangelog", "-l", os.path.join(tree, "debian", "changelog"),
            "-STimestamp").stdout.strip()
        with open(self.log, "w") as log:
            done = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-J%s" % jobs] + arguments,
                                  cwd=tree, env=environment, stdout=log, stderr=subprocess.STDOUT,
                                  preexec_fn=lambda: os.umask(umask))
        if done.returncode != 0:
            raise AssertionError("dpkg-buildpackage failed with status %d; the end of %s:\n%s"
                                 % (done.returncode, self.log, tail(self.log)))

    def one(self, pattern):
        found = glob.glob(os.path.join(self.folder, pattern))
        if len(found) != 1:
            raise AssertionError("expected one %s in %s, found %s"
                                 % (pattern, self.folder, os.listdir(self.folder)))
        return found[0]


def setUpModule():
    global built
    missing = missing_tools(NEEDED)
    if missing:
        raise AssertionError("tools are missing: " + missing)
    global made_build_folder
    made_build_folder = not os.path.exists(os.path.dirname(SCRATCH))
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    with timed("the source and binary packages, built and their unit and fault tests run"):
        built = Build(os.path.join(SCRATCH, "first"), "quilo", [], 0o022,
                      {"LC_ALL": "C.UTF-8", "TZ": "UTC"})
    built.deb = built.one("quilo_*.deb")
    built.changes = built.one("quilo_*.changes")
    built.dsc = built.one("quilo_*.dsc")
    built.root = os.path.join(SCRATCH, "root")
    run("dpkg-deb", "-x", built.deb, built.root)


def tearDownModule():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    # The tree is left as it was found: without build/, if it had none.
    if made_build_folder:
        with contextlib.suppress(OSError):
            os.rmdir(os.path.dirname(SCRATCH))


class PackageTest(unittest.TestCase, InstalledFileChecks):
    def field(self, name):
        return run("dpkg-deb", "-f", built.deb, name).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quilo")
        self.assertEqual(self.field("Version"), project_version())
        self.assertEqual(self.field("Section"), "utils")
        # libcups2 is named libcups2t64 from Debian 13 on: either will do.
        self.assertEqual(self.field("Recommends"), "cups-client, libcups2t64 | libcups2")
        self.assertRegex(self.field("Maintainer"), r"^QUILO developers <[^@<>\s]+@[^@<>\s]+>$")
        description = self.field("Description").split("\n")
        self.assertGreater(len(description), 2, "the description has no long part")
        # dpkg-shlibdeps found the libraries the programs are linked with;
        # libcups, loaded only when printing, is none of them.
        depends = [part.split()[0] for part in self.field("Depends").split(", ")]
        for library in ("libc6", "libncursesw6", "libstdc++6"):
            self.assertIn(library, depends)
        self.assertFalse([name for name in depends if name.startswith("libcups")], depends)

    def test_its_recommendations_can_be_installed_here(self):
        groups = recommended(built.deb)
        policy = run("apt-cache", "policy", "libc6", *[name for group in groups
                                                         for name in group]).stdout
        found = candidates(policy)
        if not found.get("libc6"):
            self.skipTest("apt knows no packages here (apt-get update has not been run)")
        check_installable(self, groups, found, release_and_mirror()[0])

    def test_contents_are_where_debian_puts_them(self):
        entries = {}
        for line in run("dpkg-deb", "--contents", built.deb).stdout.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            entries[path[len("./"):]] = (mode, owner)
        files = {path for path, (mode, _) in entries.items() if mode.startswith("-")}
        self.assertEqual(files, PACKAGED)
        self.assertEqual(files_below(built.root), PACKAGED)
        for path in PACKAGED:
            mode = "-rwxr-xr-x" if path[len("usr/"):] in PROGRAMS else "-rw-r--r--"
            self.assertEqual(entries[path], (mode, "root/root"), path)

    def test_installed_files(self):
        # The man pages, the desktop entry, the metainfo, the programs'
        # hardening, as for cmake --install; the README goes compressed.
        prefix = os.path.join(built.root, "usr")
        with contextlib.ExitStack() as stack:
            readme = os.path.join(prefix, README)
            run("gzip", "-dk", readme + ".gz")
            stack.callback(os.unlink, readme)
            self.check_installed_files(prefix, hardened=True)
        with open(os.path.join(SOURCE, "README.md"), "rb") as source:
            readme_text = source.read().replace(b"](doc/pictures/", b"](pictures/")
        self.assertEqual(run("zcat", readme + ".gz").stdout.encode(), readme_text)
        with open(os.path.join(prefix, COPYRIGHT), "rb") as packaged, \
                open(os.path.join(SOURCE, "debian", "copyright"), "rb") as source:
            self.assertEqual(packaged.read(), source.read())

    def test_hardening_check_finds_every_flag(self):
        # devscripts' word on the flags from dpkg-buildflags (hardening=+all).
        for program in PROGRAMS:
            # (it fails the programs on protections bookworm's flags do not
            # give: stack clash protection, control flow integrity)
            report = subprocess.run(["hardening-check", os.path.join(built.root, "usr", program)],
                                    capture_output=True, text=True).stdout
            for feature in ("Position Independent Executable", "Stack protected",
                            "Fortify Source functions", "Read-only relocations",
                            "Immediate binding"):
                self.assertRegex(report, r"(?m)^ %s: yes" % feature, program + "\n" + report)

    def test_the_build_warns_of_nothing(self):
        # The package builds with the compiler's warnings on, but not as
        # errors (a newer compiler must not break it): here there are none.
        self.assertEqual(warnings_in(built.log), [])

    def test_the_versions_agree(self):
        self.assertEqual(run("dpkg-parsechangelog", "-l",
                             os.path.join(SOURCE, "debian", "changelog"),
                             "-SVersion").stdout.strip(), project_version())
        with open(os.path.join(SOURCE, "doc", "changelog")) as changelog:
            self.assertEqual(changelog.readline().split()[:2], ["QUILO", project_version()])

    def test_lintian_has_nothing_to_say(self):
        # lintian keeps a cache file in TMPDIR: it goes with the scratch folder.
        temporary = os.path.join(SCRATCH, "lintian")
        os.makedirs(temporary, exist_ok=True)
        command = lintian_command(built.changes, newest_standards(LINTIAN_POLICY))
        with timed("lintian on the .changes"):
            done = subprocess.run(command, capture_output=True, text=True,
                                  env=dict(os.environ, TMPDIR=temporary))
        check_lintian(self, done.returncode, done.stdout + done.stderr)

    def test_bash_completes_the_packaged_quilo_convert(self):
        # autopkgtest's completion test, on the package's own completion file
        done = subprocess.run(
            ["bash", os.path.join(SOURCE, "debian", "tests", "completion")],
            capture_output=True, text=True,
            env=dict(os.environ, AUTOPKGTEST_TMP=SCRATCH,
                     QUILO_COMPLETION=os.path.join(built.root, "usr", "share", "bash-completion",
                                                   "completions", "quilo-convert"),
                     PATH=os.path.dirname(os.path.join(built.root, "usr", CONVERTER))
                     + os.pathsep + os.environ["PATH"]))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


# The Policy versions a lintian knows, newest first.
LINTIAN_POLICY = "/usr/share/lintian/data/debian-policy/releases.json"


def newest_standards(releases_json):
    """The newest Standards-Version a lintian knows, as (major, minor, patch)."""
    with open(releases_json) as releases:
        versions = [release["version"] for release in json.load(releases)["releases"]]
    return max(tuple(int(part) for part in version.split(".")[:3]) for version in versions)


def standards_version():
    with open(os.path.join(SOURCE, "debian", "control")) as control:
        found = re.search(r"(?m)^Standards-Version:\s*(\S+)", control.read()).group(1)
    return tuple(int(part) for part in found.split(".")[:3])


def lintian_command(changes, knows):
    """lintian on the .changes, where every tag, the pedantic and
    experimental ones included, is a failure. The package keeps the
    Standards of Debian's newest release: an older release's lintian, which
    knows Policy only up to an older version (bookworm's, 4.6.2), is not
    asked whether the package's is newer than that."""
    command = ["lintian", "-EvIL", "+pedantic", "--fail-on", "error,warning,info,pedantic"]
    if knows < standards_version():
        command += ["--suppress-tags", "newer-standards-version"]
    return command + [changes]


def check_lintian(test, status, output):
    tags = [line for line in output.splitlines() if re.match(r"^[EWIPXOC]: ", line)]
    test.assertEqual(tags, [], "lintian says:\n" + output)
    test.assertEqual(status, 0, output)


def warnings_in(log_path):
    with open(log_path, errors="replace") as log:
        return [line for line in log if re.search(r"\b(warning|error):", line)]


def recommended(deb):
    """The package's Recommends, as groups of alternatives."""
    field = run("dpkg-deb", "-f", deb, "Recommends").stdout
    return [[alternative.split()[0] for alternative in group.split("|")]
            for group in field.split(",") if group.strip()]


def candidates(policy):
    """The version apt would install of each package apt-cache policy told
    of, None where it has none."""
    found = {}
    for name, candidate in re.findall(r"(?m)^(\S+):\n(?:  .*\n)*?  Candidate: (\S+)", policy):
        found[name] = None if candidate == "(none)" else candidate
    return found


def check_installable(test, groups, found, release):
    for group in groups:
        test.assertTrue([name for name in group if found.get(name)],
                        "none of %s can be installed in %s: %s" % (" | ".join(group), release,
                                                                  found))


def installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                          text=True)
    return done.stdout.endswith(" installed")


class AutopkgtestTest(unittest.TestCase):
    def test_the_installed_package_passes_its_tests(self):
        if os.geteuid() != 0:
            self.skipTest("autopkgtest's null runner installs the package on this machine, "
                          "which takes root")
        with open(os.path.join(SOURCE, "debian", "tests", "control")) as control:
            tests = re.findall(r"(?m)^Tests:\s*(\S+)", control.read())
        output = os.path.join(SCRATCH, "autopkgtest")
        # The packages go to apt as a local repository there, which apt
        # reads as its own user (_apt): so not below the clone, whose
        # folders may be open to their owner only.
        temporary = tempfile.mkdtemp(prefix="quilo-autopkgtest-")
        self.addCleanup(shutil.rmtree, temporary, ignore_errors=True)
        os.chmod(temporary, 0o755)
        # apt and dpkg wait for another program's install on this machine
        # to end, rather than fail at once on its lock.
        apt_config = os.path.join(temporary, "apt.conf")
        with open(apt_config, "w") as config:
            config.write('DPkg::Lock::Timeout "600";\n')
        apt_env = dict(os.environ, TMPDIR=temporary, APT_CONFIG=apt_config)
        had_quilo = installed("quilo")
        try:
            with timed("autopkgtest on the installed package"):
                done = subprocess.run(["autopkgtest", "--no-built-binaries", "-o", output,
                                       built.deb, built.dsc, "--", "null"],
                                      capture_output=True, text=True, env=apt_env)
        finally:
            # the null runner leaves what it installed; quilo goes again,
            # unless this machine had it before
            if not had_quilo and installed("quilo"):
                run("apt-get", "-y", "-q", "purge", "quilo", env=apt_env)
        summary_path = os.path.join(output, "summary")
        summary = ""
        if os.path.exists(summary_path):
            with open(summary_path) as summary_file:
                summary = summary_file.read()
        self.assertEqual(done.returncode, 0, "autopkgtest:\n%s\n%s" % (summary, done.stdout[-6000:]
                                                                      + done.stderr[-3000:]))
        results = dict(line.split(None, 1) for line in summary.splitlines() if line.strip())
        self.assertEqual({test: results.get(test, "").strip() for test in tests},
                         {test: "PASS" for test in tests}, summary)
        print("\n" + summary, file=sys.stderr)


def release_and_mirror():
    """This machine's release (bookworm) and the Debian mirror its apt
    sources name for it, or (release, None)."""
    release = None
    with contextlib.suppress(OSError):
        with open("/etc/os-release") as os_release:
            found = re.search(r"(?m)^VERSION_CODENAME=(\w+)", os_release.read())
            release = found and found.group(1)
    sources = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as deb822:
            for stanza in deb822.read().split("\n\n"):
                fields = dict(re.findall(r"(?m)^(\w[\w-]*):\s*(.*)$", stanza))
                if "deb" in fields.get("Types", "").split():
                    for uri in fields.get("URIs", "").split():
                        sources.append((uri, fields.get("Suites", "").split()))
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        with contextlib.suppress(OSError), open(path) as listing:
            for words in (line.split() for line in listing):
                words = [word for word in words if not word.startswith("[")]
                if len(words) >= 3 and words[0] == "deb":
                    sources.append((words[1], [words[2]]))
    mirrors = [uri for uri, suites in sources if release in suites]
    return release, (mirrors[0] if mirrors else None)


class PiupartsTest(unittest.TestCase):
    def test_install_remove_and_purge_leave_nothing_behind(self):
        release, mirror = release_and_mirror()
        if os.geteuid() != 0:
            self.skipTest("piuparts needs root to make and use its chroot")
        if missing_tools({"debootstrap": "debootstrap", "piuparts": "piuparts"}):
            self.skipTest("no chroot can be made here: " + missing_tools(
                {"debootstrap": "debootstrap", "piuparts": "piuparts"}))
        if not mirror:
            self.skipTest("this machine's apt sources name no Debian mirror for %s" % release)
        folder = os.path.join(SCRATCH, "piuparts")
        chroot, base = os.path.join(folder, "chroot"), os.path.join(folder, "base.tgz")
        os.makedirs(os.path.join(folder, "tmp"))
        log = os.path.join(folder, "debootstrap.log")
        with timed("a fresh %s chroot made with debootstrap" % release):
            with open(log, "w") as output:
                made = subprocess.run(["debootstrap", "--variant=minbase", release, chroot,
                                       mirror], stdout=output, stderr=subprocess.STDOUT)
            if made.returncode != 0:
                self.skipTest("debootstrap could not make a %s chroot from %s here:\n%s"
                              % (release, mirror, tail(log, 8)))
            run("tar", "-C", chroot, "-czf", base, ".")
            shutil.rmtree(chroot)
        log = os.path.join(folder, "piuparts.log")
        with timed("piuparts: install, remove and purge in it"):
            with open(log, "w") as output:
                done = subprocess.run(["piuparts", "--basetgz", base, "-d", release,
                                       "-m", mirror, "-t", os.path.join(folder, "tmp"),
                                       built.deb], stdout=output, stderr=subprocess.STDOUT)
        self.assertEqual(done.returncode, 0, "piuparts failed; the end of its log:\n"
                         + tail(log, 60))
        with open(log) as output:
            self.assertIn("PASS: All tests.", output.read())


# Debian's next release, in which the package must build, pass its tests
# and autopkgtest, and leave lintian silent as in this machine's.
NEXT_RELEASE = "trixie"
# What the chroot needs besides the package's Build-Depends (which apt
# reads from the source package): the builder's tools, lintian, autopkgtest.
CHROOT_TOOLS = ["build-essential", "fakeroot", "dpkg-dev", "lintian", "autopkgtest"]
# Mounts for a chroot, made in a mount namespace of the command's own, so
# that they go when it ends, however it ends: /proc, and a /dev/pts of its
# own with its ptmx (autopkgtest's terminal test opens a pseudo-terminal).
IN_CHROOT = """set -e
mount -t proc proc "$0/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$0/dev/pts"
mount --bind "$0/dev/pts/ptmx" "$0/dev/ptmx"
exec chroot "$0" "$@"
"""
# Where "/" is no mount point (this test itself run in a chroot), unshare
# cannot make the mounts private: they are made here, and taken down again
# however the command ends.
IN_CHROOT_HERE = """root=$0
trap 'umount "$root/dev/ptmx" "$root/dev/pts" "$root/proc" 2>/dev/null' EXIT
set -e
mount -t proc proc "$0/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$0/dev/pts"
mount --bind "$0/dev/pts/ptmx" "$0/dev/ptmx"
chroot "$0" "$@"
"""


def root_is_a_mount_point():
    with open("/proc/self/mountinfo") as mountinfo:
        return any(line.split()[4] == "/" for line in mountinfo)


def mounts_below(folder):
    """The mount points at or below folder, as this process sees them."""
    folder = os.path.realpath(folder)
    with open("/proc/self/mountinfo") as mountinfo:
        points = [line.split()[4] for line in mountinfo]
    return [point for point in points if point == folder or point.startswith(folder + "/")]


class NextReleaseTest(unittest.TestCase):
    """The source package the first build made, built again in a fresh
    chroot of Debian's next release that debootstrap makes (minbase, as
    piuparts' base is made): its unit and fault tests, lintian of that
    release, and autopkgtest there on the package built there."""

    @classmethod
    def setUpClass(cls):
        release, mirror = release_and_mirror()
        if os.geteuid() != 0:
            raise unittest.SkipTest("a chroot takes root to make and to enter")
        if missing_tools({"debootstrap": "debootstrap", "unshare": "util-linux"}):
            raise unittest.SkipTest("no chroot can be made here: " + missing_tools(
                {"debootstrap": "debootstrap", "unshare": "util-linux"}))
        if not mirror:
            raise unittest.SkipTest("this machine's apt sources name no Debian mirror for %s"
                                    % release)
        cls.folder = os.path.join(SCRATCH, NEXT_RELEASE)
        cls.root = os.path.join(cls.folder, "chroot")
        os.makedirs(cls.folder)
        log = os.path.join(cls.folder, "debootstrap.log")
        with timed("a fresh %s chroot made with debootstrap" % NEXT_RELEASE):
            with open(log, "w") as output:
                made = subprocess.run(["debootstrap", "--variant=minbase", NEXT_RELEASE,
                                       cls.root, mirror], stdout=output,
                                      stderr=subprocess.STDOUT)
        if made.returncode != 0:
            shutil.rmtree(cls.folder, ignore_errors=True)
            raise unittest.SkipTest("debootstrap could not make a %s chroot from %s here:\n%s"
                                    % (NEXT_RELEASE, mirror, tail(log, 8)))
        try:
            cls.make_the_package()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def make_the_package(cls):
        build = os.path.join(cls.root, "build")
        os.makedirs(build)
        for path in glob.glob(os.path.join(built.folder, "quilo_*")):
            if path.endswith((".dsc", ".tar.xz", ".tar.gz")):
                shutil.copy2(path, build)
        dsc = "/build/" + os.path.basename(built.dsc)
        with timed("its tools and the package's Build-Depends installed there"):
            cls.chroot("apt-get update -q", log="apt.log")
            cls.chroot("apt-get install -y -q --no-install-recommends " + " ".join(CHROOT_TOOLS),
                       log="apt.log")
            cls.chroot("apt-get build-dep -y -q " + dsc, log="apt.log")
        with timed("the package built there, and its unit and fault tests run"):
            cls.chroot("dpkg-source --no-check -x %s /build/quilo" % dsc, log="build.log")
            cls.built = cls.chroot("cd /build/quilo && dpkg-buildpackage -us -uc -J%s" % JOBS,
                                   log="build.log", check=False)
        cls.build_log = os.path.join(cls.folder, "build.log")

    @classmethod
    def chroot(cls, command, log, check=True, capture=False):
        """command, a line for sh, run as root in the chroot, its output
        added to the folder's log (or, with capture, kept in the stdout of
        the process returned)."""
        environment = ["env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                       "LC_ALL=C.UTF-8", "TZ=UTC", "DEBIAN_FRONTEND=noninteractive"]
        log = os.path.join(cls.folder, log)
        with open(log, "a") as output:
            output.write("\n$ %s\n" % command)
            output.flush()
            if root_is_a_mount_point():
                mounting = ["unshare", "--mount", "--propagation", "private",
                            "sh", "-c", IN_CHROOT, cls.root]
            else:
                mounting = ["sh", "-c", IN_CHROOT_HERE, cls.root]
            done = subprocess.run(mounting + environment + ["sh", "-c", command],
                                  stdout=subprocess.PIPE if capture else output,
                                  stderr=subprocess.STDOUT, text=True)
            if capture:
                output.write(done.stdout)
        if check and done.returncode != 0:
            raise AssertionError("in the %s chroot, %s failed with status %d; the end of %s:\n%s"
                                 % (NEXT_RELEASE, command, done.returncode, log, tail(log)))
        return done

    @classmethod
    def tearDownClass(cls):
        # Every mount was made in a namespace of its own, gone with it, or
        # (in a chroot) taken down after its command.
        left = mounts_below(cls.folder)
        if left:
            raise AssertionError("still mounted: %s" % left)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_package_builds_and_passes_its_tests(self):
        self.assertEqual(self.built.returncode, 0, "dpkg-buildpackage failed; the end of %s:\n%s"
                         % (self.build_log, tail(self.build_log)))
        self.assertEqual(warnings_in(self.build_log), [])

    def built_files(self, pattern):
        self.assertEqual(self.built.returncode, 0, "the package did not build")
        found = glob.glob(os.path.join(self.root, "build", pattern))
        self.assertEqual(len(found), 1, found)
        return "/build/" + os.path.basename(found[0])

    def test_lintian_has_nothing_to_say(self):
        changes = self.built_files("quilo_*.changes")
        knows = newest_standards(self.root + LINTIAN_POLICY)
        with timed("lintian of %s" % NEXT_RELEASE):
            done = self.chroot(" ".join(lintian_command(changes, knows)), log="lintian.log",
                               check=False)
        with open(os.path.join(self.folder, "lintian.log")) as log:
            check_lintian(self, done.returncode, log.read())

    def test_its_recommendations_can_be_installed_there(self):
        deb = self.built_files("quilo_*.deb")
        groups = recommended(os.path.join(self.root, deb.lstrip("/")))
        names = [name for group in groups for name in group]
        done = self.chroot("apt-cache policy " + " ".join(names), log="apt.log", capture=True)
        check_installable(self, groups, candidates(done.stdout), NEXT_RELEASE)

    def test_the_installed_package_passes_its_tests(self):
        deb = self.built_files("quilo_*.deb")
        dsc = "/build/" + os.path.basename(built.dsc)
        with timed("autopkgtest there, on the package built there"):
            done = self.chroot("autopkgtest --no-built-binaries -o /build/autopkgtest %s %s -- null"
                               % (deb, dsc), log="autopkgtest.log", check=False)
        summary_path = os.path.join(self.root, "build", "autopkgtest", "summary")
        summary = ""
        if os.path.exists(summary_path):
            with open(summary_path) as summary_file:
                summary = summary_file.read()
        log = os.path.join(self.folder, "autopkgtest.log")
        self.assertEqual(done.returncode, 0, "autopkgtest:\n%s\n%s" % (summary, tail(log, 60)))
        with open(os.path.join(SOURCE, "debian", "tests", "control")) as control:
            tests = re.findall(r"(?m)^Tests:\s*(\S+)", control.read())
        results = dict(line.split(None, 1) for line in summary.splitlines() if line.strip())
        self.assertEqual({test: results.get(test, "").strip() for test in tests},
                         {test: "PASS" for test in tests}, summary)


class ReproducibleTest(unittest.TestCase):
    def test_a_second_build_elsewhere_and_otherwise_gives_the_same_debs(self):
        # The source package the first build made, unpacked in another
        # folder, deeper and otherwise named, and built with another umask,
        # locale and time zone, half the jobs, a minute later; the same
        # SOURCE_DATE_EPOCH, from debian/changelog, as Debian's builders take
        # it. Its tests are not run again.
        with timed("a second build, elsewhere and otherwise"):
            second = Build(os.path.join(SCRATCH, "elsewhere", "and-deeper"), "quilo-source",
                           ["-b"], 0o002, {"LC_ALL": "C", "TZ": "Pacific/Kiritimati",
                                           "DEB_BUILD_OPTIONS": "nocheck"},
                           dsc=built.dsc, jobs=max(1, int(JOBS) // 2))
        first_debs = sorted(os.path.basename(path) for path in glob.glob(
            os.path.join(built.folder, "*.deb")))
        self.assertEqual(sorted(os.path.basename(path) for path in glob.glob(
            os.path.join(second.folder, "*.deb"))), first_debs)
        self.assertIn(os.path.basename(built.deb), first_debs)
        for name in first_debs:
            one, other = os.path.join(built.folder, name), os.path.join(second.folder, name)
            with open(one, "rb") as a, open(other, "rb") as b:
                if a.read() == b.read():
                    continue
            report = "(diffoscope is not installed: apt-get install diffoscope)"
            if shutil.which("diffoscope"):
                report = subprocess.run(["diffoscope", "--text", "-", "--max-report-size",
                                         "200000", one, other], capture_output=True,
                                        text=True).stdout
            self.fail("the two builds of %s differ:\n%s" % (name, report[:20000]))


if __name__ == "__main__":
    runner.main()
