// A music folder's albums from real FLAC files (made by flac, tagged by
// TagLib), and a beets library's from an SQLite file made here.
#include "convert/convert.h"
#include "support/temp_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace {

namespace fs = std::filesystem;

using Tags = std::vector<std::pair<const char*, const char*>>;

// A tenth of a second of silence as a WAV file, for flac to encode.
std::string silence_wav()
{
    // Lowest byte first, as RIFF files store numbers: 1636 is 0x664 and comes out in four bytes as
    // 64 06 00 00.
    auto little = [](std::uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        return text;
    };
    // 800 samples at 8000 a second last 0.1 s. One channel of 16 bits takes 2 bytes a sample, so
    // the sound data is 1600 bytes long.
    const std::uint32_t samples = 800, rate = 8000;
    // The 36 is what follows the RIFF size field apart from the sound: 4 bytes of "WAVE", 8 + 16
    // of the format chunk and 8 of the data chunk's head. A change to samples must reach both
    // sizes, which is why they are computed from it.
    return "RIFF" + little(36 + 2 * samples, 4) + "WAVEfmt " + little(16, 4) + little(1, 2) +
           little(1, 2) + little(rate, 4) + little(2 * rate, 4) + little(2, 2) + little(16, 2) +
           "data" + little(2 * samples, 4) + std::string(2 * samples, '\0');
}

// One FLAC file without tags, made once by flac, beside the tests' folders.
const std::string& plain_flac()
{
    // A static, so flac runs once however many files the tests make; the folder of 4097 albums
    // would otherwise start it 4097 times. The first call comes from inside a test that uses
    // relative paths of its own, so this inner TempDirectory has to leave the working directory as
    // it found it.
    static const std::string bytes = [] {
        TempDirectory here;
        write_file("silence.wav", silence_wav());
        int status = std::system("flac --silent --no-padding -o silence.flac silence.wav");
        // Read before the lambda ends, because the bytes have to outlive the temporary folder they
        // come from.
        std::string made = file_bytes("silence.flac");
        // The status and the bytes are both checked, as either can tell that flac didn't do its
        // work. The static isn't built again, so the failure is recorded only in the test that
        // first asked for the file.
        if (status != 0 || made.empty())
            ADD_FAILURE() << "flac (Debian's package flac) is needed to make the test's audio";
        return made;
    }();
    return bytes;
}

// Lets the tests name a file at any depth without making its folders first. A bare name such as
// "file.flac" has no parent path, and there is then nothing to create.
void make_folders_for(const fs::path& path)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
}

// A FLAC file at `path` with these Vorbis comments, written by TagLib.
void tagged_flac(const fs::path& path, const Tags& tags)
{
    make_folders_for(path);
    write_file(path, plain_flac());
    // Leaves the file as flac made it, which gives the cases their audio file without any tags.
    if (tags.empty())
        return;
    // The false skips reading the audio properties (length, bit rate), which writing tags doesn't
    // need.
    TagLib::FileRef file(path.c_str(), false);
    ASSERT_FALSE(file.isNull()) << path;
    TagLib::PropertyMap map;
    // Appends rather than assigns, so a key given twice keeps both values in one file. The label
    // case "One, Two" depends on it.
    for (const auto& [key, value] : tags)
        map[key].append(TagLib::String(value, TagLib::String::UTF8));
    // Changes the tags in memory only; the file on disk gets them with save().
    file.file()->setProperties(map);
    ASSERT_TRUE(file.save()) << path;
}

// What a folder holds, one file or link at a time.
enum class Kind { tagged, bytes, link, fifo };
// The defaults let a case stop after the members it needs: a pipe is just a path and its kind,
// while bytes and links pass empty braces for the tags to reach the last member.
struct Item {
    const char* path;
    Kind kind = Kind::tagged;
    Tags tags = {};
    const char* bytes_or_target = ""; // the bytes of Kind::bytes, the target of Kind::link
};

