#!/usr/bin/env python3
"""The speed figures of QUILO in one run: the sort's time (Google Benchmark),
instruction counts under callgrind, the bytes the real program sends to
a pseudo-terminal, the time and memory of quilo-convert's import of a
Discogs export of 2,518 rows, of a track list of 2,825 rows and a sheet of
4,096 rows in Windows-1252, and of its import of a music folder of 1,000,
10,000 and 40,000 tagged FLAC files.

Usage: bench/figures.py [BUILD [PART...]]
BUILD holds quilo, quilo-convert and bench/quilo_bench (build/release unless
given; a Release build gives the figures of the README). The parts are time,
sort, program, bytes, import and tags; all six unless some are named. The
tags part needs flac (Debian's package flac).

Keys are typed one at a time, each once the program waits for the next (it
sleeps in poll with no time limit and has nothing more to send), so every
count is that of a person typing, and repeats from run to run.
"""
import csv
import fcntl
import io
import json
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

RECORDS = 4096
PAIRS = RECORDS * (RECORDS - 1) // 2  # the exchange sort compares every pair once
# The system calls a wait for a key sleeps in (x86-64), as /proc/<pid>/syscall
# numbers them: poll(fds, nfds, timeout) and ppoll(fds, nfds, tmo_p, sigmask).
POLL, PPOLL = "7", "271"


def record_bytes(artist, title, label, discs):
    return struct.pack("<H51s51s22sH", 0, artist, title, label, discs)


def reversed_library():
    """4096 records whose artists come in reverse order: a sort exchanges on every comparison."""
    return b"".join(record_bytes(b"Artist %04d" % (RECORDS - n), b"Title", b"Label", 1)
                    for n in range(RECORDS))


def same_records(count):
    """Records that differ in nothing but their place, so List's pages differ in their numbers."""
    return record_bytes(b"Night Harbour", b"Low Water", b"Tidewater", 1) * count


class PtySession:
    """The program on a fresh 80x25 pseudo-terminal, in a folder of its own."""
    started = []  # every session, so that a failed run ends them all

    def __init__(self, command, term, library=None):
        self.folder = tempfile.mkdtemp(prefix="quilo-figures-")
        if library is not None:
            with open(os.path.join(self.folder, "QUILO200.DAT"), "wb") as out:
                out.write(library)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM=term)
        self.process = subprocess.Popen(command, stdin=slave, stdout=slave,
                                        stderr=subprocess.DEVNULL, cwd=self.folder,
                                        env=environment, start_new_session=True)
        os.close(slave)
        PtySession.started.append(self)
        self.output = b""

    def _waiting_for_a_key(self):
        """True while the program sleeps in poll with no time limit."""
        try:
            with open("/proc/%d/syscall" % self.process.pid) as syscall:
                fields = syscall.read().split()
        except OSError:
            return False
        # the call's number, then its arguments: the third is poll's timeout,
        # -1 for no time limit, or ppoll's tmo_p, null for no time limit
        if len(fields) < 4:
            return False
        if fields[0] == POLL:
            return int(fields[3], 16) & 0xFFFFFFFF == 0xFFFFFFFF
        return fields[0] == PPOLL and int(fields[3], 16) == 0

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            chunk = b""
        self.output += chunk
        return bool(chunk)

    def settle(self, timeout=600.0):
        """Waits until the program waits for a key; gives the bytes it sent meanwhile."""
        start = len(self.output)
        deadline = time.monotonic() + timeout
        while True:
            if self._read(0.02):
                continue
            if self._waiting_for_a_key() and not self._read(0):
                return len(self.output) - start
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the program ended or never waited for a key")

    def type(self, *keys):
        """Types each key once the program waits for it; gives the bytes each one cost."""
        sent = []
        for key in keys:
            os.write(self.master, key.encode())
            sent.append(self.settle())
        return sent

    def finish(self, last_keys):
        """Types the last keys (which end the program) and waits for its end."""
        os.write(self.master, last_keys.encode())
        while self._read(0.1) or self.process.poll() is None:
            pass
        return self.end()

    def end(self):
        """Ends the program (by its pid) if it still runs, and removes its folder."""
        if self.process.poll() is None:
            self.process.kill()
        status = self.process.wait()
        if self.master is not None:
            os.close(self.master)
            self.master = None
        shutil.rmtree(self.folder, ignore_errors=True)
        return status


