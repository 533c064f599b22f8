"""Printing through a real CUPS server: P in the real program, the job's bytes on disk.

The test starts its own cupsd (its own configuration, spool and socket), with
queues whose backend writes each job, and the options it was printed with, to
files, and points the program at it with CUPS_SERVER. A raw queue gets the
listing's own bytes; a PDF printer gets the sheets CUPS's text filter made of
them, read back with poppler's tools. Nothing of the machine's own printing
is touched.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import runner
from quilo_tmux import Process, Quilo, children, library_record

CUPSD = shutil.which("cupsd") or "/usr/sbin/cupsd"
LPADMIN = shutil.which("lpadmin") or "/usr/sbin/lpadmin"
SYSTEM_SERVER_BIN = "/usr/lib/cups"
# cups-filters' generic PDF printer: Letter, A4, A6 and more, with half-inch
# margins at top and bottom and a quarter inch at the sides, or without
# margins (the .Fullbleed sizes).
PDF_PRINTER = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"
# A label printer that makes PDF too, on Letter or on any size up to 10 by
# 20 inches (a custom size, Custom.4x6in say).
LABEL_PRINTER = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LABEL.PPD"
*Manufacturer: "Test"
*Product: "(Label Printer)"
*ModelName: "Label Printer"
*ShortNickName: "Label Printer"
*NickName: "Label Printer"
*PSVersion: "(3010.107) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 1.0
*cupsFilter: "application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*VariablePaperSize: True
*HWMargins: 9 9 9 9
*MaxMediaWidth: "720"
*MaxMediaHeight: "1440"
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice"
*ParamCustomPageSize Width: 1 points 72 720
*ParamCustomPageSize Height: 2 points 72 1440
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 0
"""
TEXT_FILTER = os.path.join(SYSTEM_SERVER_BIN, "filter/texttopdf")

# A backend prints its description when called without arguments; otherwise
# it gets the job on its standard input, or as the file named by argument 6.
CAPTURE_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Each job to a file"'
    exit 0