// The ASSERTs in here and in tagged_flac leave only the helper they stand in. The test goes on, so
// a file that couldn't be made also shows up as a wrong list of albums.
void make_item(const Item& item)
{
    fs::path path = item.path;
    // No default case, so a compiler that warns about switches can point here when Kind gains a
    // value.
    switch (item.kind) {
    case Kind::tagged: tagged_flac(path, item.tags); break;
    case Kind::bytes:
        make_folders_for(path);
        // The bytes come from a C string, so they end at the first NUL; content with NULs inside
        // can't be given this way.
        write_file(path, item.bytes_or_target);
        break;
    case Kind::link:
        make_folders_for(path);
        // The target is taken as written and resolved from the link's own folder: "../A/1.flac" in
        // M/C means M/A/1.flac. It need not exist, which is how the link to nowhere.flac is made.
        fs::create_symlink(item.bytes_or_target, path);
        break;
    case Kind::fifo:
        make_folders_for(path);
        // Opening a pipe for reading waits until someone opens it for writing, and nobody does
        // here. The walk has to look at the kind of file before opening it, or the test hangs.
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        break;
    }
}

// The expected album without its number: expect_albums takes that from the position in the list.
struct Album {
    const char* artist;
    const char* title;
    const char* label;
    // 1 where no tag tells the discs, unlike a CSV sheet, where an untold count is 0.
    std::uint16_t discs;
    const char* first_file;
};

// Compares the albums field by field, with `why` in each message to tell the table's cases apart.
// A wrong count returns from this helper only, so the caller still compares the warnings, which
// often tell what went missing.
void expect_albums(const std::vector<TaggedAlbum>& got, const std::vector<Album>& want,
                   const std::string& why)
{
    ASSERT_EQ(got.size(), want.size()) << why;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].entry.artist, want[i].artist) << why << " album " << i;
        EXPECT_EQ(got[i].entry.title, want[i].title) << why << " album " << i;
        EXPECT_EQ(got[i].entry.label, want[i].label) << why << " album " << i;
        EXPECT_EQ(got[i].entry.discs, want[i].discs) << why << " album " << i;
        EXPECT_EQ(got[i].first_file, want[i].first_file) << why << " album " << i;
        // An album has no line in a file, so this member holds its place in the list, counted from
        // 1.
        EXPECT_EQ(got[i].entry.line, static_cast<long>(i) + 1) << why << " album " << i;
    }
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The input is named in messages about the folder or library as a whole, such as "M: and 5 more
// files left out". Messages about one audio file begin with that file's path.
Report report_for(const char* input)
{
    Report report;
    report.input = input;
    return report;
}

