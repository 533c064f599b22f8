"""A music folder of real audio files (made and tagged by flac, lame,
oggenc, opusenc and ffmpeg) and a library made by beets itself, brought in
by quilo-convert; the folder's library read and listed in the real program,
and a second import with --merge adding only what is new."""
import os
import pty
import select
import shutil
import subprocess
import tempfile
import unittest
import wave

import runner
from quilo_tmux import CONVERT, MENU_PROMPT, Quilo, block, library_records, panel


def silence(path):
    """A tenth of a second of silence as a WAV file."""
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(8000)
        out.writeframes(b"\0\0" * 800)


def ffmpeg(wav, path, codec, tags, *extra):
    """A file of `codec` made by ffmpeg with these tags, as its muxer writes them."""
    metadata = []
    for key, value in tags.items():
        metadata += ["-metadata", "%s=%s" % (key, value)]
    return ["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", codec, *extra, *metadata, path]


def itunes_label(path, label):
    """The iTunes LABEL atom of an MP4 file, as iTunes and taggers write it:
    by Debian's python3-mutagen, in Debian's own Python, where it lives."""
    script = ("import sys\n"
              "from mutagen.mp4 import MP4, MP4FreeForm\n"
              "mp4 = MP4(sys.argv[1])\n"
              "mp4['----:com.apple.iTunes:LABEL'] = [MP4FreeForm(sys.argv[2].encode())]\n"
              "mp4.save()\n")
    subprocess.run(["/usr/bin/python3", "-c", script, path, label], check=True)


def ape_tag(path, items):
    """An APE tag added to a file beside its ID3v2 tag, by python3-mutagen."""
    script = ("import sys\n"
              "from mutagen.apev2 import APEv2\n"
              "tag = APEv2()\n"
              "for item in sys.argv[2:]:\n"
              "    key, value = item.split('=', 1)\n"
              "    tag[key] = value\n"
              "tag.save(sys.argv[1])\n")
    subprocess.run(["/usr/bin/python3", "-c", script, path,
                    *("%s=%s" % item for item in items.items())], check=True)


