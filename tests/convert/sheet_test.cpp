// The sheets collectors keep, each small one showing one rule of reading
// them: delimiter, encoding, header words, heading lines, tracks, blanks
// around quotes, the columns named on the command line, and refusals.
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends every line with a newline, so a list of messages compares as one text in which number,
// order and wording all count. No lines give an empty text and one empty line gives "\n", so the
// two stay apart.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What a case expects of one record. The cases fill it by position, so a member added in between
// means changing the braces of every case.
struct Album {
    long line;
    const char* artist;
    const char* title;
    const char* label;
    // 0 stands for a count the sheet doesn't tell: no discs column, a field the row lacks, or a
    // refused value. 70000 is past the 65535 that 16 bits hold, so it must come out as 0 with a
    // warning and not wrapped to 4464.
    std::uint16_t discs;
};

// Goes through the same parse_columns the command line's text needs, which ColumnsOnTheCommandLine
// checks by itself. It is called while a test builds its table of cases, so a text that doesn't
// parse fails inside that test.
SheetOptions columns(std::string_view given, bool header = true)
{
    SheetOptions options;
    std::string fault;
    // EXPECT and not ASSERT: ASSERT returns without a value, which doesn't compile in a function
    // that returns one.
    EXPECT_TRUE(parse_columns(given, options.columns, fault)) << fault;
    options.header = header;
    return options;
}

// Naming the delimiter has two effects the cases rely on: the other separators become plain text,
// and the warning about a delimiter other than the comma is gone.
SheetOptions delimited_by(char delimiter)
{
    SheetOptions options;
    options.delimiter = delimiter;
    return options;
}