// Each case builds a small tree under M, reads it with albums_of_folder and compares albums,
// warnings and errors. The path is relative, so the expected texts can hold "M/A/1.flac" wherever
// the temporary folder lies.
TEST(TagsFolder, EachRuleOnAFolderOfItsOwn)
{
    const char* broken_flac = "fLaC, and no stream after it";
    const struct {
        const char* why;
        // Files with one album id are one album in whatever folder they lie. Without ids the
        // folder and the album's name decide, so "Greatest" in M/A and in M/B stays two albums,
        // while CD1 and CD2 below M/Box count as one place.
        std::vector<Item> items;
        // Albums come in the order of their first file, with names compared as bytes: 0 (0x30), B
        // (0x42), Z (0x5A), a (0x61), b, then 0xC3. Disc counts take the largest number seen: disc
        // numbers 1 and 5 give 5, though only two files exist.
        std::vector<Album> albums;
        // In the order the walk meets the files. Other kinds of file and links to folders leave no
        // warning, so the empty lists are part of the check.
        std::vector<std::string> warnings;
    } cases[] = {
        {"the album artist, whatever the tracks' artists",
         {{"M/A/1.flac",
           Kind::tagged,
           {{"ALBUM", "Rise"}, {"ARTIST", "Ann"}, {"ALBUMARTIST", "Band"}}},
          {"M/A/2.flac", Kind::tagged, {{"ALBUM", "Rise"}, {"ARTIST", "Bob"}}}},
         {{"Band", "Rise", "", 1, "M/A/1.flac"}},
         {}},
        {"tracks of several artists and no album artist: Various",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "Mix"}, {"ARTIST", "Ann"}}},
          {"M/A/2.flac", Kind::tagged, {{"ALBUM", "Mix"}, {"ARTIST", "Bob"}}},
          {"M/A/3.flac", Kind::tagged, {{"ALBUM", "Mix"}}}},
         {{"Various", "Mix", "", 1, "M/A/1.flac"}},
         {}},
        {"a compilation of one artist keeps that artist",
         {{"M/A/1.flac",
           Kind::tagged,
           {{"ALBUM", "Hits"}, {"ARTIST", "Ann"}, {"COMPILATION", "1"}}},
          {"M/A/2.flac",
           Kind::tagged,
           {{"ALBUM", "Hits"}, {"ARTIST", "Ann"}, {"COMPILATION", "1"}}}},
         {{"Ann", "Hits", "", 1, "M/A/1.flac"}},
         {}},
        {"the label from LABEL, ORGANIZATION or PUBLISHER, each value once",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "A"}, {"LABEL", "Lab"}, {"LABEL", "Lab"}}},
          {"M/B/1.flac", Kind::tagged, {{"ALBUM", "B"}, {"ORGANIZATION", "Org"}}},
          {"M/C/1.flac", Kind::tagged, {{"ALBUM", "C"}, {"PUBLISHER", "Pub"}}},
          {"M/D/1.flac", Kind::tagged, {{"ALBUM", "D"}, {"LABEL", "One"}, {"LABEL", "Two"}}}},
         {{"", "A", "Lab", 1, "M/A/1.flac"},
          {"", "B", "Org", 1, "M/B/1.flac"},
          {"", "C", "Pub", 1, "M/C/1.flac"},
          {"", "D", "One, Two", 1, "M/D/1.flac"}},
         {}},
        {"the discs: the largest disc number or total seen, else 1",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "A"}, {"DISCNUMBER", "1/3"}}},
          {"M/B/1.flac", Kind::tagged, {{"ALBUM", "B"}, {"DISCNUMBER", "1"}, {"DISCTOTAL", "2"}}},
          {"M/C/1.flac", Kind::tagged, {{"ALBUM", "C"}, {"DISCNUMBER", "1"}, {"TOTALDISCS", "4"}}},
          {"M/D/1.flac", Kind::tagged, {{"ALBUM", "D"}, {"DISCNUMBER", "1"}}},
          {"M/D/2.flac", Kind::tagged, {{"ALBUM", "D"}, {"DISCNUMBER", "5"}}},
          {"M/E/1.flac", Kind::tagged, {{"ALBUM", "E"}}}},
         {{"", "A", "", 3, "M/A/1.flac"},
          {"", "B", "", 2, "M/B/1.flac"},
          {"", "C", "", 4, "M/C/1.flac"},
          {"", "D", "", 5, "M/D/1.flac"},
          {"", "E", "", 1, "M/E/1.flac"}},
         {}},
        {"two albums of one name in one folder, told apart by their album ids",
         {{"M/Live/1.flac", Kind::tagged, {{"ALBUM", "Live"}, {"MUSICBRAINZ_ALBUMID", "id-1"}}},
          {"M/Live/2.flac", Kind::tagged, {{"ALBUM", "Live"}, {"MUSICBRAINZ_ALBUMID", "id-2"}}},
          {"M/Live/3.flac", Kind::tagged, {{"ALBUM", "Live"}, {"MUSICBRAINZ_ALBUMID", "id-1"}}}},
         {{"", "Live", "", 1, "M/Live/1.flac"}, {"", "Live", "", 1, "M/Live/2.flac"}},
         {}},
        {"one name in two folders, without album ids, is two albums",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "Greatest"}, {"ARTIST", "Ann"}}},
          {"M/B/1.flac", Kind::tagged, {{"ALBUM", "Greatest"}, {"ARTIST", "Bob"}}}},
         {{"Ann", "Greatest", "", 1, "M/A/1.flac"}, {"Bob", "Greatest", "", 1, "M/B/1.flac"}},
         {}},
        {"CD1 and CD2 folders are one album, by its id or by their names",
         {{"M/Box/CD1/1.flac", Kind::tagged, {{"ALBUM", "Box"}, {"DISCNUMBER", "1"}}},
          {"M/Box/CD2/1.flac", Kind::tagged, {{"ALBUM", "Box"}, {"DISCNUMBER", "2"}}},
          {"M/Set/a/1.flac", Kind::tagged, {{"ALBUM", "Set"}, {"MUSICBRAINZ_ALBUMID", "s"}}},
          {"M/Set/b/1.flac",
           Kind::tagged,
           {{"ALBUM", "Set"}, {"MUSICBRAINZ_ALBUMID", "s"}, {"DISCNUMBER", "3"}}}},
         {{"", "Box", "", 2, "M/Box/CD1/1.flac"}, {"", "Set", "", 3, "M/Set/a/1.flac"}},
         {}},
        {"a broken file, an empty one and one without tags are told and left out",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "Kept"}}},
          {"M/A/2.flac", Kind::bytes, {}, broken_flac},
          {"M/A/3.flac", Kind::bytes, {}, ""},
          {"M/A/4.flac", Kind::tagged, {}},
          {"M/A/5.flac", Kind::tagged, {{"ARTIST", "Ann"}}}},
         {{"", "Kept", "", 1, "M/A/1.flac"}},
         {"M/A/2.flac: TagLib can't read it as audio; left out",
          "M/A/3.flac: an empty file; left out", "M/A/4.flac: no album tag; left out",
          "M/A/5.flac: no album tag; left out"}},
        {"a cover, a cue sheet, a log, a playlist, and a pipe named like audio (which "
         "would never end), are passed over in silence",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "A"}}},
          {"M/A/cover.jpg", Kind::bytes, {}, "\xFF\xD8\xFF not much of a picture"},
          {"M/A/album.cue", Kind::bytes, {}, "FILE \"1.flac\" WAVE\n"},
          {"M/A/rip.log", Kind::bytes, {}, "ripped"},
          {"M/A/list.m3u", Kind::bytes, {}, "1.flac\n"},
          {"M/A/README", Kind::bytes, {}, "notes"},
          {"M/A/pipe.flac", Kind::fifo}},
         {{"", "A", "", 1, "M/A/1.flac"}},
         {}},
        {"links to folders are not followed, links to files are",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "A"}}},
          {"M/A/loop", Kind::link, {}, ".."},
          {"M/B/up", Kind::link, {}, "../.."},
          {"M/C/1.flac", Kind::link, {}, "../A/1.flac"},
          {"M/D/1.flac", Kind::link, {}, "nowhere.flac"}},
         {{"", "A", "", 1, "M/A/1.flac"}, {"", "A", "", 1, "M/C/1.flac"}},
         {"M/D/1.flac: a link to nothing (No such file or directory); left out"}},
        {"the walk goes in the byte order of names, any case of extension",
         {{"M/b/1.flac", Kind::tagged, {{"ALBUM", "b"}}},
          {"M/a/1.FLAC", Kind::tagged, {{"ALBUM", "a"}}},
          {"M/Z/1.Flac", Kind::tagged, {{"ALBUM", "Z"}}},
          {"M/B/1.flac", Kind::tagged, {{"ALBUM", "B"}}},
          {"M/\xC3\xA9/1.flac", Kind::tagged, {{"ALBUM", "e"}}},
          {"M/0.flac", Kind::tagged, {{"ALBUM", "top"}}}},
         {{"", "top", "", 1, "M/0.flac"},
          {"", "B", "", 1, "M/B/1.flac"},
          {"", "Z", "", 1, "M/Z/1.Flac"},
          {"", "a", "", 1, "M/a/1.FLAC"},
          {"", "b", "", 1, "M/b/1.flac"},
          {"", "e", "", 1, "M/\xC3\xA9/1.flac"}},
         {}},
        {"albums in the order of their first file, tracks of one folder spread",
         {{"M/A/1.flac", Kind::tagged, {{"ALBUM", "Second"}}},
          {"M/A/0.flac", Kind::tagged, {{"ALBUM", "First"}}},
          {"M/A/2.flac", Kind::tagged, {{"ALBUM", "First"}, {"DISCNUMBER", "2"}}}},
         {{"", "First", "", 2, "M/A/0.flac"}, {"", "Second", "", 1, "M/A/1.flac"}},
         {}},
    };
    for (const auto& test : cases) {
        // A new folder for each case, as they all build a tree named M and files left from one
        // case would add albums to the next.
        TempDirectory here;
        for (const Item& item : test.items)
            make_item(item);
        Report report = report_for("M");
        // The link case makes M/A/loop point back to M. A walk that followed links to folders
        // would go round in it and list the same files again.
        std::vector<TaggedAlbum> albums = albums_of_folder("M", report);
        expect_albums(albums, test.albums, test.why);
        EXPECT_EQ(joined(report.warnings), joined(test.warnings)) << test.why;
        EXPECT_TRUE(report.errors.empty()) << test.why << "\n" << joined(report.errors);
    }
}