# One album a format and tag kind: the file, how it is made, and the record
# it becomes (artist, title, label, discs).
FORMATS = [
    ("Flac/1.flac",
     lambda wav, path: ["flac", "--silent", "-o", path, "-T", "ALBUM=Flac", "-T", "ARTIST=Ann",
                        "-T", "ALBUMARTIST=Flac Band", "-T", "LABEL=Flac Lab",
                        "-T", "DISCNUMBER=1", "-T", "DISCTOTAL=2", wav],
     ("Flac Band", "Flac", "Flac Lab", 2)),
    ("Id3v23/1.mp3",
     lambda wav, path: ["lame", "--silent", "--id3v2-only", "--tl", "Id3 two three",
                        "--ta", "Ann", "--tv", "TPE2=Lame Band", "--tv", "TPUB=Lame Lab",
                        "--tv", "TPOS=2/3", wav, path],
     ("Lame Band", "Id3 two three", "Lame Lab", 3)),
    ("Id3txxx/1.MP3",
     lambda wav, path: ["lame", "--silent", "--tl", "Txxx", "--ta", "Bob",
                        "--tv", "TXXX=LABEL=Txxx Lab", wav, path],
     ("Bob", "Txxx", "Txxx Lab", 1)),
    # What the ID3v2 tag lacks, taken from the APE tag beside it.
    ("Id3ape/1.mp3",
     lambda wav, path: ["lame", "--silent", "--id3v2-only", "--tl", "Two tags", "--ta", "Ann",
                        wav, path],
     ("Ape Band", "Two tags", "Ape Label", 2)),
    ("Id3v24/1.mp3",
     lambda wav, path: ffmpeg(wav, path, "libmp3lame",
                              {"album": "Id3 two four", "album_artist": "Four Band",
                               "publisher": "Four Lab", "disc": "4/4"}, "-id3v2_version", "4"),
     ("Four Band", "Id3 two four", "Four Lab", 4)),
    ("Id3v1/1.mp3",
     lambda wav, path: ["lame", "--silent", "--id3v1-only", "--tl", "One only", "--ta", "Cid",
                        wav, path],
     ("Cid", "One only", "", 1)),
    ("Vorbis/1.ogg",
     lambda wav, path: ["oggenc", "--quiet", "-l", "Vorbis", "-a", "Dee",
                        "-c", "ORGANIZATION=Ogg Org", "-c", "DISCNUMBER=1", "-c", "TOTALDISCS=5",
                        "-o", path, wav],
     ("Dee", "Vorbis", "Ogg Org", 5)),
    ("Opus/1.opus",
     lambda wav, path: ["opusenc", "--quiet", "--album", "Opus", "--artist", "Eve",
                        "--comment", "ALBUMARTIST=Opus Band", "--comment", "PUBLISHER=Opus Pub",
                        "--comment", "DISCNUMBER=2/2", wav, path],
     ("Opus Band", "Opus", "Opus Pub", 2)),
    ("Aac/1.m4a",
     lambda wav, path: ffmpeg(wav, path, "aac", {"album": "Aac", "album_artist": "Mp4 Band",
                                                 "disc": "1/6"}),
     ("Mp4 Band", "Aac", "Itunes Lab", 6)),
    ("Alac/1.m4a",
     lambda wav, path: ffmpeg(wav, path, "alac", {"album": "Alac", "artist": "Fay"}),
     ("Fay", "Alac", "", 1)),
    ("Wma/1.wma",
     lambda wav, path: ffmpeg(wav, path, "wmav2", {"album": "Wma", "album_artist": "Asf Band",
                                                   "publisher": "Asf Pub", "disc": "3/3"}),
     ("Asf Band", "Wma", "Asf Pub", 3)),
    ("WavPack/1.wv",
     lambda wav, path: ffmpeg(wav, path, "wavpack", {"album": "WavPack", "artist": "Gus",
                                                     "label": "Ape Lab", "disc": "1/2"}),
     ("Gus", "WavPack", "Ape Lab", 2)),
    ("Aiff/1.aiff",
     lambda wav, path: ffmpeg(wav, path, "pcm_s16be", {"album": "Aiff", "album_artist": "Aiff Band",
                                                       "publisher": "Aiff Pub"},
                              "-write_id3v2", "1"),
     ("Aiff Band", "Aiff", "Aiff Pub", 1)),
    # An M4A file named .mp3: MPEG's reader finds nothing in it, its content
    # tells what it is.
    ("Disguised/1.mp3",
     lambda wav, path: ffmpeg(wav, path, "aac", {"album": "Disguised", "artist": "Ida"},
                              "-f", "mp4"),
     ("Ida", "Disguised", "", 1)),
    ("Wav/1.wav",
     lambda wav, path: ffmpeg(wav, path, "pcm_s16le", {"album": "Wav info", "artist": "Hal"}),
     ("Hal", "Wav info", "", 1)),
]


class TagsAndBeetsTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quilo-tags-e2e-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)
        self.wav = os.path.join(self.directory, "silence.wav")
        silence(self.wav)

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def music_folder(self, formats):
        for name, command, _ in formats:
            path = self.path("Music", name)
            if os.path.exists(path):
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            subprocess.run(command(self.wav, path), check=True, capture_output=True)
            if name == "Aac/1.m4a":
                itunes_label(path, "Itunes Lab")
            if name == "Id3ape/1.mp3":
                ape_tag(path, {"Album Artist": "Ape Band", "Label": "Ape Label", "Disc": "2/2"})
        # What lies beside the tracks of a rip.
        for name in ("Flac/cover.jpg", "Flac/album.cue", "Flac/rip.log", "Flac/list.m3u"):
            with open(self.path("Music", name), "wb") as other:
                other.write(b"not audio")

    def convert(self, *arguments):
        done = subprocess.run([CONVERT, *arguments], cwd=self.directory, capture_output=True)
        return done.returncode, done.stderr.decode()

    def library(self, name="QUILO200.DAT"):
        with open(self.path(name), "rb") as dat:
            return library_records(dat.read())

    def test_every_format_and_tag_kind_then_read_and_listed(self):
        self.music_folder(FORMATS)
        status, said = self.convert("--from", "tags", "Music", "QUILO200.DAT")
        self.assertEqual((status, said), (0, ""))
        # The folders in byte order: capitals first.
        expected = sorted(FORMATS, key=lambda format: format[0].encode())
        self.assertEqual(self.library(), [record for _, _, record in expected])

        with Quilo(cwd=self.directory) as quilo:
            quilo.read_library(len(FORMATS))
            quilo.send("l")
            quilo.wait_for("First record to list:")
            quilo.send("1")
            quilo.key("Enter")
            quilo.send("3")
            quilo.key("Enter")
            lines = quilo.wait_for("Press any key to continue...")
            self.assertEqual(
                panel(lines, 10, 3, 70, 20),
                block(1, *expected[0][2]) + block(2, *expected[1][2]) + block(3, *expected[2][2]))
            quilo.send(" ")
            quilo.wait_for(MENU_PROMPT)
            quilo.send("q")
            self.assertEqual(quilo.exit_status(), 0)

    def test_the_folder_again_with_merge_adds_only_the_new_albums(self):
        self.music_folder(FORMATS[:2])
        self.assertEqual(self.convert("--from", "tags", "Music", "QUILO200.DAT"), (0, ""))
        self.music_folder(FORMATS[:3])
        status, said = self.convert("--merge", "--from", "tags", "Music", "QUILO200.DAT")
        self.assertEqual(status, 0, said)
        self.assertIn("1 record added after its 2 (2 were there already)", said)
        self.assertEqual(self.library(), [FORMATS[0][2], FORMATS[1][2], FORMATS[2][2]])

    def test_a_folder_that_is_none_is_an_error_and_nothing_is_written(self):
        silence(self.path("file.wav"))
        for name in ("missing", "file.wav"):
            status, said = self.convert("--from", "tags", name, "QUILO200.DAT")
            self.assertEqual(status, 1, said)
            self.assertTrue(said.startswith("quilo-convert: %s: " % name), said)
            self.assertFalse(os.path.exists(self.path("QUILO200.DAT")))

    def test_progress_on_a_terminal_only_and_cleared(self):
        self.music_folder(FORMATS[:1])
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(self.directory)
            os.execv(CONVERT, [CONVERT, "--from", "tags", "Music", "on-terminal.dat"])
        shown = b""
        while True:
            ready, _, _ = select.select([terminal], [], [], 10)
            if not ready:
                break
            try:
                chunk = os.read(terminal, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        _, status = os.waitpid(pid, 0)
        os.close(terminal)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown)
        self.assertIn(b"\r1 file, 0 albums\x1b[K", shown)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown)

        status, said = self.convert("--from", "tags", "Music", "piped.dat")
        self.assertEqual((status, said), (0, ""), "nothing of it when stderr is no terminal")

    def test_a_library_made_by_beets(self):
        os.makedirs(self.path("Music", "Alpha"))
        os.makedirs(self.path("Music", "Beta"))
        os.makedirs(self.path("Music", "Gamma"))
        for folder, tags in (("Alpha", ["ALBUM=Alpha", "ARTIST=Ann", "LABEL=Lab",
                                        "DISCNUMBER=1", "DISCTOTAL=2"]),
                             ("Beta", ["ALBUM=Beta", "ARTIST=Bob", "DISCNUMBER=3"]),
                             ("Gamma", ["ALBUM=Gamma", "ARTIST=Cid"])):
            command = ["flac", "--silent", "-o", self.path("Music", folder, "1.flac")]
            for tag in tags:
                command += ["-T", tag]
            subprocess.run(command + [self.wav], check=True, capture_output=True)
        beets = self.path("beets")
        os.makedirs(beets)
        config = os.path.join(beets, "config.yaml")
        with open(config, "w") as out:
            out.write("directory: %s\nlibrary: %s\nplugins: []\n"
                      "import:\n  copy: no\n  move: no\n  write: no\n  autotag: no\n"
                      "  resume: no\n  incremental: no\n  log: null\n"
                      % (self.path("Music"), os.path.join(beets, "library.db")))
        # beets' own home: nothing of the user's configuration, no network.
        environment = dict(os.environ, HOME=beets, BEETSDIR=beets)
        done = subprocess.run(["beet", "-c", config, "import", "-A", "-C", "-W", "-q",
                               self.path("Music")], env=environment, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

        database = os.path.join(beets, "library.db")
        before = os.stat(database)
        status, said = self.convert("--from", "beets", database, "QUILO200.DAT")
        self.assertEqual((status, said), (0, ""))
        self.assertEqual(self.library(), [("Ann", "Alpha", "Lab", 2), ("Bob", "Beta", "", 3),
                                          ("Cid", "Gamma", "", 1)])
        after = os.stat(database)
        self.assertEqual((before.st_size, before.st_mtime_ns), (after.st_size, after.st_mtime_ns),
                         "the library is only read")

        status, said = self.convert("--from", "beets", self.wav, "other.dat")
        self.assertEqual(status, 1)
        self.assertIn("is no SQLite database", said)
        self.assertFalse(os.path.exists(self.path("other.dat")))


if __name__ == "__main__":
    runner.main()