fi
dir=${DEVICE_URI#capture:}
printf '%s' "$5" > "$dir/options-$1"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/job-$1.part" || exit 1
mv "$dir/job-$1.part" "$dir/job-$1"
"""

# Eleven records: a full page and one record on a second. Bytes of the
# library file, and the characters each should print as.
RECORDS = [
    (b"Night Harbour", b"Blue Orchard", b"Lantern", 2, "Night Harbour", "Blue Orchard", "Lantern"),
    (b"Caf\x82 Society", b"\xe1 la Carte", b"", 0, "Café Society", "ß la Carte", ""),
    (b"Form\x0cFeed", b"Tab\there", b"Esc\x1b", 1, "Form♀Feed", "Tab○here", "Esc←"),
] + [
    (b"Artist %d" % n, b"Title %d" % n, b"Label %d" % n, n,
     "Artist %d" % n, "Title %d" % n, "Label %d" % n)
    for n in range(4, 12)
]


def library_file(records):
    return b"".join(library_record(artist, title, label, discs)
                    for artist, title, label, discs, *_ in records)


def expected_listing(records):
    lines = []
    for first in range(0, len(records), 10):
        lines += [""] * 3
        for number, record in enumerate(records[first:first + 10], start=first + 1):
            discs, artist, title, label = record[3], record[4], record[5], record[6]
            lines += [str(number), artist, title, label, "%d Disc(s)" % discs, ""]
        lines += [""] * 3
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


# Twenty-five records: two full sheets and half of a third.
NUMBERED = [(b"Artist %d" % n, b"Title %d" % n, b"Label %d" % n, n) for n in range(1, 26)]
# Sixteen records whose artists and titles fill their 50 characters, which
# wrap at the text filter's own 10 characters an inch on small paper: a
# full sheet and six records on a second.
LONG = [(b"Artist %d " % n + b"a" * 50, b"Title %d " % n + b"t" * 50, b"Label %d" % n, n)
        for n in range(1, 17)]
LONG = [(artist[:50], title[:50], label, discs) for artist, title, label, discs in LONG]
PAGING = ["cpi", "lpi", "page-bottom", "page-left", "page-right", "page-top"]
# A full library, 4096 records: 410 sheets when each page of ten fills one.
FULL = [(b"Artist %d" % n, b"Title %d" % n, b"Label %d" % n, n) for n in range(1, 4097)]
FULL_SHEETS = 410


def paging(options):
    """The options that tell the text filter how the listing is paged."""
    return dict(re.findall(r"(?:^| )(%s)=(\S+)" % "|".join(PAGING), options))


def glyphs_to_text(raw):
    """The text filter embeds its font without a map back to Unicode, so
    pdftotext gives each character's glyph number, which for ASCII is its
    code less 29."""
    return "".join(chr(b) if b == 10 else chr(b + 29) for b in raw)


def sheet_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def read_sheets(pdf, pages=None):
    """Each sheet of a PDF (or those numbered in pages): its lines of text
    as laid out, blank ones left out, and the height from the top of the
    sheet at which its first line stands."""
    sheets = []
    for page in pages or range(1, sheet_count(pdf) + 1):
        pages = ["-f", str(page), "-l", str(page)]
        # laid out as printed: a line that wrapped is two lines here
        raw = subprocess.run(["pdftotext", "-layout", *pages, pdf, "-"], check=True,
                             capture_output=True).stdout
        text = glyphs_to_text(raw.rstrip(b"\f"))
        boxes = subprocess.run(["pdftotext", "-bbox", *pages, pdf, "-"], check=True,
                               capture_output=True, text=True).stdout
        tops = [float(y) for y in re.findall(r'<word [^>]*yMin="([0-9.]+)"', boxes)]
        sheets.append(([line.rstrip() for line in text.split("\n") if line.strip()], min(tops)))
    return sheets


class CupsServer:
    """cupsd in the foreground, in a directory of its own, on a unix socket."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="quilo-cups-")
        os.chmod(self.root, 0o755)  # the backend runs as user lp
        self.socket = os.path.join(self.root, "cups.sock")
        self.jobs = os.path.join(self.root, "jobs")
        for name in ("spool", "spool/tmp", "cache", "state", "log", "bin/backend", "jobs"):
            os.makedirs(os.path.join(self.root, name))
        os.chmod(self.jobs, 0o777)
        self._server_bin()
        self._write("cupsd.conf", """\
Listen %s
LogLevel info
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""" % self.socket)
        self._write("cups-files.conf", """\
ServerRoot {r}
ServerBin {r}/bin
RequestRoot {r}/spool
TempDir {r}/spool/tmp
CacheDir {r}/cache
StateDir {r}/state
AccessLog {r}/log/access_log
ErrorLog {r}/log/error_log
PageLog {r}/log/page_log
Printcap {r}/printcap
User lp
Group lp
SystemGroup root
""".format(r=self.root))
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.process = subprocess.Popen(
            [CUPSD, "-f", "-c", os.path.join(self.root, "cupsd.conf"),
             "-s", os.path.join(self.root, "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        self._wait_until_running()

    def _server_bin(self):
        # The system's helper programs, and a backend directory of our own.
        for name in os.listdir(SYSTEM_SERVER_BIN):
            if name != "backend":
                os.symlink(os.path.join(SYSTEM_SERVER_BIN, name), os.path.join(self.root, "bin", name))
        backend = os.path.join(self.root, "bin/backend/capture")
        with open(backend, "w") as f:
            f.write(CAPTURE_BACKEND)
        os.chmod(backend, 0o755)  # not 0700, which would run it as root

    def _write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def _wait_until_running(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise AssertionError("cupsd ended at start:\n" + self.log())
            done = subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True, text=True)
            if done.returncode == 0 and "is running" in done.stdout:
                return
            if time.monotonic() > deadline:
                raise AssertionError("cupsd never answered:\n" + self.log())
            time.sleep(0.1)

    def admin(self, *args):
        subprocess.run([LPADMIN, *args], env=self.env, check=True, capture_output=True)

    def log(self):
        try:
            with open(os.path.join(self.root, "log/error_log")) as f:
                return f.read()[-4000:]
        except OSError:
            return "(no error_log)"

    def finished_jobs(self):
        return sorted(name for name in os.listdir(self.jobs)
                      if name.startswith("job-") and not name.endswith(".part"))

    def wait_for_job(self, before=(), timeout=30.0):
        """The first job to reach the backend that is not among before: its
        name, its bytes and the options it was printed with."""
        deadline = time.monotonic() + timeout
        while True:
            done = [name for name in self.finished_jobs() if name not in before]
            if done:
                with open(os.path.join(self.jobs, done[0]), "rb") as f:
                    job = f.read()
                with open(os.path.join(self.jobs, done[0].replace("job-", "options-"))) as f:
                    options = f.read()
                return done[0], job, options
            if time.monotonic() > deadline:
                raise AssertionError("no job reached the backend:\n" + self.log())
            time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class PrintThroughCupsTest(unittest.TestCase):
    def setUp(self):
        if not os.access(CUPSD, os.X_OK) or not shutil.which("lp"):
            self.skipTest("cupsd or lp is not installed (cups-daemon, cups-client)")
        if os.geteuid() != 0:
            self.skipTest("cupsd runs its backends as user lp only when started as root")
        self.cups = CupsServer()
        self.addCleanup(self.cups.stop)
        # Only this server, and no destination chosen by the environment or
        # by a user's lpoptions, decides where the job goes.
        for name in ("PRINTER", "LPDEST"):
            os.environ.pop(name, None)
        self.home = tempfile.mkdtemp(prefix="quilo-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.work = tempfile.mkdtemp(prefix="quilo-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def write_library(self, records):
        with open(os.path.join(self.work, "QUILO200.DAT"), "wb") as f:
            f.write(library_file(records))

    def quilo(self, **env):
        """Quilo printing through this server only."""
        return Quilo(cwd=self.work, env=dict(env, CUPS_SERVER=self.cups.socket, HOME=self.home))

    def test_listing_reaches_the_default_printer(self):
        self.cups.admin("-p", "capture", "-E", "-v", "capture:" + self.cups.jobs)
        self.write_library(RECORDS)
        with self.quilo() as quilo:
            quilo.read_library(len(RECORDS))

            # No default destination yet: lp refuses the job, and says so.
            quilo.send("p")
            lines = quilo.wait_for("CAN'T ACCESS PRINTER")
            self.assertEqual(lines[11][24:55], " " * 31)
            self.assertEqual(lines[14][24:55].rstrip(), " Press any key to continue...")
            quilo.send("x")
            quilo.wait_for("(S)ort CD library")  # the menu, drawn again

            self.cups.admin("-d", "capture")
            quilo.send("p")
            job, listing, options = self.cups.wait_for_job()
            self.assertEqual(listing, expected_listing(RECORDS))
            self.assertEqual(self.cups.finished_jobs(), [job])
            self.assertEqual(listing.count(b"\r\n"), 66 + 12)
            self.assertNotIn(b"\x0c", listing)
            # A raw queue has no paper to fit the listing to.
            self.assertEqual(paging(options), {}, options)

            # Back at the menu, where the dialog would have stood waiting.
            lines = quilo.wait_for("(S)ort CD library")
            self.assertFalse(any("CAN'T ACCESS PRINTER" in line for line in lines))
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)


    def test_each_page_of_the_listing_fills_one_sheet(self):
        if not os.access(TEXT_FILTER, os.X_OK) or not shutil.which("pdftotext"):
            self.skipTest("the text filter or pdftotext is missing (cups-filters, poppler-utils)")
        papers = ["Letter", "Letter.Fullbleed", "A4", "A4.Fullbleed"]
        for paper in papers:
            self.cups.admin("-p", paper.replace(".", "-"), "-E", "-v", "capture:" + self.cups.jobs,
                            "-P", PDF_PRINTER, "-o", "PageSize=" + paper)
        self.write_library(NUMBERED)
        with self.quilo() as quilo:
            quilo.read_library(len(NUMBERED))
            paged = {}
            for paper in papers:
                with self.subTest(paper=paper):
                    self.cups.admin("-d", paper.replace(".", "-"))
                    before = self.cups.finished_jobs()
                    quilo.send("p")
                    job, pdf, options = self.cups.wait_for_job(before)
                    quilo.wait_for("(S)ort CD library")
                    self.assertEqual(sorted(paging(options)), PAGING, options)
                    self.check_sheets(os.path.join(self.cups.jobs, job), paging(options))
                    paged[paper] = paging(options)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

        # Other paper for one run: instances of the Letter printer, kept in
        # the user's lpoptions, that print on A4 without margins, and on A4
        # named as a user may type it.
        instances = [("wide", "A4.Fullbleed", "A4.Fullbleed"), ("a4", "a4,Auto", "A4")]
        os.makedirs(os.path.join(self.home, ".cups"))
        with open(os.path.join(self.home, ".cups/lpoptions"), "w") as f:
            f.writelines("Dest Letter/%s media=%s\n" % (name, media) for name, media, _ in instances)
        for name, media, like in instances:
            with self.subTest(instance=name), self.quilo(LPDEST="Letter/" + name) as quilo:
                quilo.read_library(len(NUMBERED))
                before = self.cups.finished_jobs()
                quilo.send("p")
                job, pdf, options = self.cups.wait_for_job(before)
                self.assertIn(" media=%s " % media, " %s " % options)
                # Paged as for the printer whose own paper that is.
                self.assertEqual(paging(options), paged[like])
                self.check_sheets(os.path.join(self.cups.jobs, job), paging(options))
                info = subprocess.run(["pdfinfo", os.path.join(self.cups.jobs, job)], check=True,
                                      capture_output=True, text=True).stdout
                self.assertRegex(info, r"Page size: +595 x 842 pts")
                quilo.send("q")
                self.assertEqual(quilo.exit_status(), 0)

    def check_sheets(self, pdf, options, records=NUMBERED, pages=None):
        """One listing page to a sheet (records 1-10 on the first, 11-20 on
        the next, and so on), each record's lines whole and together on its
        sheet, no line longer than the listing's 80 columns, and every sheet
        beginning at the height the first does; of a long listing, the
        sheets numbered in pages are read."""
        self.assertEqual(sheet_count(pdf), (len(records) + 9) // 10, options)
        sheets = read_sheets(pdf, pages)
        for number, (lines, _) in zip([page - 1 for page in pages or range(1, len(sheets) + 1)],
                                      sheets):
            on_sheet = range(10 * number + 1, min(10 * number + 11, len(records) + 1))
            self.assertEqual(len(lines), 5 * len(on_sheet), (options, lines))
            for n, block in zip(on_sheet, range(0, len(lines), 5)):
                artist, title, label, _ = (text.decode() if isinstance(text, bytes) else text
                                           for text in records[n - 1])
                self.assertEqual(lines[block:block + 4], [str(n), artist, title, label],
                                 (options, number + 1))
                self.assertTrue(lines[block + 4].startswith("%d Disc" % n), lines[block + 4])
            for line in lines:
                self.assertLessEqual(len(line), 80, (options, line))
        tops = [top for _, top in sheets]
        for top in tops[1:]:
            self.assertAlmostEqual(top, tops[0], places=2, msg=(options, tops))

    def test_landscape_and_small_paper(self):
        """Turned sheets, as the printer or the user's lpoptions turn them,
        and small ones (A6, a 4x6 in label of a custom size): each page of
        the listing on one sheet, no line wrapped."""
        if not os.access(TEXT_FILTER, os.X_OK) or not shutil.which("pdftotext"):
            self.skipTest("the text filter or pdftotext is missing (cups-filters, poppler-utils)")
        label_ppd = os.path.join(self.cups.root, "label.ppd")
        with open(label_ppd, "w") as f:
            f.write(LABEL_PRINTER)
        papers = [
            # queue, its driver and its own options, the user's lpoptions,
            # the sheet's size as the PDF gives it (wide for landscape)
            ("A4-landscape", PDF_PRINTER, ["PageSize=A4", "orientation-requested-default=4"],
             "", "842 x 595"),
            ("Letter-landscape", PDF_PRINTER, ["PageSize=Letter"], "landscape", "792 x 612"),
            ("A6", PDF_PRINTER, ["PageSize=A6"], "", "297 x 420"),
            ("Label", label_ppd, [], "media=Custom.4x6in", "288 x 432"),
        ]
        os.makedirs(os.path.join(self.home, ".cups"))
        with open(os.path.join(self.home, ".cups/lpoptions"), "w") as f:
            f.writelines("Dest %s %s\n" % (queue, mine) for queue, _, _, mine, _ in papers if mine)
        for queue, driver, own, _, _ in papers:
            self.cups.admin("-p", queue, "-E", "-v", "capture:" + self.cups.jobs, "-P", driver,
                            *[word for option in own for word in ("-o", option)])
        self.write_library(LONG)
        for queue, _, _, _, size in papers:
            with self.subTest(paper=queue), self.quilo(LPDEST=queue) as quilo:
                quilo.read_library(len(LONG))
                before = self.cups.finished_jobs()
                quilo.send("p")
                job, _, options = self.cups.wait_for_job(before)
                quilo.wait_for("(S)ort CD library")
                self.assertEqual(sorted(paging(options)), PAGING, options)
                pdf = os.path.join(self.cups.jobs, job)
                info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True,
                                      text=True).stdout
                self.assertRegex(info, r"Page size: +%s pts" % size)
                self.check_sheets(pdf, paging(options), LONG)
                quilo.send("q")
                self.assertEqual(quilo.exit_status(), 0)

    def test_a_custom_size_the_queue_lacks(self):
        """The user's lpoptions name a custom size that the printer's list
        of papers lacks. A printer that takes custom sizes prints on it: the
        listing is fitted to it, between the margins of the printer's
        default paper; one that does not prints on its default paper, to
        which the listing is fitted. One page to a sheet either way."""
        if not os.access(TEXT_FILTER, os.X_OK) or not shutil.which("pdftotext"):
            self.skipTest("the text filter or pdftotext is missing (cups-filters, poppler-utils)")
        label_ppd = os.path.join(self.cups.root, "label.ppd")
        with open(label_ppd, "w") as f:
            f.write(LABEL_PRINTER)
        self.cups.admin("-p", "PDF", "-E", "-v", "capture:" + self.cups.jobs, "-P", PDF_PRINTER)
        self.cups.admin("-p", "Label", "-E", "-v", "capture:" + self.cups.jobs, "-P", label_ppd)
        sizes = [
            # the queue, the user's choice, the sheet as the PDF gives it,
            # the margins of the printer's default paper (Letter) in points
            {"queue": "PDF", "media": "Custom.4x6in", "sheet": "612 x 792",
             "margins": {"page-top": "36", "page-bottom": "36", "page-left": "18",
                         "page-right": "18"}},
            {"queue": "PDF", "media": "Custom.100x150mm", "sheet": "612 x 792",
             "margins": {"page-top": "36", "page-bottom": "36", "page-left": "18",
                         "page-right": "18"}},
            {"queue": "Label", "media": "Custom.4x6in", "sheet": "288 x 432",
             "margins": {"page-top": "36", "page-bottom": "36", "page-left": "18",
                         "page-right": "18"}},
            {"queue": "Label", "media": "Custom.100x150mm", "sheet": r"283(\.\d+)? x 425(\.\d+)?",
             "margins": {"page-top": "36", "page-bottom": "36", "page-left": "18",
                         "page-right": "18"}},
        ]
        self.write_library(FULL)
        os.makedirs(os.path.join(self.home, ".cups"))
        for size in sizes:
            with open(os.path.join(self.home, ".cups/lpoptions"), "w") as f:
                f.write("Dest %s media=%s\n" % (size["queue"], size["media"]))
            with self.subTest(queue=size["queue"], media=size["media"]), \
                    self.quilo(LPDEST=size["queue"]) as quilo:
                quilo.read_library(len(FULL))
                before = self.cups.finished_jobs()
                quilo.send("p")
                job, _, options = self.cups.wait_for_job(before, timeout=120)
                quilo.wait_for("(S)ort CD library", timeout=60)
                self.assertIn(" media=%s " % size["media"], " %s " % options)
                margins = {name: paging(options).get(name) for name in PAGING[2:]}
                self.assertEqual(margins, size["margins"], options)
                pdf = os.path.join(self.cups.jobs, job)
                info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True,
                                      text=True).stdout
                self.assertRegex(info, r"Page size: +%s pts" % size["sheet"])
                self.assertEqual(sheet_count(pdf), FULL_SHEETS)
                self.check_sheets(pdf, paging(options), FULL, pages=[1, 2, 205, FULL_SHEETS])
                quilo.send("q")
                self.assertEqual(quilo.exit_status(), 0)

    def server_stopped(self):
        """Stops cupsd until the test ends, or until continue_server."""
        os.kill(self.cups.process.pid, signal.SIGSTOP)
        self.addCleanup(self.continue_server)

    def continue_server(self):
        os.kill(self.cups.process.pid, signal.SIGCONT)

    @staticmethod
    def progress_line(quilo):
        """The progress panel's line, (22,13)-(58,13)."""
        return "".join(cell.char for cell in quilo.cells()[12][21:58]).strip()

    def lookup_waiting(self, quilo, notice=False):
        """After P: the child that asks the print server for the paper, and
        the progress panel standing meanwhile (with notice, once it says
        that the print server is waited for)."""
        pid = quilo.quilo_pid()
        deadline = time.monotonic() + 10
        while not children(pid):
            self.assertLess(time.monotonic(), deadline, "no lookup was started")
            time.sleep(0.02)
        # The progress panel, (21,12)-(59,14) in grey, drawn over the menu;
        # the lookup comes with the listing's first line, before the first
        # record's progress line is written.
        while not all(cell.bg == 248 and (cell.char == " " or notice)
                      for row in quilo.cells()[11:14] for cell in row[20:59]):
            self.assertLess(time.monotonic(), deadline, "the progress panel never stood")
            time.sleep(0.05)
        while notice and self.progress_line(quilo) != "Waiting for the print server":
            self.assertLess(time.monotonic(), deadline, "the panel never said it waits")
            time.sleep(0.05)
        return [Process(child) for child in children(pid)]

    def test_a_print_server_that_stops_for_a_while_is_waited_for(self):
        # Stopped for longer than libcups waits for one answer (a minute):
        # the lookup waits on, as lp would, and the listing is still paged.
        if not os.access(TEXT_FILTER, os.X_OK) or not shutil.which("pdftotext"):
            self.skipTest("the text filter or pdftotext is missing (cups-filters, poppler-utils)")
        self.cups.admin("-p", "A4", "-E", "-v", "capture:" + self.cups.jobs, "-P", PDF_PRINTER,
                        "-o", "PageSize=A4")
        self.cups.admin("-d", "A4")
        self.write_library(FULL)
        with self.quilo() as quilo:
            quilo.read_library(len(FULL))
            self.server_stopped()
            quilo.send("p")
            asking = self.lookup_waiting(quilo, notice=True)
            time.sleep(70)
            # Still asking for the paper, and saying so: lp, which would
            # wait for the same server, has not been started yet.
            self.assertTrue(all(child.running() for child in asking))
            self.assertEqual(self.progress_line(quilo), "Waiting for the print server")
            program_name = _executable_name(quilo.quilo_pid())
            self.assertEqual([_executable_name(child) for child in children(quilo.quilo_pid())],
                             [program_name] * len(asking))
            self.continue_server()
            job, _, options = self.cups.wait_for_job(timeout=120)
            quilo.wait_for("(S)ort CD library", timeout=60)
            self.assertEqual(sorted(paging(options)), PAGING, options)
            pdf = os.path.join(self.cups.jobs, job)
            self.assertEqual(sheet_count(pdf), FULL_SHEETS)
            self.check_sheets(pdf, paging(options), FULL, pages=[1, 2, 205, FULL_SHEETS])
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

    def test_sigterm_ends_the_program_while_the_print_server_is_stopped_for_good(self):
        self.cups.admin("-p", "capture", "-E", "-v", "capture:" + self.cups.jobs)
        self.cups.admin("-d", "capture")
        self.write_library(NUMBERED)
        with self.quilo() as quilo:
            quilo.read_library(len(NUMBERED))
            self.server_stopped()
            quilo.send("p")
            asking = self.lookup_waiting(quilo)
            program = Process(quilo.quilo_pid())
            sent = time.monotonic()
            os.kill(program.pid, signal.SIGTERM)
            # an upper bound on the wait, generous for a loaded machine
            self.assertTrue(program.wait(5.0), "quilo still runs 5 s after SIGTERM")
            print("quilo ended %.3f s after SIGTERM" % (time.monotonic() - sent), file=sys.stderr)
            self.assertEqual(quilo.exit_status(), 143)
            self.assertIn("icanon", quilo.tty_settings().split())
            for child in asking:
                self.assertTrue(child.wait(10.0), "the lookup (pid %d) still runs" % child.pid)
        self.assertEqual(self.cups.finished_jobs(), [])


def _executable_name(pid):
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return None


if __name__ == "__main__":
    runner.main()