TEST(TagsFolder, AFileIsReadByItsContentWhenItsNameTellsAnotherKind)
{
    TempDirectory here;
    // The bytes are a FLAC stream whatever the path says, so the extension and the content
    // disagree.
    tagged_flac("M/A/1.mp3", {{"ALBUM", "Flac in disguise"}, {"ARTIST", "Ann"}});
    Report report = report_for("M");
    std::vector<TaggedAlbum> albums = albums_of_folder("M", report);
    expect_albums(albums, {{"Ann", "Flac in disguise", "", 1, "M/A/1.mp3"}}, "a FLAC named .mp3");
    EXPECT_TRUE(report.warnings.empty()) << joined(report.warnings);
}

TEST(TagsFolder, TwentyFilesAreToldThenTheRestCounted)
{
    TempDirectory here;
    // Has to come before the loop: it also creates the folder M, which write_file is then given
    // paths in.
    tagged_flac("M/kept.flac", {{"ALBUM", "Kept"}});
    // Counting from 100 gives all the names three digits, so byte order equals number order. Plain
    // numbers would put bad10 ahead of bad2, and the twentieth warning would name another file.
    for (int i = 0; i < 25; ++i)
        write_file("M/bad" + std::to_string(100 + i) + ".flac", "");
    Report report = report_for("M");
    std::vector<TaggedAlbum> albums = albums_of_folder("M", report);
    ASSERT_EQ(albums.size(), 1u);
    // 25 empty files make 20 warnings of their own and one last line for the other 5. The size is
    // asserted because the checks below index up to 20.
    ASSERT_EQ(report.warnings.size(), 21u) << joined(report.warnings);
    EXPECT_EQ(report.warnings[0], "M/bad100.flac: an empty file; left out");
    EXPECT_EQ(report.warnings[19], "M/bad119.flac: an empty file; left out");
    EXPECT_EQ(report.warnings[20], "M: and 5 more files left out");
    EXPECT_TRUE(report.errors.empty());
}