def callgrind_count(command, arguments, options=()):
    """Runs the command under callgrind, with callgrind's options given, and
    gives the instructions it counted."""
    handle, out = tempfile.mkstemp(prefix="quilo-callgrind-")
    os.close(handle)
    try:
        arguments(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, *options]
                  + command)
        with open(out) as counts:
            for line in counts:
                if line.startswith("summary:") or line.startswith("totals:"):
                    return int(line.split()[1])
    finally:
        os.remove(out)
    raise RuntimeError("callgrind wrote no count")


def instructions_of_program(quilo, keys_after_start, term="tmux-256color"):
    """The instructions of a whole run of the program, keys typed one at a time."""
    def run(command):
        session = PtySession(command, term)
        session.settle()
        session.type(*keys_after_start[:-1])
        session.finish(keys_after_start[-1])
    return callgrind_count([quilo], run)


def instructions_of_sort(bench, order):
    """One sort in the benchmark under callgrind, presenting left out: its count
    follows no clock, so it repeats from run to run."""
    def run(command):
        subprocess.run(command + ["--benchmark_filter=%s_once" % order],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return callgrind_count([bench], run, options=["--toggle-collect=sort_library()",
                                                  "--toggle-collect=terminal_tick(Screen const&)"])


def sort_times(bench):
    """Google Benchmark's time of one full sort, in ms, for each order."""
    handle, out = tempfile.mkstemp(prefix="quilo-benchmark-")
    os.close(handle)
    try:
        subprocess.run([bench, "--benchmark_filter=^sort_4096/(reversed|same_artist)$",
                        "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out) as report:
            results = json.load(report)["benchmarks"]
    finally:
        os.remove(out)
    return {r["name"].split("/")[1]: (r["real_time"], r["cpu_time"]) for r in results}


def bytes_sent(quilo):
    """The bytes of the screens a person meets, on TERM=tmux-256color."""
    figures = {}
    for term in ("xterm-256color", "xterm"):
        session = PtySession([quilo], term)
        figures["first frame, TERM=" + term] = session.settle()
        session.finish("q")

    session = PtySession([quilo], "tmux-256color", library=same_records(12))
    figures["first frame"] = session.settle()
    # L and Enter twice on the empty library: no page, the menu again
    figures["the menu after a command (List)"] = session.type("l", "\r", "\r")[-1]
    session.type("r")
    # with 12 records, every record, three a page; after the fourth, the menu
    pages = session.type("l", "\r", "\r", " ", " ", " ", " ")
    figures["List, page 1"] = pages[2]
    figures["List, pages 2 to 4"] = pages[3:6]
    keys = session.type("a", "x", "y")  # the entry form, then two keys in the artist field
    figures["one key in a field"] = keys[1:]
    session.type("\b", "\b", "Q", "U", "I", "T", "\r")
    session.finish("q")

    session = PtySession([quilo], "tmux-256color", library=reversed_library())
    session.settle()
    session.type("r")
    figures["a whole sort's progress (4096 reversed), and the menu"] = session.type("s")[0]
    session.finish("q")
    return figures


EXPORT_ROWS = 2518
# An export's rows as collections have them: mostly Latin names, namesake
# numbers, labels named twice, several media; some Cyrillic, Greek and kana.
EXPORT_PATTERNS = [
    ("Nirvana (2)", "Bleach", "Sub Pop (3), Sub Pop (3), Tupelo", "2xLP, Album + CD, Album"),
    ("Artist (2) & Other (3)", "A Title Long Enough To Be Cut At A Word Somewhere Here",
     "Alpha, Alpha Music Group Worldwide", "CD, Album"),
    ("Prince", "Sign O' The Times", "Paisley Park, Warner Bros. Records", "2xCD, Album, RE"),
    ("Björk", "Début", "One Little Indian", "LP, Album + 7\", Single"),
    ("Various", "Box Of Hits", "Label A, Label A, Label B", "Box, Comp + 4xCass, Album"),
    ("Someone", "Digital Only", "Netlabel", "File, FLAC, Album"),
    ("Kraftwerk", "Computerwelt", "EMI Electrola, Kling Klang", "LP, Album, Gat"),
    ("Зоопарк", "Белая Полоса", "Мелодия", "LP, Album"),
    ("Аквариум = Aquarium", "Радио Африка", "Мелодия = Melodiya", "2xLP, Album"),
    ("Ελλάδα", "Λύκος", "Lyra", "CD, Album"),
    ("ピチカート・ファイヴ", "Bossa Nova 2001", "Columbia", "CD, Album"),
]
# Han characters, read in pinyin from the table the build makes: one row of
# them in the export's last, to show what the readings cost.
HAN_ROW = ("坂本龍一", "音楽図鑑", "ミディ", "CD, Album")


def discogs_export(rows, last=None):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["Catalog#", "Artist", "Title", "Label", "Format", "Rating", "Released",
                     "release_id", "CollectionFolder", "Date Added", "Collection Media Condition",
                     "Collection Sleeve Condition", "Collection Notes"])
    for i in range(rows):
        artist, title, label, form = EXPORT_PATTERNS[i % len(EXPORT_PATTERNS)]
        if last is not None and i == rows - 1:
            artist, title, label, form = last
        writer.writerow(["CAT %d" % i, artist, "%s %d" % (title, i), label, form, "", "1990",
                         100000 + i, "Uncategorized", "2020-01-02 03:04:05", "Mint (M)",
                         "Very Good Plus (VG+)", ""])
    return out.getvalue().encode()


def import_figures(convert, export, runs=7, options=("--from", "discogs"),
                   name="collection.csv"):
    """The median wall time (ms) and the largest peak memory (MiB) of
    `quilo-convert` with its options on the export, each run into a new file.
    The peak is GNU time's (package time): a child forked from Python would
    count Python's pages as its own."""
    folder = tempfile.mkdtemp(prefix="quilo-figures-")
    try:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(export)
        times, peaks = [], []
        for run in range(runs):
            start = time.monotonic()
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak", convert, *options,
                            name, "QUILO%d.DAT" % run], cwd=folder,
                           stderr=subprocess.DEVNULL, check=True)
            times.append((time.monotonic() - start) * 1000)
            with open(os.path.join(folder, "peak")) as peak:
                peaks.append(int(peak.read().split()[-1]) / 1024)
        return sorted(times)[len(times) // 2], max(peaks)
    finally:
        shutil.rmtree(folder)


def instructions_of_import(convert, export):
    """The instructions of one `quilo-convert --from discogs` of the export."""
    folder = tempfile.mkdtemp(prefix="quilo-figures-")
    try:
        with open(os.path.join(folder, "collection.csv"), "wb") as out:
            out.write(export)

        def run(command):
            subprocess.run(command + ["--from", "discogs", "collection.csv", "QUILO.DAT"],
                           cwd=folder, stderr=subprocess.DEVNULL, check=True)
        return callgrind_count([convert], run)
    finally:
        shutil.rmtree(folder)


def print_import_figures(convert):
    print("Import of a Discogs export of %d rows (quilo-convert --from discogs; time the median"
          " of 7, instructions by callgrind):" % EXPORT_ROWS)
    for name, export in (("Latin, Cyrillic, Greek, kana", discogs_export(EXPORT_ROWS)),
                         ("the same and one row of Han", discogs_export(EXPORT_ROWS, HAN_ROW))):
        wall, peak = import_figures(convert, export)
        instructions = instructions_of_import(convert, export)
        print("  %-30s %6.1f ms, %6.1f M instructions, peak memory %5.1f MiB"
              % (name, wall, instructions / 1e6, peak))


TRACK_ROWS = 2825
# A music program's exported track list: UTF-16 with its byte-order mark,
# tabs, a line end of CR, one row a track, about twelve tracks an album.
TRACK_COLUMNS = ["Name", "Artist", "Composer", "Album", "Grouping", "Genre", "Size", "Time",
                 "Disc Number", "Disc Count", "Track Number", "Track Count", "Year",
                 "Date Modified", "Date Added", "Bit Rate", "Sample Rate", "Kind", "Comments",
                 "Plays", "Last Played", "My Rating", "Location"]
ARTISTS = ["Björk", "Sigur Rós", "Motörhead", "Einstürzende Neubauten", "Françoise Hardy",
           "Kraftwerk", "Mötley Crüe", "Édith Piaf", "Hüsker Dü", "Café Tacvba", "Nina Simone",
           "Miles Davis", "The Beatles", "Amadou & Mariam", "Röyksopp", "Blue Öyster Cult"]


def track_list(rows):
    lines = ["\t".join(TRACK_COLUMNS)]
    for i in range(rows):
        album, track = i // 12, i % 12 + 1
        artist = ARTISTS[album % len(ARTISTS)]
        lines.append("\t".join([
            "Track %d of album %d" % (track, album), artist, "", "Album Number %d" % album, "",
            "Rock", str(8000000 + i), str(240 + i % 60), "1", "1", str(track), "12",
            str(1970 + album % 50), "2021-03-04 05:06", "2021-03-04 05:06", "256", "44100",
            "MPEG audio file", "", str(i % 9), "", "", "Macintosh HD:Music:%d.mp3" % i]))
    return ("\ufeff" + "\r".join(lines) + "\r").encode("utf-16-le")


SHEET_ROWS = 4096
SHEET_PATTERNS = [
    ("Björk", "Début", "One Little Indian"),
    ("Sigur Rós", "Takk...", "EMI"),
    ("Motörhead", "Ace of Spades", "Bronze Records"),
    ("Françoise Hardy", "Tous les garçons et les filles", "Disques Vogue"),
    ("Einstürzende Neubauten", "Halber Mensch", "Some Bizzare, Rough Trade"),
    ("Édith Piaf", "La vie en rose: the very best of all her songs, live and in studio",
     "Columbia"),
    ("Hüsker Dü", "Zen Arcade", "SST"),
    ("Mötley Crüe", "Dr. Feelgood", "Elektra"),
]


def windows_1252_sheet(rows, quote=False):
    """A collector's sheet as a spreadsheet saves it in much of Europe:
    Windows-1252, semicolons, CRLF, a line of heading above the header;
    with `quote`, ’ in some titles (a character code page 437 lacks)."""
    text = "Meine CDs;;;;\r\nInterpret;Album;Label;Jahr;CDs\r\n"
    for i in range(rows):
        artist, album, label = SHEET_PATTERNS[i % len(SHEET_PATTERNS)]
        if quote and i % 10 == 0:
            album = "Don’t Stop " + album
        text += "%s %d;%s;%s;%d;%d\r\n" % (artist, i, album, label, 1970 + i % 50, 1 + i % 3)
    return text.encode("cp1252")


def print_sheet_figures(convert):
    print("Import of sheets (quilo-convert, median of 7):")
    for name, options, sheet, file_name in (
            ("a track list of %d rows, UTF-16, tabs" % TRACK_ROWS, (), track_list(TRACK_ROWS),
             "Library.tsv"),
            ("a sheet of %d rows, Windows-1252" % SHEET_ROWS, (), windows_1252_sheet(SHEET_ROWS),
             "Sammlung.csv"),
            ("the same, ’ in one row of ten", (), windows_1252_sheet(SHEET_ROWS, quote=True),
             "Sammlung.csv")):
        wall, peak = import_figures(convert, sheet, options=options, name=file_name)
        print("  %-42s %6.1f ms, peak memory %5.1f MiB" % (name, wall, peak))


# Music folders of ten tracks an album, one folder an album under one a
# letter, as rips lie.
TRACKS_AN_ALBUM = 10
FOLDER_FILES = (1000, 10000, 40000)


def flac_blocks(flac):
    """A FLAC file's STREAMINFO block (its bytes after the header) and its
    audio frames, from a file that has no other metadata."""
    assert flac[:4] == b"fLaC"
    at, streaminfo = 4, None
    while True:
        header = flac[at]
        length = int.from_bytes(flac[at + 1:at + 4], "big")
        if header & 0x7F == 0:
            streaminfo = flac[at + 4:at + 4 + length]
        at += 4 + length
        if header & 0x80:
            return streaminfo, flac[at:]


def tagged_flac(streaminfo, frames, tags):
    """A FLAC file of those frames with a block of Vorbis comments."""
    vendor = b"figures"
    comments = b""
    for key, value in tags:
        tag = ("%s=%s" % (key, value)).encode()
        comments += len(tag).to_bytes(4, "little") + tag
    block = len(vendor).to_bytes(4, "little") + vendor + len(tags).to_bytes(4, "little") + comments
    return (b"fLaC" + bytes([0]) + len(streaminfo).to_bytes(3, "big") + streaminfo
            + bytes([0x84]) + len(block).to_bytes(3, "big") + block + frames)


def music_folder(folder, files):
    """`files` tagged FLAC files, TRACKS_AN_ALBUM an album, under `folder`."""
    wav = os.path.join(folder, "silence.wav")
    with open(wav, "wb") as out:
        samples = 800
        out.write(b"RIFF" + struct.pack("<I", 36 + 2 * samples) + b"WAVEfmt "
                  + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16)
                  + b"data" + struct.pack("<I", 2 * samples) + bytes(2 * samples))
    plain = os.path.join(folder, "plain.flac")
    subprocess.run(["flac", "--silent", "--no-padding", "-o", plain, wav], check=True)
    with open(plain, "rb") as made:
        streaminfo, frames = flac_blocks(made.read())
    music = os.path.join(folder, "Music")
    for album in range(files // TRACKS_AN_ALBUM):
        artist = "Artist %d" % (album // 3)
        path = os.path.join(music, artist[:8] + chr(ord("A") + album % 26), "Album %05d" % album)
        os.makedirs(path)
        for track in range(TRACKS_AN_ALBUM):
            tags = [("ALBUM", "Album %05d" % album), ("ARTIST", artist),
                    ("TITLE", "Track %d" % (track + 1)), ("TRACKNUMBER", str(track + 1)),
                    ("LABEL", "Label %d" % (album % 50)), ("DISCNUMBER", "1/1")]
            with open(os.path.join(path, "%02d Track.flac" % (track + 1)), "wb") as out:
                out.write(tagged_flac(streaminfo, frames, tags))
    return music


def tags_figures(convert, files, runs=5):
    """The median wall time (ms) and the largest peak memory (MiB) of
    `quilo-convert --from tags` on a folder of `files` files, warm: the
    folder read once before the runs are timed."""
    folder = tempfile.mkdtemp(prefix="quilo-figures-")
    try:
        music = music_folder(folder, files)
        albums = files // TRACKS_AN_ALBUM
        command = [convert, "--from", "tags", music]
        subprocess.run(command + [os.path.join(folder, "warm.dat")], check=True)
        times, peaks = [], []
        for run in range(runs):
            output = os.path.join(folder, "QUILO%d.DAT" % run)
            start = time.monotonic()
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o",
                                   os.path.join(folder, "peak"), *command, output],
                                  stderr=subprocess.PIPE, check=False)
            times.append((time.monotonic() - start) * 1000)
            with open(os.path.join(folder, "peak")) as peak:
                peaks.append(int(peak.read().split()[-1]) / 1024)
            if albums <= 4096:
                assert done.returncode == 0, done.stderr
                assert os.path.getsize(output) == albums * 128
        return sorted(times)[len(times) // 2], max(peaks)
    finally:
        shutil.rmtree(folder)


def print_tags_figures(convert):
    print("Import of a music folder of tagged FLAC files, %d an album "
          "(quilo-convert --from tags, warm, median of 5):" % TRACKS_AN_ALBUM)
    for files in FOLDER_FILES:
        wall, peak = tags_figures(convert, files)
        albums = files // TRACKS_AN_ALBUM
        print("  {:>6,} files ({:>5,} albums{}) {:8.1f} ms, {:5.1f} us a file, "
              "peak memory {:5.1f} MiB".format(files, albums,
                                               ", refused" if albums > 4096 else "",
                                               wall, wall * 1000 / files, peak))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    quilo = os.path.join(build, "quilo")
    bench = os.path.join(build, "bench", "quilo_bench")
    parts = sys.argv[2:] or ["time", "sort", "program", "bytes", "import", "tags"]
    try:
        print_figures(quilo, bench, parts)
    finally:
        for session in PtySession.started:
            session.end()


def print_figures(quilo, bench, parts):
    if "time" in parts:
        print_sort_times(bench)
    if "sort" in parts:
        print_sort_instructions(bench)
    if "program" in parts:
        print_program_instructions(quilo)
    if "bytes" in parts:
        print("Bytes sent to the terminal (TERM=tmux-256color):")
        for name, value in bytes_sent(quilo).items():
            print("  %-42s %s" % (name, value))
    if "import" in parts:
        print_import_figures(os.path.join(os.path.dirname(quilo), "quilo-convert"))
        print_sheet_figures(os.path.join(os.path.dirname(quilo), "quilo-convert"))
    if "tags" in parts:
        print_tags_figures(os.path.join(os.path.dirname(quilo), "quilo-convert"))


def print_sort_times(bench):
    print("Sort of 4096 records (Google Benchmark, ms a sort):")
    for order, (wall, cpu) in sort_times(bench).items():
        print("  %-12s %8.1f ms (CPU time %.1f ms)" % (order, wall, cpu))


def print_sort_instructions(bench):
    print("Instructions of one sort, presenting left out (callgrind), per comparison of a pair:")
    for order in ("reversed", "same_artist"):
        counts = [instructions_of_sort(bench, order) for _ in range(3)]
        spread = (max(counts) - min(counts)) / min(counts) * 100
        print("  %-12s %6.1f   (3 runs: %s; spread %.3f%%)"
              % (order, counts[0] / PAIRS, ", ".join("{:,}".format(c) for c in counts), spread))


def print_program_instructions(quilo):
    eighty = instructions_of_program(quilo, ["a"] + ["x", "\b"] * 40 + ["Q", "U", "I", "T", "\r", "q"])
    none = instructions_of_program(quilo, ["a", "Q", "U", "I", "T", "\r", "q"])
    print("Instructions per key typed in a field (80 keys less 0 keys, / 80): {:,.0f}"
          .format((eighty - none) / 80))
    print("Instructions of a whole run that starts and gets Q: {:,}"
          .format(instructions_of_program(quilo, ["q"])))


if __name__ == "__main__":
    main()