TEST(SheetRead, EachRuleOnASmallSheet)
{
    const struct {
        const char* rule;
        std::string sheet;
        // Empty braces leave the delimiter to be found. For "Artist,Title" over "A;B,T;U" the
        // comma has to win although that row holds two semicolons and one comma, so counting
        // characters in a row is not enough.
        SheetOptions options;
        std::vector<Album> albums;
        // Silence is checked as strictly as a warning. A row without a title is left out with a
        // warning, but under the header artist,title,label,discs,reserved it is kept and nothing
        // is said.
        std::string warnings;
    } cases[] = {
        {"semicolons, said",
         "Artist;Album\nBjörk;Début\n",
         {},
         {{2, "Björk", "Début", "", 0}},
         "s.csv: the fields are separated by semicolons (;), not commas: read so (--delimiter "
         "gives another)\n"},
        {"tabs",
         "Artist\tTitle\tLabel\nA\tT, with a comma\tL\n",
         {},
         {{2, "A", "T, with a comma", "L", 0}},
         "s.csv: the fields are separated by tabs, not commas: read so (--delimiter gives "
         "another)\n"},
        {"bars",
         "artist|title\nA|T;U\nB|V;W\n",
         {},
         {{2, "A", "T;U", "", 0}, {3, "B", "V;W", "", 0}},
         "s.csv: the fields are separated by bars (|), not commas: read so (--delimiter gives "
         "another)\n"},
        {"commas where texts hold semicolons",
         "Artist,Title\nA;B,T;U\nC,V\n",
         {},
         {{2, "A;B", "T;U", "", 0}, {3, "C", "V", "", 0}},
         ""},
        {"--delimiter given: no warning, and the other characters are text",
         "Artist;Title\nA,B;T\n",
         delimited_by(';'),
         {{2, "A,B", "T", "", 0}},
         ""},
        {"the header's words in any case, blanks around them",
         " ALBUM ; künstler ;Record Label;# of CDs\nDébut;Björk;One Little Indian;1\n",
         {},
         {{2, "Björk", "Début", "One Little Indian", 1}},
         "s.csv: the fields are separated by semicolons (;), not commas: read so (--delimiter "
         "gives another)\n"},
        {"other languages' words",
         "Interpret,Titel,Publisher,Disc Count\nA,T,L,2\n",
         {},
         {{2, "A", "T", "L", 2}},
         ""},
        {"the album is the title where both stand, the others named once",
         "Title,Artist,Album,Year,Genre\nSong,A,Record,1999,Pop\n",
         {},
         {{2, "A", "Record", "", 0}},
         "s.csv:1: columns passed over: \"Title\", \"Year\", \"Genre\"\n"},
        {"the album artist first, the artist where it is empty",
         "Artist,Album Artist,Album\nA,Various,Hits\nB,,Solo\n",
         {},
         {{2, "Various", "Hits", "", 0}, {3, "B", "Solo", "", 0}},
         ""},
        {"a header below lines of heading",
         "My records\n\nAs of 2024,,\nBand,Release,Discs\nA,T,3\n",
         {},
         {{5, "A", "T", "", 3}},
         ""},
        {"a list of tracks: one record an album, the most discs seen",
         "Name,Artist,Album Artist,Album,Disc Number,Disc Count\n"
         "One,A,,First,1,\nTwo,A,,First,2,\nSolo,X,V,Mix,1,1\nThree,A,,First,1,\nDuet,Y,V,Mix,1,"
         "1\n",
         {},
         {{2, "A", "First", "", 2}, {4, "V", "Mix", "", 1}},
         "s.csv:1: a list of tracks (its column \"Name\"): one record for each album, in the "
         "order of its first track\n"},
        {"a list of tracks whose discs are told as tagging programs write them",
         "Title;Artist;Album;Track;Discnumber\nOne;A;T;1;1/2\nTwo;A;T;2;2/2\n",
         {},
         {{2, "A", "T", "", 2}},
         "s.csv: the fields are separated by semicolons (;), not commas: read so (--delimiter "
         "gives another)\n"
         "s.csv:1: a column passed over: \"Title\"\n"
         "s.csv:1: a list of tracks (its column \"Track\"): one record for each album, in the "
         "order of its first track\n"},
        {"blanks around quoted fields, as spreadsheets take them",
         "artist,title,label\nthe sugarcubes, \"life's too good\" ,\t\"One, Little\"\n",
         {},
         {{2, "the sugarcubes", "life's too good", "One, Little", 0}},
         ""},
        {"a quote inside a field without quotes is a quote",
         "artist,title\nA,12\" Single\n",
         {},
         {{2, "A", "12\" Single", "", 0}},
         ""},
        {"--columns by the header's text",
         "Who,What,Where\nA,T,L\n",
         columns("artist=who , title=What,label=Where"),
         {{2, "A", "T", "L", 0}},
         ""},
        {"--columns by number, the header's words for the rest",
         "Collection,Group,Label\nT,A,L\n",
         columns("artist=2,title=1"),
         {{2, "A", "T", "L", 0}},
         ""},
        {"--no-header: every row a record",
         "A,T,2\nB,U,x\n",
         columns("artist=1,title=2,discs=3", false),
         {{1, "A", "T", "", 2}, {2, "B", "U", "", 0}},
         "s.csv:2: discs: \"x\" is no whole number from 0 to 65535; 0 is taken\n"},
        {"rows: blank ones passed over, one without a title left out, short ones filled",
         "artist,title,discs\n\n,,\n;;\nA,,1\nB,T\nC,U,70000\nD,V,1,extra\nE,W,1,,\n",
         {},
         {{6, "B", "T", "", 0}, {7, "C", "U", "", 0}, {8, "D", "V", "", 1}, {9, "E", "W", "", 1}},
         "s.csv:4: no title: the row is left out\n"
         "s.csv:5: no title: the row is left out\n"
         "s.csv:7: discs: \"70000\" is no whole number from 0 to 65535; 0 is taken\n"
         "s.csv:8: 4 fields where the header has 3; those past the header's are passed over\n"},
        {"quilo-convert's own layout keeps a record without a title",
         "artist,title,label,discs,reserved\nA,,L,1,7\n",
         {},
         {{2, "A", "", "L", 1}},
         ""},
    };
    for (const auto& c : cases) {
        // Messages gather in the report, so one shared by the cases would carry the warnings of
        // one sheet into the next.
        Report report;
        report.input = "s.csv";
        std::vector<Entry> entries = entries_of_csv(c.sheet, report, c.options);
        EXPECT_EQ(joined(report.errors), "") << c.rule;
        // The expected texts put a message about the whole sheet ahead of those with a line
        // number, and these in the order of their lines.
        EXPECT_EQ(joined(report.warnings_by_line()), c.warnings) << c.rule;
        // ASSERT, since the loop below indexes both lists with one counter. It ends the whole
        // test, so the cases after a wrong count don't run.
        ASSERT_EQ(entries.size(), c.albums.size()) << c.rule;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].line, c.albums[i].line) << c.rule << " " << i;
            EXPECT_EQ(entries[i].artist, c.albums[i].artist) << c.rule << " " << i;
            EXPECT_EQ(entries[i].title, c.albums[i].title) << c.rule << " " << i;
            EXPECT_EQ(entries[i].label, c.albums[i].label) << c.rule << " " << i;
            EXPECT_EQ(entries[i].discs, c.albums[i].discs) << c.rule << " " << i;
        }
    }
}