TEST(TagsFolder, AFolderThatIsNoneOrCannotBeReadIsAnError)
{
    TempDirectory here;
    // A readable FLAC with an album tag, so the only ground for refusing it as input is that it is
    // no folder.
    tagged_flac("file.flac", {{"ALBUM", "A"}});
    const struct {
        const char* why;
        const char* input;
        const char* error;
    } cases[] = {
        {"missing", "missing", "missing: can't read it: No such file or directory"},
        {"a file", "file.flac",
         "file.flac: is no folder; --from tags reads the audio files below a folder"},
    };
    for (const auto& test : cases) {
        Report report = report_for(test.input);
        EXPECT_TRUE(albums_of_folder(test.input, report).empty()) << test.why;
        // The whole list is compared, so a second error after the first would fail too.
        EXPECT_EQ(joined(report.errors), std::string(test.error) + "\n") << test.why;
    }
}

TEST(TagsFolder, AFolderWithoutAlbumsGivesAnEmptyLibraryWithAWarning)
{
    TempDirectory here;
    tagged_flac("M/A/1.flac", {{"ARTIST", "Ann"}});
    // Not counted as an audio file: the warning expected for M speaks of 1 file read, the FLAC
    // without an album.
    write_file("M/A/cover.jpg", "not a picture");
    fs::create_directory("Empty");
    const struct {
        const char* folder;
        std::vector<std::string> warnings;
    } cases[] = {
        {"M",
         {"M/A/1.flac: no album tag; left out",
          "M: no audio file below it names an album (1 audio file read); the library is empty"}},
        {"Empty",
         {"Empty: no audio file below it names an album (0 audio files read); the library is "
          "empty"}},
    };
    // An empty library is a result and not a failure, so the report holds warnings and no errors.
    for (const auto& test : cases) {
        Report report = report_for(test.folder);
        EXPECT_TRUE(albums_of_folder(test.folder, report).empty()) << test.folder;
        EXPECT_EQ(joined(report.warnings), joined(test.warnings)) << test.folder;
        EXPECT_TRUE(report.errors.empty()) << test.folder;
    }
}

