"""quilo-convert as a user runs it: its command line, its files, standard
input and output, its messages and its exit status."""
import fcntl
import os
import resource
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

import runner
from quilo_tmux import CONVERT, SYSTEM_CALLS, library_record as record, wait_in_system_call

NOBODY = 65534

CSV = ("artist,title,label,discs,reserved\r\n"
       "Björk,Début,One Little,1,0\r\n"
       "\"A, B\",\"Say \"\"hi\"\"\",,2,513\r\n").encode()
JSON = ('[\n'
        '  {"artist":"Björk","title":"Début","label":"One Little","discs":1,"reserved":0},\n'
        '  {"artist":"A, B","title":"Say \\"hi\\"","label":"","discs":2,"reserved":513}\n'
        ']\n').encode()


DAT = record(b"Bj\x94rk", b"D\x82but", b"One Little", 1) + \
    record(b"A, B", b'Say "hi"', b"", 2, 513)


def become_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def copies_in_tmp(name):
    """The copies of old bytes that a write in place keeps in /tmp when the
    output's directory takes none."""
    return sorted(entry for entry in os.listdir("/tmp") if entry.startswith(name + "~"))


class ConvertCommandLineTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-convert-cli-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.directory, name)

    def put(self, name, content):
        with open(self.path(name), "wb") as file:
            file.write(content)

    def get(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def run_convert(self, *arguments, stdin=b"", preexec_fn=None, program=CONVERT):
        return subprocess.run([program, *arguments], cwd=self.directory, input=stdin,
                              capture_output=True, preexec_fn=preexec_fn)

    def run_as_nobody(self, *arguments):
        """As user nobody where the test runs as root, who may write any file;
        from a copy of the program that nobody may run, wherever the build is."""
        if os.geteuid() != 0:
            return self.run_convert(*arguments)
        programs = tempfile.mkdtemp(prefix="quilo-convert-program-")
        self.addCleanup(shutil.rmtree, programs, ignore_errors=True)
        os.chmod(programs, 0o755)
        os.chmod(self.directory, 0o755)
        program = shutil.copy(CONVERT, programs)
        return self.run_convert(*arguments, preexec_fn=become_nobody, program=program)

    def assert_converts(self, *arguments, stdin=b""):
        done = self.run_convert(*arguments, stdin=stdin)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""), arguments)
        return done.stdout

    def test_each_direction_by_the_names_extension_in_any_case(self):
        cases = [("in.CSV", CSV, "out.dat", DAT), ("in.csv", CSV, "OUT.Json", JSON),
                 ("in.Dat", DAT, "out.csv", CSV), ("in.dat", DAT, "out.json", JSON),
                 ("in.json", JSON, "out.DAT", DAT), ("in.json", JSON, "out.csv", CSV),
                 ("in.dat", DAT, "copy.dat", DAT)]
        for source, content, target, expected in cases:
            with self.subTest(source=source, target=target):
                self.put(source, content)
                self.assert_converts(source, target)
                self.assertEqual(self.get(target), expected)
                os.unlink(self.path(target))
        self.assertEqual(sorted(os.listdir(self.directory)),
                         ["in.CSV", "in.Dat", "in.csv", "in.dat", "in.json"])

    def test_a_full_library_goes_to_csv_and_json_and_back_byte_for_byte(self):
        # 4096 records, their texts of every length holding every byte from 1 to 255.
        library, byte = bytearray(), 0
        for number in range(4096):
            texts = []
            for size, length in ((51, number % 51), (51, number * 7 % 51), (22, number * 3 % 22)):
                text = bytes((byte + i) % 255 + 1 for i in range(length))
                byte += length
                texts.append(text)
            library += record(*texts, discs=number * 17 % 65536, reserved=65535 - number)
        self.put("library.dat", bytes(library))
        for middle in ("library.csv", "library.json"):
            with self.subTest(middle=middle):
                self.assert_converts("library.dat", middle)
                self.assert_converts("--force", middle, "back.dat")
                self.assertEqual(self.get("back.dat"), bytes(library))

    def test_standard_input_and_output_with_their_options(self):
        self.assertEqual(self.assert_converts("--from", "csv", "--to", "json", "-", "-", stdin=CSV),
                         JSON)
        self.assertEqual(self.assert_converts("--to", "dat", "-", "-", "--from=json", stdin=JSON),
                         DAT)
        self.assertEqual(self.assert_converts("--from", "dat", "-", "out.csv", stdin=DAT), b"")
        self.assertEqual(self.get("out.csv"), CSV)
        self.put("in.dat", DAT)
        self.assertEqual(self.assert_converts("--to", "csv", "in.dat", "-"), CSV)

    def test_a_discogs_export(self):
        self.put("collection.csv", (
            "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,"
            "Date Added,Collection Media Condition,Collection Sleeve Condition,Collection Notes\n"
            "ABC 1,Nirvana (2),Bleach,\"Sub Pop (3), Tupelo\",\"2xCD, Album\",,1989,1,"
            "Uncategorized,2020-01-01 10:00:00,,,\n"
            "XYZ,Prince,Sign,Paisley Park,\"CD, Album\",5,1987,2,Uncategorized,"
            "2020-01-02 10:00:00,Mint (M),,\"notes, many\"\n").encode())
        self.assert_converts("--from", "discogs", "collection.csv", "out.json")
        self.assertEqual(self.get("out.json").decode(), (
            '[\n'
            '  {"artist":"Nirvana","title":"Bleach","label":"Sub Pop, Tupelo","discs":2,'
            '"reserved":0},\n'
            '  {"artist":"Prince","title":"Sign","label":"Paisley Park","discs":1,"reserved":0}\n'
            ']\n'))

    def test_an_existing_output_is_replaced_only_with_force(self):
        self.put("in.csv", CSV)
        self.put("out.dat", b"old")
        os.chmod(self.path("out.dat"), 0o640)
        done = self.run_convert("in.csv", "out.dat")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(),
                         "quilo-convert: out.dat: the file exists; --force replaces it\n")
        self.assertEqual(self.get("out.dat"), b"old")
        self.assert_converts("--force", "in.csv", "out.dat")
        self.assertEqual(self.get("out.dat"), DAT)
        self.assertEqual(os.stat(self.path("out.dat")).st_mode & 0o777, 0o640)
        # A link stays a link; the file it points to takes the records.
        os.symlink("out.dat", self.path("link.json"))
        self.assert_converts("--force", "--to", "dat", "in.csv", "link.json")
        self.assertTrue(os.path.islink(self.path("link.json")))
        self.assertEqual(self.get("out.dat"), DAT)
        self.assertEqual(sorted(os.listdir(self.directory)), ["in.csv", "link.json", "out.dat"])

    def test_an_output_that_appears_while_the_input_is_read_is_kept_without_force(self):
        if SYSTEM_CALLS is None:
            self.skipTest("the system call numbers of this machine are not known")
        converting = subprocess.Popen([CONVERT, "--from", "csv", "-", "out.dat"],
                                      cwd=self.directory, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            converting.stdin.write(CSV)
            converting.stdin.flush()
            # Past its checks, it waits for the rest of its input.
            wait_in_system_call(converting.pid, "read", fd=0)
            self.put("out.dat", b"someone else's")
            _, stderr = converting.communicate(timeout=30)
        finally:
            if converting.poll() is None:
                converting.kill()
                converting.wait()
        self.assertEqual(converting.returncode, 1)
        self.assertEqual(stderr.decode(),
                         "quilo-convert: out.dat: the file exists; --force replaces it\n")
        self.assertEqual(self.get("out.dat"), b"someone else's")
        self.assertEqual(os.listdir(self.directory), ["out.dat"])

    def test_a_discogs_export_by_its_header_and_its_folder(self):
        export = ("Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,"
                  "CollectionFolder,Date Added\n"
                  "A1,Alpha (2),One,L,\"2xLP + CD\",,1990,1,Jazz,2020-01-01\n"
                  "B2,Beta,Two,M,\"Box + 4xCass\",,1991,2,Rock,2020-01-02\n").encode()
        self.put("export.csv", export)
        # By its name a CSV file, by its header an export: read as one.
        done = self.run_convert("export.csv", "all.dat")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(),
                         "quilo-convert: export.csv: the header is a Discogs collection "
                         "export's (Catalog#, release_id, ...), so it is read as --from discogs\n")
        self.assertEqual(self.get("all.dat"), record(b"Alpha", b"One", b"L", 3) +
                         record(b"Beta", b"Two", b"M", 4))
        done = self.run_convert("--from", "csv", "export.csv", "csv.dat")
        self.assertEqual(done.returncode, 1)
        self.assertIn("give --from discogs", done.stderr.decode())
        self.assert_converts("--from", "discogs", "--folder", "Rock", "export.csv", "rock.dat")
        self.assertEqual(self.get("rock.dat"), record(b"Beta", b"Two", b"M", 4))
        self.assertFalse(os.path.exists(self.path("csv.dat")))

    def test_strict_refuses_what_an_import_from_discogs_would_fit(self):
        self.put("export.csv", ("Artist,Title,Label\nЗоопарк,T,%s\n" % ("L" * 30)).encode())
        done = self.run_convert("--strict", "--from", "discogs", "export.csv", "out.dat")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(),
                         "quilo-convert: export.csv:2: the artist holds 'З' (U+0417), a "
                         "character that code page 437 lacks\n"
                         "quilo-convert: export.csv:2: the label \"%s\" is 30 characters long; "
                         "at most 21 fit\n" % ("L" * 30))
        self.assertFalse(os.path.exists(self.path("out.dat")))

    def test_merge_adds_only_what_the_library_lacks(self):
        first = "artist,title,label\nAlpha,One,L\nBeta,Two,\n"
        self.put("first.csv", first.encode())
        done = self.run_convert("--merge", "first.csv", "QUILO200.DAT")
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (0, "quilo-convert: QUILO200.DAT: a new library of 2 records\n"))
        library = record(b"Alpha", b"One", b"L", 0) + record(b"Beta", b"Two", b"", 0)
        self.assertEqual(self.get("QUILO200.DAT"), library)
        # The same again changes nothing, not even the file's time.
        before = os.stat(self.path("QUILO200.DAT")).st_mtime_ns
        done = self.run_convert("--merge", "first.csv", "QUILO200.DAT")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(), "quilo-convert: QUILO200.DAT: 0 records added "
                                               "after its 2 (2 were there already)\n")
        self.assertEqual(os.stat(self.path("QUILO200.DAT")).st_mtime_ns, before)
        # A month later: one new album, one in another case, from JSON.
        self.put("later.json", ('[{"artist":"ALPHA","title":"one","label":"l","discs":4},\n'
                                ' {"artist":"Gamma","title":"Three","discs":2}]').encode())
        done = self.run_convert("--merge", "later.json", "QUILO200.DAT")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(), "quilo-convert: QUILO200.DAT: 1 record added "
                                               "after its 2 (1 was there already)\n")
        self.assertEqual(self.get("QUILO200.DAT"), library + record(b"Gamma", b"Three", b"", 2))
        # A library that is no whole records is not rewritten.
        self.put("broken.dat", library + b"x" * 5)
        done = self.run_convert("--merge", "later.json", "broken.dat")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(),
                         "quilo-convert: broken.dat:3: the last 5 bytes are no whole record and "
                         "left out; --merge would lose them, so nothing is written\n")
        self.assertEqual(self.get("broken.dat"), library + b"x" * 5)

    def test_a_merge_past_a_full_library_writes_nothing(self):
        full = b"".join(record("Artist %d" % n, "Title") for n in range(4096))
        self.put("new.csv", b"artist,title\nArtist 1,Title\nNewcomer,First\nNewcomer,Second\n")
        cases = [
            {"library": full,
             "said": "QUILO200.DAT: 4096 records and 2 new ones: more than the 4096 records a "
                     "library holds; nothing is written"},
            {"library": full + record("Artist 4096", "Title"),
             "said": "QUILO200.DAT:4097: 4097 records: more than the 4096 records a library "
                     "holds; the 1 record past them is left out; --merge would lose them, so "
                     "nothing is written"},
        ]
        for case in cases:
            with self.subTest(records=len(case["library"]) // 128):
                self.put("QUILO200.DAT", case["library"])
                done = self.run_convert("--merge", "new.csv", "QUILO200.DAT")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), "quilo-convert: %s\n" % case["said"])
                self.assertEqual(self.get("QUILO200.DAT"), case["library"])

    def test_two_merges_at_once_both_add_their_records(self):
        """Each merge reads and writes the library under the lock of its
        folder, which QUILO's R and W take too: a merge that has to wait
        for it writes nothing meanwhile, and two merges never lose each
        other's records."""
        start = record(b"Alpha", b"One", b"", 1)
        self.put("QUILO200.DAT", start)
        self.put("a.csv", b"artist,title\nBeta,Two\nGamma,Three\n")
        self.put("b.csv", b"artist,title\nDelta,Four\nAlpha,One\n")
        folder = os.open(self.directory, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, folder)
        fcntl.flock(folder, fcntl.LOCK_EX)
        merges = []
        try:
            for name in ("a.csv", "b.csv"):
                merges.append(subprocess.Popen([CONVERT, "--merge", name, "QUILO200.DAT"],
                                               cwd=self.directory, stderr=subprocess.PIPE))
            time.sleep(0.5)
            self.assertEqual([merge.poll() for merge in merges], [None, None])
            self.assertEqual(self.get("QUILO200.DAT"), start)
        finally:
            fcntl.flock(folder, fcntl.LOCK_UN)
            for merge in merges:
                merge.communicate(timeout=30)
        self.assertEqual([merge.returncode for merge in merges], [0, 0])
        library = self.get("QUILO200.DAT")
        records = sorted(library[at:at + 128] for at in range(0, len(library), 128))
        self.assertEqual(records, sorted([start, record(b"Beta", b"Two", b"", 0),
                                          record(b"Gamma", b"Three", b"", 0),
                                          record(b"Delta", b"Four", b"", 0)]))

    def test_csv_lines_ending_in_a_bare_cr(self):
        self.put("mac.csv", b"artist,title\rA,T\rB,U\r")
        done = self.run_convert("mac.csv", "out.dat")
        self.assertEqual(done.returncode, 0)
        self.assertIn("bare CR", done.stderr.decode())
        self.assertEqual(self.get("out.dat"), record(b"A", b"T") + record(b"B", b"U"))

    def test_input_past_64_mib_is_refused_at_once(self):
        message = ("more than 64 MiB: no library is near as long (4096 records are under 2 MiB "
                   "as CSV or JSON), so it is not read\n")
        with open(self.path("big.csv"), "wb") as big:
            big.truncate((64 << 20) + 1)
        for arguments, shown in ((["big.csv"], "big.csv"), (["--from", "csv", "/dev/zero"],
                                                            "/dev/zero")):
            with self.subTest(input=shown):
                done = self.run_convert(*arguments, "out.dat")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), "quilo-convert: %s: %s" % (shown, message))
        with open("/dev/zero", "rb") as zero:
            done = subprocess.run([CONVERT, "--from", "json", "-", "out.dat"], stdin=zero,
                                  cwd=self.directory, capture_output=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(), "quilo-convert: standard input: " + message)
        self.assertEqual(sorted(os.listdir(self.directory)), ["big.csv"])

    def test_input_of_exactly_64_mib_is_read(self):
        start, end = b"artist,title\nA,T", b"\n"
        sheet = start + b" " * ((64 << 20) - len(start) - len(end)) + end
        self.assertEqual(len(sheet), 64 << 20)
        self.put("big.csv", sheet)
        for arguments, stdin in ((["big.csv", "file.dat"], b""),
                                 (["--from", "csv", "-", "pipe.dat"], sheet)):
            with self.subTest(arguments=arguments):
                self.assert_converts(*arguments, stdin=stdin)
                self.assertEqual(self.get(arguments[-1]), record(b"A", b"T"))

    def test_a_wrong_input_writes_nothing_and_says_where(self):
        cases = [
            ("in.csv", "artist,title,discs\r\nA,T,1\r\n" + "B,%s,2\r\n" % ("x" * 51) +
             "中,T,6\r\n",
             "quilo-convert: in.csv:3: the title \"%s\" is 51 characters long; at most 50 "
             "fit\n" % ("x" * 51) +
             "quilo-convert: in.csv:4: the artist holds '中' (U+4E2D), a character that code "
             "page 437 lacks\n"),
            ("in.csv", "title\r\nT\r\n", "quilo-convert: in.csv:1: the header names no artist "
             "column: none of its names is Album Artist, AlbumArtist, Artist, Artists, Artist "
             "Name, Band, Performer, Interpret, Künstler, Artiste or Artista (in any case); "
             "--columns artist=NAME names it\n"),
            ("in.csv", "artist,title\r\nA,\"T\r\n", "quilo-convert: in.csv:2: a quoted field "
             "never ends\n"),
            ("in.json", '[{"artist":"A","title":"T"},\n{"artist":"B","title":"U","discs":"2"}]',
             "quilo-convert: in.json:2: discs: \"2\" is no whole number from 0 to 65535\n"),
            ("in.json", '{"artist":"A"}',
             "quilo-convert: in.json:1: the JSON text is not an array of records\n"),
            ("in.json", '[{"Artist":"A","title":"T"}]\n]',
             "quilo-convert: in.json:1: the member \"Artist\" is not one of a record's (artist, "
             "title, label, discs, reserved) and is passed over\n"
             "quilo-convert: in.json:1: record 1 has no artist\n"
             "quilo-convert: in.json:2: broken JSON: syntax error while parsing value - "
             "unexpected ']'; expected end of input\n"),
        ]
        for source, content, errors in cases:
            with self.subTest(content=content):
                self.put(source, content.encode())
                done = self.run_convert("--strict", source, "out.dat")
                self.assertEqual(done.returncode, 1)
                # In the order of the input, whatever found them.
                self.assertEqual(done.stderr.decode(), errors)
                self.assertEqual(sorted(os.listdir(self.directory)), [source])
                os.unlink(self.path(source))

    def test_at_most_twenty_faults_are_told(self):
        self.put("in.csv", ("artist,title\n" + "A,%s\n" % ("x" * 51) * 30).encode())
        done = self.run_convert("--strict", "in.csv", "out.json")
        self.assertEqual(done.returncode, 1)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 21)
        self.assertEqual(lines[0], "quilo-convert: in.csv:2: the title \"%s\" is 51 characters "
                                   "long; at most 50 fit" % ("x" * 51))
        self.assertEqual(lines[20], "quilo-convert: in.csv: and 10 more errors")
        self.assertFalse(os.path.exists(self.path("out.json")))

    def test_truncate_and_transliterate_mend_with_a_warning(self):
        self.put("in.csv", ("artist,title\n" + "%s,It’s\n" % ("y" * 55) + "A,T\n").encode())
        done = self.run_convert("--truncate", "--transliterate", "in.csv", "out.dat")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode().splitlines(), [
            "quilo-convert: in.csv:2: artist cut to fit",
            "quilo-convert: in.csv:2: title romanised"])
        self.assertEqual(self.get("out.dat"),
                         record(b"y" * 50, b"It's", b"", 0) + record(b"A", b"T", b"", 0))

    def test_a_sheet_by_its_options(self):
        """What the sheet itself cannot say, said on the command line; and
        what is no sheet refused with what to do."""
        self.put("dos.csv", b"Artist;Title\r\nBj\x94rk;D\x82but\r\n")
        self.put("bare.csv", b"Bjork|Debut|2\nSugarcubes|Life's Too Good|1\n")
        self.put("names.csv", b"Who,What,Company\nA,T,L\n")
        self.put("list.tsv", b"artist\ttitle\nA, B\tT; U\n")
        self.put("Library.txt", "\ufeffName\tArtist\tAlbum\rOne\tA\tT\rTwo\tA\tT\r"
                 .encode("utf-16-le"))
        self.put("book.xlsx", b"PK\x03\x04\x14\x00\x06\x00" + b"\x00" * 20)
        self.put("song.csv", b"ID3\x04\x00\x00\x00\x00\x00\x00" + bytes(range(256)))
        cases = [
            (["--encoding", "437", "dos.csv"], record(b"Bj\x94rk", b"D\x82but"),
             "quilo-convert: dos.csv: the fields are separated by semicolons (;), not commas: "
             "read so (--delimiter gives another)\n"),
            (["--no-header", "--delimiter", "|", "--columns", "artist=1,title=2,discs=3",
              "bare.csv"],
             record(b"Bjork", b"Debut", b"", 2) + record(b"Sugarcubes", b"Life's Too Good", b"", 1),
             ""),
            (["--columns", "artist=Who,title=What", "names.csv"], record(b"A", b"T", b"L"), ""),
            (["list.tsv"], record(b"A, B", b"T; U"), ""),
            (["Library.txt"], record(b"A", b"T"),
             "quilo-convert: Library.txt: the fields are separated by tabs, not commas: read so "
             "(--delimiter gives another)\n"
             "quilo-convert: Library.txt: its lines end in a bare CR (carriage return), as old "
             "Mac spreadsheets write them; read so\n"
             "quilo-convert: Library.txt:1: a list of tracks (its column \"Name\"): one record "
             "for each album, in the order of its first track\n"),
        ]
        for arguments, library, stderr in cases:
            with self.subTest(arguments=arguments):
                done = self.run_convert("--force", *arguments, "out.dat")
                self.assertEqual((done.returncode, done.stderr.decode()), (0, stderr))
                self.assertEqual(self.get("out.dat"), library)
        os.unlink(self.path("out.dat"))
        refusals = [
            ("book.xlsx", "quilo-convert: book.xlsx: a spreadsheet program's own file (a ZIP "
             "archive, as .xlsx and .ods files are), not CSV: save it as CSV (comma or semicolon "
             "separated) and give that file\n"),
            ("song.csv", "quilo-convert: song.csv: no text: it holds NUL bytes (the first on "
             "line 1), as audio files, pictures and programs do, so it is not read\n"),
        ]
        for name, message in refusals:
            with self.subTest(refused=name):
                done = self.run_convert(name, "out.dat")
                self.assertEqual((done.returncode, done.stderr.decode()), (1, message))
                self.assertFalse(os.path.exists(self.path("out.dat")))

    def test_merge_adds_a_second_copy(self):
        """Another pressing of an album the library holds once, in a later
        export, is a record of its own; the export merged again adds nothing."""
        self.put("first.csv", b"artist,title,label\nAlpha,One,L\nBeta,Two,\n")
        self.assert_converts("--force", "first.csv", "QUILO200.DAT")
        self.put("later.csv", b"artist,title,label\nAlpha,One,L\nBeta,Two,\nAlpha,One,L\n"
                              b"Gamma,Three,\n")
        for added in (2, 0):
            done = self.run_convert("--merge", "later.csv", "QUILO200.DAT")
            self.assertEqual(done.returncode, 0)
            self.assertEqual(done.stderr.decode(),
                             "quilo-convert: QUILO200.DAT: %d record%s added after its %d (%d "
                             "were there already)\n" % (added, "" if added == 1 else "s",
                                                          2 + (2 - added), 4 - added))
        self.assertEqual(self.get("QUILO200.DAT"),
                         record(b"Alpha", b"One", b"L") + record(b"Beta", b"Two") +
                         record(b"Alpha", b"One", b"L") + record(b"Gamma", b"Three"))

    def test_what_read_would_pass_over_is_named(self):
        self.put("in.dat", DAT + b"\x01" * 50)
        done = self.run_convert("in.dat", "out.csv")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(), "quilo-convert: in.dat:3: the last 50 bytes are "
                                               "no whole record and left out\n")
        self.assertEqual(self.get("out.csv"), CSV)

    def test_files_that_cannot_be_read_or_written(self):
        self.put("in.csv", CSV)
        self.put("kept.csv", b"old")
        os.chmod(self.path("kept.csv"), 0o444)
        os.mkdir(self.path("shut"), 0o555)
        os.mkfifo(self.path("pipe"))
        os.symlink("pipe", self.path("pipe.json"))
        cases = [
            (["missing.csv", "out.dat"],
             "quilo-convert: missing.csv: can't read it: No such file or directory\n"),
            (["in.csv", "no/such/folder/out.dat"],
             "quilo-convert: no/such/folder/out.dat: can't make a new file beside it: "
             "No such file or directory\n"),
            (["--force", "--to", "dat", "in.csv", "."],
             "quilo-convert: .: not a regular file, so it is not replaced\n"),
            (["--force", "in.csv", "pipe.json"],
             "quilo-convert: pipe.json: not a regular file, so it is not replaced\n"),
            (["--force", "in.csv", "kept.csv"],
             "quilo-convert: kept.csv: this file may not be written to, so it is not replaced\n"),
            (["in.csv", "shut/out.json"],
             "quilo-convert: shut/out.json: can't make a new file beside it: Permission denied\n"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = self.run_as_nobody(*arguments)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), message)
        self.assertEqual(sorted(os.listdir(self.directory)),
                         ["in.csv", "kept.csv", "pipe", "pipe.json", "shut"])
        self.assertEqual(self.get("kept.csv"), b"old")
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe")).st_mode))
        self.assertEqual(os.listdir(self.path("shut")), [])

    def test_an_output_is_written_in_place_where_a_new_file_would_not_keep_it(self):
        # As the library file is: a file with a second name keeps it, and a
        # file in a directory that takes no new file is written where it is.
        self.put("in.csv", CSV)
        os.chmod(self.path("in.csv"), 0o644)
        shelf = self.path("shelf")
        for situation in ("a second name", "a read-only directory"):
            for target, expected in (("out.csv", CSV), ("out.json", JSON), ("out.dat", DAT)):
                with self.subTest(situation=situation, target=target):
                    if os.path.isdir(shelf):
                        os.chmod(shelf, 0o755)
                        shutil.rmtree(shelf)
                    os.mkdir(shelf)
                    output = os.path.join(shelf, target)
                    self.put(output, b"old")
                    os.chmod(output, 0o604)
                    names = [target]
                    run = self.run_convert
                    if situation == "a second name":
                        os.link(output, os.path.join(shelf, "second"))
                        names.append("second")
                    else:
                        if os.geteuid() == 0:
                            os.chown(output, NOBODY, NOBODY)
                        os.chmod(shelf, 0o555)
                        run = self.run_as_nobody
                    before, copies = os.stat(output), copies_in_tmp(target)
                    done = run("--force", "in.csv", os.path.join("shelf", target))
                    os.chmod(shelf, 0o755)
                    self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
                    after = os.stat(output)
                    self.assertEqual((after.st_ino, after.st_nlink, after.st_mode, after.st_uid),
                                     (before.st_ino, before.st_nlink, before.st_mode,
                                      before.st_uid))
                    for name in names:
                        self.assertEqual(self.get(os.path.join("shelf", name)), expected, name)
                    self.assertEqual(sorted(os.listdir(shelf)), sorted(names))  # no copy left
                    self.assertEqual(copies_in_tmp(target), copies)

    def test_a_full_disk_leaves_the_old_output_whole(self):
        def no_room():
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.RLIM_INFINITY))
        self.put("in.csv", CSV)
        for target in ("out.dat", "out.json"):
            with self.subTest(target=target):
                self.put(target, b"old")
                done = self.run_convert("--force", "in.csv", target, preexec_fn=no_room)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), "quilo-convert: %s: can't write it: File "
                                                       "too large; nothing is written\n" % target)
                self.assertEqual(self.get(target), b"old")
        self.assertEqual(sorted(os.listdir(self.directory)), ["in.csv", "out.dat", "out.json"])

    def test_a_wrong_command_line_ends_with_status_2(self):
        self.put("in.csv", CSV)
        cases = [
            ([], "give INPUT and OUTPUT"),
            (["in.csv"], "give INPUT and OUTPUT"),
            (["in.csv", "a.dat", "b.dat"], "give INPUT and OUTPUT"),
            (["--bogus", "in.csv", "a.dat"], "unknown option --bogus"),
            (["--from", "xml", "in.csv", "a.dat"], "no format is called xml"),
            (["--to", "discogs", "in.csv", "a.csv"], "discogs is a format to read"),
            (["in.csv", "a.txt"], "can't tell the format of a.txt from its name; give --to"),
            (["in.csv", "a.discogs"], "can't tell the format of a.discogs"),
            (["-", "a.dat"], "- needs --from"),
            (["in.csv", "-"], "- needs --to"),
            (["in.csv", "a.dat", "--from"], "--from needs a FORMAT"),
            (["--force=yes", "in.csv", "a.dat"], "--force=yes takes no value"),
            (["--help=1", "in.csv", "a.dat"], "--help=1 takes no value"),
            (["--from", "csv\x1b[2J", "in.csv", "a.dat"], "no format is called csv?[2J"),
            (["--merge", "in.csv", "a.csv"], "--merge adds to a library file"),
            (["--merge", "--force", "in.csv", "a.dat"], "give one or the other"),
            (["--merge", "--to", "dat", "in.csv", "-"], "--merge adds to a library file; -"),
            (["--strict", "--truncate", "in.csv", "a.dat"], "give one or the other"),
            (["--folder", "Jazz", "in.csv", "a.dat"], "give --from discogs"),
            (["in.csv", "a.dat", "--folder"], "--folder needs a NAME"),
            (["--delimiter", "x", "in.csv", "a.dat"], "--delimiter takes one character"),
            (["--delimiter", ";;", "in.csv", "a.dat"], "--delimiter takes one character"),
            (["in.csv", "a.dat", "--delimiter"], "--delimiter needs a character"),
            (["--encoding", "no-such-code", "in.csv", "a.dat"],
             "neither iconv nor ICU knows an encoding called no-such-code"),
            (["--columns", "genre=2", "in.csv", "a.dat"], "FIELD one of artist, title"),
            (["--no-header", "in.csv", "a.dat"], "--no-header needs the columns by number"),
            (["--no-header", "--columns", "artist=Band,title=2", "in.csv", "a.dat"],
             "--no-header needs the columns by number"),
            (["--columns", "artist=1,title=2", "--from", "json", "in.csv", "a.dat"],
             "--columns and --no-header are for a sheet"),
            (["--encoding", "CP437", "--from", "dat", "in.csv", "a.csv"],
             "--delimiter and --encoding are for CSV input"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = self.run_convert(*arguments)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                stderr = done.stderr.decode()
                self.assertTrue(stderr.startswith("quilo-convert: "), stderr)
                self.assertIn(message, stderr)
                self.assertIn("Usage: quilo-convert", stderr)
                self.assertNotIn("\x1b", stderr)
        self.assertEqual(os.listdir(self.directory), ["in.csv"])

    def test_help_and_version(self):
        shown = self.assert_converts("--help").decode()
        self.assertTrue(shown.startswith("Usage: quilo-convert [--force | --merge]"), shown)
        for option in ("--from", "--to", "--force", "--truncate", "--transliterate", "--merge",
                       "--strict", "--folder", "--delimiter", "--encoding", "--columns",
                       "--no-header"):
            self.assertIn(option, shown)
        # Fitting is the default; the options that asked for it say so.
        self.assertRegex(shown, r"--truncate .*\(the\n *default")
        self.assertRegex(shown, r"--transliterate .*[^\n]*\n[^\n]*the default\)")
        self.assertRegex(self.assert_converts("--version").decode(), r"^quilo-convert \d+\.\d+")

    def test_names_reach_the_terminal_without_control_codes(self):
        name = "in\x1b]0;x\x07.csv"
        self.put(name, b"artist,title\nA,\"T\n")
        done = self.run_convert(name, "out.dat")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(),
                         "quilo-convert: in?]0;x?.csv:2: a quoted field never ends\n")


if __name__ == "__main__":
    runner.main()