TEST(SheetRead, AHeaderThatNamesTooLittleSaysWhatItLookedFor)
{
    const struct {
        std::string sheet;
        // A choice can miss the header in two ways: by a name it doesn't have ("Which") or by a
        // number past its end (3 where there are 2 columns).
        SheetOptions options;
        // Header names match in any case, so "Album" and "ALBUM" are one name given twice. The
        // sheet is refused, as either column could be the title.
        const char* errors;
    } cases[] = {
        {"Artist,Year\nA,1999\n",
         {},
         "s.csv:1: the header names no title column: none of its names is Album, Album Title, "
         "Album Name, Title, Release, Release Title, Record, Titel, Titre or Título (in any "
         "case); --columns title=NAME names it\n"},
        {"Notes\nArtist,Genre\nA,Pop\n",
         {},
         "s.csv:2: the header names no title column: none of its names is Album, Album Title, "
         "Album Name, Title, Release, Release Title, Record, Titel, Titre or Título (in any "
         "case); --columns title=NAME names it\n"},
        {"Who,What\nA,T\n", columns("artist=Who,title=Which"),
         "s.csv:1: --columns title=...: the header has no column \"Which\"\n"},
        {"Who,What\nA,T\n", columns("artist=1,title=3"),
         "s.csv:1: --columns title=3: the header has 2 columns\n"},
        {"Artist,Album,ALBUM\nA,T,U\n",
         {},
         "s.csv:1: the header names the column \"Album\" more than once\n"},
        {"", {}, "s.csv:1: there is no header line\n"},
    };
    for (const auto& c : cases) {
        Report report;
        report.input = "s.csv";
        EXPECT_TRUE(entries_of_csv(c.sheet, report, c.options).empty()) << c.sheet;
        EXPECT_EQ(joined(report.errors_by_line()), c.errors) << c.sheet;
    }
}

// The field's name is taken in any case and with blanks around the equals sign, so "Title = Album
// Name" parses. What follows the sign may be a header name or a column number.
TEST(SheetRead, ColumnsOnTheCommandLine)
{
    const struct {
        const char* given;
        bool fine;
        // Empty exactly where the parse succeeds. The messages carry no file name, since the
        // option is read without a sheet at hand.
        const char* fault;
    } cases[] = {
        {"artist=Band,title=2", true, ""},
        {"Title = Album Name", true, ""},
        {"genre=Style", false,
         "--columns takes FIELD=NAME, FIELD one of artist, title, label and discs, not "
         "\"genre=Style\""},
        {"artist", false,
         "--columns takes FIELD=NAME, FIELD one of artist, title, label and discs, not "
         "\"artist\""},
        {"artist=", false, "--columns artist= names no column"},
        {"artist=1,artist=2", false, "--columns names the artist column twice"},
        {"title=0", false, "--columns title=0: the columns count from 1"},
    };
    for (const auto& c : cases) {
        std::vector<ColumnChoice> chosen;
        std::string fault;
        EXPECT_EQ(parse_columns(c.given, chosen, fault), c.fine) << c.given;
        EXPECT_EQ(fault, c.fault) << c.given;
    }
    std::vector<ColumnChoice> chosen;
    std::string fault;
    // The table checks only success and message; this part looks at what was stored for one choice
    // by name and one by number.
    ASSERT_TRUE(parse_columns("artist=Band,title=2", chosen, fault));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].name, "Band");
    // 0 marks a choice made by name. It is free for that use because columns count from 1 and
    // "title=0" is refused.
    EXPECT_EQ(chosen[0].number, 0u);
    EXPECT_EQ(chosen[1].number, 2u);
}