TEST(TagsFolder, At4096AlbumsAllAreKeptAndOneMoreIsRefusedWithTheCount)
{
    TempDirectory here;
    for (int i = 0; i < 4097; ++i) {
        // Tags hold bare pointers, so the string must live until tagged_flac returns; a temporary
        // inside the braces would not be enough if the list were stored first.
        std::string name = std::to_string(10000 + i);
        tagged_flac("M/" + name + ".flac", {{"ALBUM", name.c_str()}});
        // At i = 4095 exactly 4096 files exist, the largest library allowed. Checking in mid-loop
        // lets the same tree serve both sides of the limit, with one more file added afterwards.
        if (i == 4095) {
            Report report = report_for("M");
            EXPECT_EQ(albums_of_folder("M", report).size(), 4096u);
            EXPECT_TRUE(report.errors.empty()) << joined(report.errors);
        }
    }
    // A new report, so the error can come only from the folder with 4097 albums. The message gives
    // the full count, so counting has to go on past the limit.
    Report report = report_for("M");
    albums_of_folder("M", report);
    EXPECT_EQ(joined(report.errors),
              "M: 4097 albums: more than the 4096 records a library holds\n");
}

TEST(TagsFolder, TextsAreFittedAndEachChangeNamesTheFile)
{
    TempDirectory here;
    // 30 letters and 35 more characters make 65. The title kept is the first 48, ending after
    // "half".
    std::string long_title(30, 'x');
    long_title += " and a second half that is too long";
    tagged_flac("M/A/1.flac", {{"ALBUM", long_title.c_str()},
                               {"ALBUMARTIST", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"},
                               {"LABEL", "  Lab\tel  "}});
    Report report = report_for("M");
    // The inner call is finished before records_of_albums starts, so one report holds the messages
    // of reading first and those of fitting after them.
    std::vector<CdRecord> records =
        records_of_albums(albums_of_folder("M", report), Fitting{true, true}, report);
    ASSERT_EQ(records.size(), 1u);
    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(records[0].artist, "Kino");
    EXPECT_STREQ(records[0].title, (std::string(30, 'x') + " and a second half").c_str());
    // The blanks at the ends go and the tab becomes a space without a warning, so this text isn't
    // among the changes listed below.
    EXPECT_STREQ(records[0].label, "Lab el");
    EXPECT_EQ(records[0].discs, 1);
    EXPECT_EQ(joined(report.warnings_by_line()),
              "M/A/1.flac: artist romanised\nM/A/1.flac: title cut to fit\n");

    Report strict = report_for("M");
    // With the default Fitting the same artist and title are errors instead of being changed. The
    // label still causes none, which leaves two.
    records_of_albums(albums_of_folder("M", strict), Fitting{}, strict);
    ASSERT_EQ(strict.errors.size(), 2u) << joined(strict.errors);
    EXPECT_TRUE(strict.errors[0].starts_with("M/A/1.flac: the artist holds")) << strict.errors[0];
}

TEST(TagsFolder, ProgressIsOneLineRewrittenAndClearedAtTheEnd)
{
    TempDirectory here;
    tagged_flac("M/A/1.flac", {{"ALBUM", "A"}});
    tagged_flac("M/B/1.flac", {{"ALBUM", "B"}});
    char* shown = nullptr;
    std::size_t size = 0;
    // A stream into memory stands in for the terminal, so the control characters can be checked as
    // written.
    std::FILE* progress = open_memstream(&shown, &size);
    ASSERT_NE(progress, nullptr);
    Report report = report_for("M");
    EXPECT_EQ(albums_of_folder("M", report, progress).size(), 2u);
    // open_memstream sets the pointer and the size for good only when the stream is flushed or
    // closed, so the text is read after this. The buffer then belongs to the caller, hence the
    // free below.
    std::fclose(progress);
    std::string text(shown, size);
    std::free(shown);
    // "\r" goes back to the start of the line and "\x1b[K" clears what is left of it, so a shorter
    // count leaves no characters of a longer one behind.
    EXPECT_TRUE(text.starts_with("\r1 file, 0 albums\x1b[K")) << text;
    EXPECT_TRUE(text.ends_with("\r\x1b[K")) << text;
    // A newline would fix a count on the screen that the next "\r" could no longer overwrite.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

// ---- beets ----

void run_sql(sqlite3* database, const char* sql)
{
    char* fault = nullptr;
    // sqlite3_exec runs several statements parted by semicolons in one call, which the callers use
    // for the two tables and for BEGIN with its INSERT. The ASSERT returns from this helper only.
    ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, &fault), SQLITE_OK) << fault;
}