TEST(SheetRead, MoreThan4096AlbumsOfAListOfTracksAreAFault)
{
    // The Track column makes this a list of tracks, so two rows with one album and artist become
    // one record.
    std::string sheet = "Album,Artist,Track\n";
    for (int album = 0; album < 4097; ++album)
        for (int track = 0; track < 2; ++track)
            sheet.append("T").append(std::to_string(album)).append(",A,S") +=
                std::to_string(track) + "\n";
    Report report;
    report.input = "s.csv";
    entries_of_csv(sheet, report);
    // The notice that this is a list of tracks is a warning, so it doesn't show up in the errors
    // compared here.
    EXPECT_EQ(joined(report.errors),
              "s.csv:8194: 4097 records: more than the 4096 records a library holds\n");
}

// ---- Encodings ----

TEST(SheetEncoding, EachFormFoundOrGiven)
{
    using namespace std::string_literals;
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE. The longer one has to be
    // tried first, or the text would be read as UTF-16 with a NUL character ahead of the "a".
    const struct {
        const char* form;
        // A std::string with the s suffix where the bytes hold NULs, as a plain literal would end
        // at the first one. Some literals are split because a hex escape takes in every hex digit
        // after it: "\xBF" directly followed by "a,b" would swallow the a.
        std::string bytes;
        // Empty means the encoding is to be found from the bytes. One byte can have two readings:
        // 0x94 is ö in the code page 437 case and a closing quotation mark in the Windows-1252
        // case, so the former is given.
        std::optional<std::string> encoding;
        const char* text;
        // Only an encoding that had to be guessed is warned about. A mark, valid UTF-8 or a given
        // encoding passes in silence.
        const char* warnings;
    } cases[] = {
        {"UTF-8", "artist,title\nBjörk,Début\n", {}, "artist,title\nBjörk,Début\n", ""},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "a,b\n",
         {},
         "a,b\n",
         ""},
        {"UTF-16LE by its mark",
         "\xFF\xFE"
         "a\0,\0\xF6\0\n\0"s,
         {},
         "a,ö\n",
         ""},
        {"UTF-16BE by its mark", "\xFE\xFF\0a\0,\x04\x16\0\n"s, {}, "a,Ж\n", ""},
        {"UTF-32LE by its mark", "\xFF\xFE\0\0a\0\0\0\n\0\0\0"s, {}, "a\n", ""},
        {"UTF-32BE by its mark", "\0\0\xFE\xFF\0\0\0a\0\0\0\n"s, {}, "a\n", ""},
        {"Windows-1252, found",
         "Artist,Album\nBj\xF6rk,D\xE9"
         "but\nSigur R\xF3s,\x93\xC1g\xE6tis byrjun\x94\n"
         "Mot\xF6rhead,Ace of Spades\n",
         {},
         "Artist,Album\nBjörk,Début\nSigur Rós,“Ágætis byrjun”\nMotörhead,Ace of Spades\n",
         "s.csv: not UTF-8: read as WINDOWS-1252 (--encoding gives another)\n"},
        {"code page 437, given", "a,b\nBj\x94rk,\xB0\xE1\n", "CP437", "a,b\nBjörk,░ß\n", ""},
        {"a name only ICU knows", "a\n\x8E\n", "x-mac-roman", "a\né\n", ""},
        {"UTF-16 given, without a mark", "a\0\n\0"s, "UTF-16LE", "a\n", ""},
    };
    for (const auto& c : cases) {
        Report report;
        report.input = "s.csv";
        std::optional<std::string> text = utf8_of_sheet(c.bytes, c.encoding, report);
        EXPECT_EQ(joined(report.errors), "") << c.form;
        // A refused sheet shows up as "(none)" in the failure; reading the empty optional directly
        // would be undefined.
        EXPECT_EQ(text.value_or("(none)"), c.text) << c.form;
        EXPECT_EQ(joined(report.warnings), c.warnings) << c.form;
    }
}