// A library with beets' two tables, reduced to the columns read.
sqlite3* beets_library(const char* path, const char* rows)
{
    sqlite3* database = nullptr;
    // EXPECT, as this function returns a value and ASSERT would not compile.
    EXPECT_EQ(sqlite3_open(path, &database), SQLITE_OK);
    run_sql(database, "CREATE TABLE albums (id INTEGER PRIMARY KEY, artpath BLOB, "
                      "albumartist TEXT, album TEXT, label TEXT, disctotal INTEGER);"
                      "CREATE TABLE items (id INTEGER PRIMARY KEY, album_id INTEGER, "
                      "disc INTEGER, title TEXT);");
    run_sql(database, rows);
    // Still open, and the caller's to close. Two of the tests keep writing through it between
    // their reads.
    return database;
}

TEST(Beets, AlbumsInTheTablesOrderWithTheirDiscs)
{
    TempDirectory here;
    // The ids go in as 7, 3, 5, 9 and are expected as 3, 5, 7, so the order comes from the id and
    // not from the insertion. Bob's disctotal is 0 and his items reach disc 4, giving 4; Cid has
    // neither, giving 1; Ann's total of 2 outweighs her one item on disc 1.
    sqlite3* database = beets_library(
        "library.db", "INSERT INTO albums VALUES (7, NULL, 'Ann', 'Seven', 'Lab', 2);"
                      "INSERT INTO albums VALUES (3, NULL, ' Bob ', 'Three', '', 0);"
                      "INSERT INTO albums VALUES (5, NULL, 'Cid', 'Five', NULL, 0);"
                      "INSERT INTO albums VALUES (9, NULL, 'Dee', '', 'x', 1);"
                      "INSERT INTO items VALUES (1, 3, 1, 'a'), (2, 3, 4, 'b'), (3, 7, 1, 'c');");
    sqlite3_close(database);
    Report report = report_for("library.db");
    std::vector<Entry> entries = entries_of_beets("library.db", report);
    // The loop below indexes `want` by the number of entries, so any other count has to stop the
    // test here.
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        // For a beets library this is the album's id, which is also what follows the file name in
        // a warning, as in "library.db:9".
        long line;
        const char *artist, *title, *label;
        std::uint16_t discs;
    } want[] = {
        {3, "Bob", "Three", "", 4}, {5, "Cid", "Five", "", 1}, {7, "Ann", "Seven", "Lab", 2}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].line, want[i].line) << i;
        EXPECT_EQ(entries[i].artist, want[i].artist) << i;
        EXPECT_EQ(entries[i].title, want[i].title) << i;
        EXPECT_EQ(entries[i].label, want[i].label) << i;
        EXPECT_EQ(entries[i].discs, want[i].discs) << i;
    }
    EXPECT_EQ(joined(report.warnings), "library.db:9: an album without a title; left out\n");
    EXPECT_TRUE(report.errors.empty()) << joined(report.errors);
}

TEST(Beets, At4096AlbumsAllAreKeptAndOneMoreIsRefusedWithTheCount)
{
    TempDirectory here;
    // The recursive query counts i from 1 to 4096 and gives each album a title of its own, T1 to
    // T4096, in one statement and so in one transaction.
    sqlite3* database = beets_library(
        "library.db", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < 4096) INSERT INTO albums SELECT i, NULL, 'A', 'T' || i, '', 1 "
                      "FROM n;");
    Report full = report_for("library.db");
    EXPECT_EQ(entries_of_beets("library.db", full).size(), 4096u);
    EXPECT_TRUE(full.errors.empty()) << joined(full.errors);
    // Added through the handle that is still open, so both sides of the limit are tested on one
    // library.
    run_sql(database, "INSERT INTO albums VALUES (5000, NULL, 'B', 'One more', '', 1);");
    sqlite3_close(database);
    Report over = report_for("library.db");
    entries_of_beets("library.db", over);
    EXPECT_EQ(joined(over.errors),
              "library.db: 4097 albums: more than the 4096 records a library holds\n");
}

TEST(Beets, ReadWhileBeetsWritesAndNeverWritten)
{
    TempDirectory here;
    sqlite3* writer =
        beets_library("library.db", "INSERT INTO albums VALUES (1, NULL, 'Ann', 'One', '', 1);");
    // Taken before the write, to compare the file's size with at the end.
    std::string before = file_bytes("library.db");
    // beets in the middle of an import: its transaction holds the write lock.
    run_sql(writer, "BEGIN IMMEDIATE; INSERT INTO albums VALUES (2, NULL, 'Bob', 'Two', '', 1);");
    Report report = report_for("library.db");
    std::vector<Entry> entries = entries_of_beets("library.db", report);
    // BEGIN IMMEDIATE takes the write lock but lets others read, and a reader sees only what is
    // committed. So album 2 isn't there yet and the read gives one album, not an error.
    ASSERT_EQ(entries.size(), 1u) << joined(report.errors);
    EXPECT_EQ(entries[0].title, "One");
    // A commit needs the file free of readers. If entries_of_beets kept its connection reading,
    // this would fail as busy.
    run_sql(writer, "COMMIT;");
    sqlite3_close(writer);
    EXPECT_EQ(entries_of_beets("library.db", report).size(), 2u);
    // Sizes and not bytes, because the commit did change the content; the new row fits into a page
    // the file already has.
    EXPECT_EQ(file_bytes("library.db").size(), before.size());
    // SQLite's default journal is deleted at the commit, so one found here would mean a write was
    // left open.
    EXPECT_FALSE(fs::exists("library.db-journal"));
}

TEST(Beets, AFileThatIsNoBeetsLibraryIsRefusedWithWhatItLacks)
{
    TempDirectory here;
    write_file("notes.db", "these are notes, not a database, and long enough to be read");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("other.db", &other), SQLITE_OK);
    run_sql(other, "CREATE TABLE songs (id INTEGER PRIMARY KEY, name TEXT);");
    sqlite3_close(other);
    sqlite3* odd = nullptr;
    // In an SQLite URI "?" starts the parameters and "#" ends the path. If the library is opened
    // through a URI these characters have to be escaped, or another file name would be looked for.
    ASSERT_EQ(sqlite3_open("odd?#name.db", &odd), SQLITE_OK);
    // This one has an albums table, so it passes the check that stops other.db and fails one step
    // later, at the missing album column.
    run_sql(odd, "CREATE TABLE albums (id INTEGER PRIMARY KEY, title TEXT);");
    sqlite3_close(odd);
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {"notes.db", "notes.db: is no SQLite database, so no beets library (file is not a "
                     "database)"},
        {"other.db", "other.db: has no albums table, so it is no beets library"},
        {"odd?#name.db",
         "odd?#name.db: its albums table has no album column, so it is no beets library"},
        {"missing.db", "missing.db: can't open it: unable to open database file"},
    };
    for (const auto& test : cases) {
        Report report = report_for(test.input);
        EXPECT_TRUE(entries_of_beets(test.input, report).empty()) << test.input;
        EXPECT_EQ(joined(report.errors), std::string(test.error) + "\n") << test.input;
    }
    // sqlite3_open creates a file that isn't there, so the library has to be opened in a mode that
    // doesn't; a mistyped path would otherwise leave an empty database behind.
    EXPECT_FALSE(fs::exists("missing.db"));
}

} // namespace