TEST(SheetEncoding, WhatIsNoSheetIsRefusedWithWhatToDo)
{
    using namespace std::string_literals;
    const struct {
        const char* kind;
        // The audio case is refused for its NUL bytes, yet UTF-16 text holds them too. There a
        // mark or a given encoding tells that they belong to characters, so the NUL check must not
        // come before those.
        std::string bytes;
        std::optional<std::string> encoding;
        const char* error;
    } cases[] = {
        {"a workbook (.xlsx, .ods)",
         "PK\x03\x04\x14\0\x06\0"s,
         {},
         "s.csv: a spreadsheet program's own file (a ZIP archive, as .xlsx and .ods files are), "
         "not CSV: save it as CSV (comma or semicolon separated) and give that file\n"},
        {"an old workbook (.xls)",
         "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"s,
         {},
         "s.csv: a spreadsheet program's own file (an OLE2 file, as .xls files are), not CSV: "
         "save it as CSV (comma or semicolon separated) and give that file\n"},
        {"audio",
         "fLaC\0\0\0\x22\x10\0"s,
         {},
         "s.csv: no text: it holds NUL bytes (the first on line 1), as audio files, pictures "
         "and programs do, so it is not read\n"},
        {"bytes no detector can tell",
         "a,b\n\n\x80\x81\x82\x83\x84\xFF\xFE\n",
         {},
         "s.csv:3: the first text that is not UTF-8 (the byte 0x80), and the file's encoding "
         "can't be told: give it with --encoding (such as --encoding WINDOWS-1252, or "
         "--encoding CP437 for a PC's file)\n"},
        {"a byte the given encoding lacks", "a,b\nc,\x81\n", "WINDOWS-1252",
         "s.csv:2: the byte 0x81 is no character of WINDOWS-1252; --encoding gives another "
         "encoding\n"},
        {"a UTF-16 text cut off",
         "\xFF\xFE"
         "a\0\n"s,
         {},
         "s.csv:1: the last character is cut off; --encoding gives another encoding\n"},
    };
    for (const auto& c : cases) {
        Report report;
        report.input = "s.csv";
        EXPECT_FALSE(utf8_of_sheet(c.bytes, c.encoding, report)) << c.kind;
        EXPECT_EQ(joined(report.errors), c.error) << c.kind;
    }
    // A code page may be named by its bare number or with a prefix; an empty name must not pass as
    // some default encoding.
    EXPECT_TRUE(knows_encoding("437"));
    EXPECT_TRUE(knows_encoding("ibm-437"));
    EXPECT_FALSE(knows_encoding("no-such-code-page"));
    EXPECT_FALSE(knows_encoding(""));
}

TEST(SheetEncoding, TheFirstByteThatIsNoUtf8)
{
    const struct {
        const char* bytes;
        // The offset of the sequence's first byte, not of the byte that breaks it: "\xC3(" gives 0
        // although the "(" at 1 is what doesn't fit. F4 90 80 80 is well formed but stands for
        // 0x110000, just past the last code point 0x10FFFF.
        std::size_t at;
    } cases[] = {
        {"plain", std::string_view::npos},
        {"Björk ☺ 🎵", std::string_view::npos},
        {"ab\xF6", 2},
        {"\xC3(", 0},
        {"a\xED\xA0\x80", 1}, // a surrogate
        {"a\xC0\xAF", 1},     // an overlong slash
        {"\xF4\x90\x80\x80", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_byte_not_utf8(c.bytes), c.at) << c.bytes;
}

} // namespace
