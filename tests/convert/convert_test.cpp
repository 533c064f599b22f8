// quilo-convert's readers and writers, on small texts and on a full library.
#include "convert/convert.h"
#include "text/romanise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the converter stage by stage, then as a whole. A reader for CSV, JSON or a Discogs export
// yields Entry values with UTF-8 texts and their line in the input; records_of_entries fits these
// into the fixed fields of CdRecord in code page 437; the writers turn records back into text. One
// Report goes through both stages and gathers errors and warnings under the name in its input
// member, so that name is set before the first call. Near the end a full library goes out to CSV
// and JSON and back, and must return byte for byte.
Report report_for(const char* input)
{
    Report report;
    report.input = input;
    return report;
}

// Every line gets its own line end, so an empty result means no messages at all, and one
// comparison checks the wording, number and order of them together.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// An entry as the tests write it: its line and texts, then the numbers.
struct Expected {
    // Counted from 1, with the header line included. For a record that runs over several lines it
    // is the line on which the record starts.
    long line;
    const char* artist;
    const char* title;
    const char* label;
    std::uint16_t discs, reserved;
};

void expect_entries(const std::vector<Entry>& got, const std::vector<Expected>& want,
                    const std::string& why)
{
    // Guards the indexing below. A failed ASSERT leaves just this function, which therefore has to
    // return void; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << why;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].line, want[i].line) << why << " entry " << i;
        EXPECT_EQ(got[i].artist, want[i].artist) << why << " entry " << i;
        EXPECT_EQ(got[i].title, want[i].title) << why << " entry " << i;
        EXPECT_EQ(got[i].label, want[i].label) << why << " entry " << i;
        EXPECT_EQ(got[i].discs, want[i].discs) << why << " entry " << i;
        EXPECT_EQ(got[i].reserved, want[i].reserved) << why << " entry " << i;
    }
}

// Copies the bytes without checking lengths: the texts must already be in code page 437 and leave
// room for a zero byte, so at most 50, 50 and 21 bytes.
CdRecord record_of(std::string_view artist, std::string_view title, std::string_view label,
                   std::uint16_t discs, std::uint16_t reserved = 0)
{
    // Clearing the record first puts zero bytes after each text. Comparisons with memcmp rely on
    // them.
    CdRecord record{};
    std::memcpy(record.artist, artist.data(), artist.size());
    std::memcpy(record.title, title.data(), title.size());
    std::memcpy(record.label, label.data(), label.size());
    record.discs = discs;
    record.reserved = reserved;
    return record;
}

// Compares whole records, including the bytes after the texts' ends, which a comparison of the
// texts would miss. Empty lists skip memcmp because data() may then be null, which memcmp does not
// accept.
bool same_bytes(const std::vector<CdRecord>& a, const std::vector<CdRecord>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * RECORD_SIZE) == 0);
}

// ---- CSV ----

TEST(CsvRead, EveryColumnQuotingAndLineEnd)
{
    const struct {
        const char* why;
        std::string csv;
        std::vector<Expected> entries;
    } cases[] = {
        {"every column, CRLF",
         "artist,title,label,discs,reserved\r\nA,T,L,2,7\r\nB,U,M,0,65535\r\n",
         {{2, "A", "T", "L", 2, 7}, {3, "B", "U", "M", 0, 65535}}},
        {"LF, and no line end at the end",
         "artist,title\nA,T\nB,U",
         {{2, "A", "T", "", 0, 0}, {3, "B", "U", "", 0, 0}}},
        {"names in any order and case, other columns passed over",
         "Notes,DISCS,Title,ARTIST,Label\nx,3,T,A,L\n",
         {{2, "A", "T", "L", 3, 0}}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "artist,title\nA,T\n",
         {{2, "A", "T", "", 0, 0}}},
        {"commas, doubled quotes and line breaks in quotes, lines counted on",
         "artist,title\n\"A, B\",\"say \"\"hi\"\"\"\n\"two\r\nlines\",\"x\ny\nz\"\nC,D\n",
         {{2, "A, B", "say \"hi\"", "", 0, 0},
          {3, "two\r\nlines", "x\ny\nz", "", 0, 0},
          {7, "C", "D", "", 0, 0}}},
        {"blanks around a field go, those inside quotes stay; empty numbers 0",
         "artist,title,label,discs\n  A , T,\"  L \",\n",
         {{2, "A", "T", "  L ", 0, 0}}},
        {"empty lines passed over",
         "artist,title\n\nA,T\r\n\r\n\nB,U\n\n",
         {{3, "A", "T", "", 0, 0}, {6, "B", "U", "", 0, 0}}},
        {"a quoted empty field is a field", "artist,title\n\"\",T\n", {{2, "", "T", "", 0, 0}}},
        {"only a header", "artist,title\r\n", {}},
        {"a lone CR stays in the text", "artist,title\nA\rB,T\n", {{2, "A\rB", "T", "", 0, 0}}},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.csv");
        std::vector<Entry> entries = entries_of_csv(c.csv, report);
        EXPECT_EQ(joined(report.errors), "") << c.why;
        expect_entries(entries, c.entries, c.why);
    }
}

TEST(CsvRead, EachFaultIsNamedWithItsLine)
{
    const struct {
        const char* csv;
        const char* errors;
    } cases[] = {
        {"", "in.csv:1: there is no header line\n"},
        {"\n\n", "in.csv:1: there is no header line\n"},
        {"title,label\nT,L\n",
         "in.csv:1: the header names no artist column: none of its names is Album Artist, "
         "AlbumArtist, Artist, Artists, Artist Name, Band, Performer, Interpret, Künstler, Artiste "
         "or Artista "
         "(in any case); --columns artist=NAME names it\n"},
        {"artist,label\nA,L\n",
         "in.csv:1: the header names no title column: none of its names is Album, Album Title, "
         "Album Name, Title, Release, Release Title, Record, Titel, Titre or Título (in any "
         "case); --columns title=NAME names it\n"},
        {"artist,title,Artist\nA,T,B\n",
         "in.csv:1: the header names the column \"artist\" more than once\n"},
        {"artist,title\nA,T\n\"never\nclosed,T\n", "in.csv:3: a quoted field never ends\n"},
        {"artist,title\nA,\"T\"x\n", "in.csv:2: a quoted field goes on after its closing quote\n"},
        {"artist,title\nA,\"T\nU\" x\n",
         "in.csv:3: a quoted field goes on after its closing quote\n"},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.csv");
        entries_of_csv(c.csv, report);
        EXPECT_EQ(joined(report.errors), c.errors) << c.csv;
    }
}

TEST(CsvRead, NumbersAtTheirLimits)
{
    Report report = report_for("in.csv");
    auto entries = entries_of_csv("artist,title,discs,reserved\nA,T,65535,00007\n", report);
    // 65535 is the largest value that a 16-bit field holds. Leading zeros are allowed, so 00007 is
    // read as 7.
    expect_entries(entries, {{2, "A", "T", "", 65535, 7}}, "limits");
    EXPECT_TRUE(report.errors.empty());
}

TEST(CsvRead, MoreThan4096RecordsIsAFaultAtTheFirstOneTooMany)
{
    std::string csv = "artist,title\n";
    for (int i = 0; i < 4097; ++i)
        csv += "A,T\n";
    Report report = report_for("in.csv");
    entries_of_csv(csv, report);
    EXPECT_EQ(joined(report.errors),
              "in.csv:4098: 4097 records: more than the 4096 records a library holds\n");

    // Each row is the four bytes "A,T" and a line feed, so cutting four bytes takes away just the
    // last record.
    csv.resize(csv.size() - 4); // exactly 4096
    Report fine = report_for("in.csv");
    EXPECT_EQ(entries_of_csv(csv, fine).size(), 4096u);
    EXPECT_TRUE(fine.errors.empty());
}

TEST(CsvRead, AtMostTwentyFaultsAreTold)
{
    std::string csv = "artist,title\n";
    for (int i = 0; i < 30; ++i)
        csv += "A," + std::string(51, 'x') + "\n";
    Report report = report_for("in.csv");
    // The CSV itself is sound; the faults arise here, as the texts are fitted. The empty braces
    // leave cutting and romanising both off, so a long title is an error and not a warning.
    records_of_entries(entries_of_csv(csv, report), {}, report); // --strict
    ASSERT_EQ(report.errors.size(), 20u);
    EXPECT_EQ(report.errors.back(), "in.csv:21: the title \"" + std::string(51, 'x') +
                                        "\" is 51 characters long; at most 50 fit");
    // Faults past the limit are still counted though their texts are dropped: 30 - 20 gives the 10
    // in the closing line, which errors_by_line adds to the list.
    EXPECT_EQ(report.errors_by_line().back(), "in.csv: and 10 more errors");
}

TEST(CsvWrite, HeaderCrlfAndQuotingWhereItMustBe)
{
    std::vector<CdRecord> records = {
        record_of("Plain", "With, comma", "Say \"so\"", 2, 513),
        record_of("", "", "", 0, 0),
        record_of("\x82t\x82", "\x01\x1B\x0A\x0D", " blank ", 65535, 65535),
    };
    // Bytes 10 and 13 inside a text come out as the symbols ◙ and ♪, so they cannot break a CSV
    // line and need no quotes. " blank " does get quotes, because the reader strips blanks around
    // a field that has none.
    EXPECT_EQ(csv_of_records(records), "artist,title,label,discs,reserved\r\n"
                                       "Plain,\"With, comma\",\"Say \"\"so\"\"\",2,513\r\n"
                                       ",,,0,0\r\n"
                                       "été,☺←◙♪,\" blank \",65535,65535\r\n");
    // With no records the header is still written, so the result can be read back as an empty
    // list.
    EXPECT_EQ(csv_of_records({}), "artist,title,label,discs,reserved\r\n");
}

// ---- Texts into records ----

TEST(RecordsOfEntries, TextsFitOrAreNamed)
{
    std::string fifty(50, 'a'), fifty_one(51, 'a'), twenty_one(21, 'l'), twenty_two(22, 'l');
    std::string fifty_e; // 100 bytes of UTF-8, 50 of code page 437
    for (int i = 0; i < 50; ++i)
        fifty_e += "é";
    const struct {
        std::string artist, title, label;
        // Lengths count characters, not bytes: fifty é are 100 bytes of UTF-8 and fit, and one
        // more is reported as 51. A control character such as the tab is named by its number
        // alone, since printing it would show nothing. Text that is not valid UTF-8, such as a
        // lone \xC3 or an encoded surrogate, gets one message of its own.
        std::string errors;
    } cases[] = {
        {fifty, fifty, twenty_one, ""},
        {fifty_e, "☺ ← ♥ ░ ⌂ α", "", ""},
        {fifty_one, "", "",
         "in.csv:9: the artist \"" + fifty_one + "\" is 51 characters long; at most 50 fit\n"},
        {"", fifty_e + "é", "",
         "in.csv:9: the title \"" + fifty_e + "é\" is 51 characters long; at most 50 fit\n"},
        {"", "", twenty_two,
         "in.csv:9: the label \"" + twenty_two + "\" is 22 characters long; at most 21 fit\n"},
        {"Tōkyō", "", "",
         "in.csv:9: the artist holds 'ō' (U+014D), a character that code page 437 lacks\n"},
        {"", "中", "\t",
         "in.csv:9: the title holds '中' (U+4E2D), a character that code page 437 lacks\n"
         "in.csv:9: the label holds U+0009, a character that code page 437 lacks\n"},
        {"\xC3", "\xED\xA0\x80", "",
         "in.csv:9: the artist is no UTF-8 text\n"
         "in.csv:9: the title is no UTF-8 text\n"},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.csv");
        Entry entry;
        entry.line = 9;
        entry.artist = c.artist;
        entry.title = c.title;
        entry.label = c.label;
        // With both ways of mending off, whatever does not fit has to become an error; the check
        // for no warnings below depends on that.
        records_of_entries({entry}, {}, report);
        EXPECT_EQ(joined(report.errors), c.errors) << c.artist << "|" << c.title;
        EXPECT_TRUE(report.warnings.empty());
    }
}

TEST(RecordsOfEntries, NewRecordsAreClearedAfterTheirTexts)
{
    Entry entry;
    entry.artist = "Björk";
    entry.title = "Début";
    entry.label = "One Little";
    entry.discs = 2;
    entry.reserved = 0x1234;
    Report report = report_for("in.csv");
    std::vector<CdRecord> records = records_of_entries({entry}, {}, report);
    ASSERT_EQ(records.size(), 1u);
    // The literal is split after \x82 because the b of "but" is a hex digit and would be taken
    // into the escape.
    CdRecord want = record_of("Bj\x94rk",
                              "D\x82"
                              "but",
                              "One Little", 2, 0x1234);
    // Compares all 128 bytes, so anything left over behind the texts would make the test fail,
    // even though no reader of the texts would see it.
    EXPECT_EQ(std::memcmp(&records[0], &want, RECORD_SIZE), 0);
}

TEST(RecordsOfEntries, TruncateAndTransliterateMendWithAWarningForEachRecordAndChange)
{
    auto entry = [](long line, std::string artist, std::string title = "") {
        Entry e;
        e.line = line;
        e.artist = std::move(artist);
        e.title = std::move(title);
        return e;
    };
    std::string long_artist(60, 'x');
    std::string ellipses; // 17 of them, 51 dots once each is three
    for (int i = 0; i < 17; ++i)
        ellipses += "…";
    const struct {
        std::vector<Entry> entries;
        // The first flag lets a long text be cut, the second lets characters that code page 437
        // lacks be romanised. Romanising comes first: 17 ellipses become 51 dots, and just then is
        // the text one too long, so it is cut to 50 when the first flag is set and refused when it
        // is not.
        Fitting fitting;
        // What each entry's artist should be in code page 437. In rows that expect an error the
        // single empty string is a filler and is not compared.
        std::vector<std::string> artists;
        std::string errors;
        const char* warnings;
    } cases[] = {
        {{entry(2, long_artist), entry(3, "short"), entry(4, long_artist)},
         {true, false},
         {std::string(50, 'x'), "short", std::string(50, 'x')},
         "",
         "in.csv:2: artist cut to fit\nin.csv:4: artist cut to fit\n"},
        {{entry(2, "It’s – fine…", "ð"), entry(3, "Tōkyō 中"), entry(4, "plain")},
         {false, true},
         {"It's - fine...", "Tokyo Zhong", "plain"},
         "",
         "in.csv:2: artist romanised\nin.csv:2: title romanised\nin.csv:3: artist romanised\n"
         "in.csv:3: artist: Han characters read as Chinese (pinyin); a Japanese or Korean name "
         "reads otherwise\n"},
        // The romanised text can be longer: cut only when asked.
        {{entry(2, ellipses)},
         {false, true},
         {""},
         "in.csv:2: the artist \"" + ellipses + "\" is 51 characters long; at most 50 fit\n",
         ""},
        {{entry(2, ellipses)},
         {true, true},
         {std::string(50, '.')},
         "",
         "in.csv:2: artist romanised\nin.csv:2: artist cut to fit\n"},
        // Each option mends only its own kind of fault.
        {{entry(2, "中")},
         {true, false},
         {""},
         "in.csv:2: the artist holds '中' (U+4E2D), a character that code page 437 lacks\n",
         ""},
        // A letter that nothing romanises leaves a text that says nothing.
        {{entry(2, "ⴰⵣ")},
         {true, true},
         {""},
         "in.csv:2: the artist \"ⴰⵣ\" has no letter that code page 437 can show\n",
         ""},
        {{entry(2, "Best 🎵 Of")},
         {true, true},
         {"Best Of"},
         "",
         "in.csv:2: artist romanised\nin.csv:2: artist: 1 character with no likeness in code "
         "page 437 left out, the first '🎵' (U+1F3B5)\n"},
        // Where the reading may be wrong, the line says so: Han read as
        // Chinese (a Japanese name), Hebrew without its vowels.
        {{entry(2, "עפרה חזה", "שָׁלוֹם"), entry(3, "坂本龍一", "Kiss Kiss"), entry(4, "Σωκράτης")},
         {false, true},
         {"frh hzh", "Ban Ben Long Yi", "Sokratis"},
         "",
         "in.csv:2: artist romanised\n"
         "in.csv:2: artist: Hebrew or Arabic written without its vowels, romanised by its "
         "letters alone\n"
         "in.csv:2: title romanised\n"
         "in.csv:3: artist romanised\n"
         "in.csv:3: artist: Han characters read as Chinese (pinyin); a Japanese or Korean name "
         "reads otherwise\n"
         "in.csv:4: artist romanised\n"},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.csv");
        std::vector<CdRecord> records = records_of_entries(c.entries, c.fitting, report);
        EXPECT_EQ(joined(report.errors), c.errors);
        // Records and warnings are compared only for rows without errors, so an expected warning
        // written in a row that fails would go unnoticed.
        if (report.errors.empty()) {
            EXPECT_EQ(joined(report.warnings_by_line()), c.warnings);
            ASSERT_EQ(records.size(), c.artists.size());
            for (std::size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(field_text(records[i].artist), c.artists[i]);
            // Just the first entry's title is checked. Two of the rows give it a text, ð and the
            // Hebrew word, and the expected results for these are spelled out here; for the others
            // it must stay empty. A new row with a title in its first entry needs a branch of its
            // own.
            const std::string& title = c.entries[0].title;
            EXPECT_EQ(field_text(records[0].title), title == "ð"      ? "d"
                                                    : title == "שָׁלוֹם" ? "shalom"
                                                                      : "");
        }
    }
}

// Each field cut to its own width at a word, its zero byte inside it.
TEST(RecordsOfEntries, CutsKeepEachTextsZeroByteInItsField)
{
    // Forty-five t's and " uvw" make 49 characters and fit in 50, while " xyz" would bring the
    // title to 53. The artist's fifty a's fill the field exactly, so its " b" goes.
    const std::string fifty(50, 'a'), tees(45, 't'), ells(21, 'l');
    const struct {
        std::string artist, title, label;
        std::string cut_artist, cut_title, cut_label;
    } cases[] = {
        {fifty + " b", tees + " uvw xyz", "Alpha Beta Gamma Delta", fifty, tees + " uvw",
         "Alpha Beta Gamma"},
        {"A", "T", ells + "l", "A", "T", ells},
        {"A", "T", "Sub Pop, Tupelo, Other Label", "A", "T", "Sub Pop, Tupelo"},
        {"A", "T", "Twenty One Characters", "A", "T", "Twenty One Characters"},
        {"A", "T", "Twenty One Characters!", "A", "T", "Twenty One"},
    };
    for (const auto& c : cases) {
        Entry entry;
        entry.line = 2;
        entry.artist = c.artist;
        entry.title = c.title;
        entry.label = c.label;
        Report report;
        report.input = "in.csv";
        // Both ways of mending are on, so every row must yield its record, whatever had to be cut.
        std::vector<CdRecord> records = records_of_entries({entry}, {true, true}, report);
        ASSERT_EQ(records.size(), 1u);
        const CdRecord& record = records[0];
        // The artist field has 51 bytes, so index 50 is its last. A text of the full 50 characters
        // leaves just this byte for the zero, and a cut one character too late would overwrite it.
        EXPECT_EQ(record.artist[50], '\0') << c.artist;
        EXPECT_EQ(record.title[50], '\0') << c.title;
        // The label is shorter than the other two: 22 bytes, with the last one, index 21, kept for
        // the zero.
        EXPECT_EQ(record.label[21], '\0') << c.label;
        EXPECT_EQ(field_text(record.artist), c.cut_artist);
        EXPECT_EQ(field_text(record.title), c.cut_title);
        EXPECT_EQ(field_text(record.label), c.cut_label);
    }
}

// Word boundaries: a blank, ", ", " / ", " & "; a label between its names.
TEST(Cutting, AtTheLastWordThatFitsWithoutASeparatorLeft)
{
    const struct {
        const char* text;
        // The number of characters that may stay. With 7, "Alpha & Beta" would end in "Alpha &",
        // so the separator goes as well and "Alpha" is left. A first word longer than the limit
        // has no boundary to go back to and is cut inside: ten letters of "Supercalifragilistic".
        std::size_t longest;
        const char* artist;
        // A label loses whole names where it can: "Alpha, Alpha Music Group" at 21 becomes
        // "Alpha", though "Alpha, Alpha Music" would fit and is what an artist gets. If even the
        // first name is too long, as "Very Long Label Name Ltd" is with 24 characters, it is cut
        // at a word like any other text.
        const char* label;
    } cases[] = {
        {"Alpha Beta Gamma", 12, "Alpha Beta", "Alpha Beta"},
        {"Alpha, Beta, Gamma", 13, "Alpha, Beta", "Alpha, Beta"},
        {"Alpha / Beta / Gamma", 15, "Alpha / Beta", "Alpha / Beta"},
        {"Alpha & Beta & Gamma", 15, "Alpha & Beta", "Alpha & Beta"},
        {"Alpha & Beta", 7, "Alpha", "Alpha"},
        {"Supercalifragilistic Band", 10, "Supercalif", "Supercalif"},
        {"Alpha, Alpha Music Group", 21, "Alpha, Alpha Music", "Alpha"},
        {"Very Long Label Name Ltd, Other", 21, "Very Long Label Name", "Very Long Label Name"},
        {"Fits", 21, "Fits", "Fits"},
        // A word that ends just at the limit stays.
        {"Alpha Beta Gamma", 10, "Alpha Beta", "Alpha Beta"},
        {"Alpha, Beta, Gamma", 11, "Alpha, Beta", "Alpha, Beta"},
        {"Alpha Beta Gamma", 9, "Alpha", "Alpha"},
        {"Twenty One Characters Label", 21, "Twenty One Characters", "Twenty One Characters"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_at_word(c.text, c.longest), c.artist) << c.text;
        EXPECT_EQ(cut_label(c.text, c.longest), c.label) << c.text;
    }
}

// ---- JSON ----

TEST(JsonRead, MembersDefaultsAndOthers)
{
    const struct {
        const char* json;
        std::vector<Expected> entries;
        const char* warnings;
    } cases[] = {
        {R"([{"artist":"A","title":"T","label":"L","discs":2,"reserved":65535}])",
         {{1, "A", "T", "L", 2, 65535}},
         ""},
        {"[{\"artist\":\"\",\"title\":\"\"},\n {\"title\":\"T\",\"artist\":\"A\",\n"
         "  \"notes\":[1,{\"x\":null}],\"discs\":0}]",
         {{1, "", "", "", 0, 0}, {2, "A", "T", "", 0, 0}},
         "in.json:3: the member \"notes\" is not one of a record's (artist, title, label, discs, "
         "reserved) and is passed over\n"},
        {"[]", {}, ""},
        {"\n  [ {\"artist\" : \"\\u263a\\u00e9\\\"\", \"title\": \"\"} ]\n",
         {{2, "☺é\"", "", "", 0, 0}},
         ""},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.json");
        std::vector<Entry> entries = entries_of_json(c.json, report);
        EXPECT_EQ(joined(report.errors), "") << c.json;
        EXPECT_EQ(joined(report.warnings), c.warnings) << c.json;
        expect_entries(entries, c.entries, c.json);
    }
}

TEST(JsonRead, EachFaultIsNamedWithItsLine)
{
    const struct {
        const char* json;
        // The two largest numbers in size show why the range is tested before a value is narrowed
        // to 16 bits: cut down to 16 bits, 18446744073709551615 would become 65535 and
        // -9223372036854775808 would become 0, both of which look valid. 2.0 is refused for its
        // form, although its value is whole. Member names must match in case, unlike the column
        // names of a CSV. A NUL is shown as ? in the message.
        const char* errors;
    } cases[] = {
        {R"({"artist":"A"})", "in.json:1: the JSON text is not an array of records\n"},
        {"\n\"text\"", "in.json:2: the JSON text is not an array of records\n"},
        {"[{\"artist\":\"A\",\"title\":\"T\"},\n 3,\n [\"B\"]]",
         "in.json:2: record 2 is not an object\nin.json:3: record 3 is not an object\n"},
        {"[{\"artist\":1,\n\"title\":null,\n\"label\":[\"L\"]}]",
         "in.json:1: artist: 1 is not a string\nin.json:2: title: null is not a string\n"
         "in.json:3: label: an array or object is not a string\n"},
        {"[{\"artist\":\"A\",\"title\":\"T\",\"discs\":-1,\"reserved\":65536},\n"
         " {\"artist\":\"A\",\"title\":\"T\",\"discs\":2.0,\"reserved\":true},\n"
         " {\"artist\":\"A\",\"title\":\"T\",\"discs\":\"2\"}]",
         "in.json:1: discs: -1 is no whole number from 0 to 65535\n"
         "in.json:1: reserved: 65536 is no whole number from 0 to 65535\n"
         "in.json:2: discs: 2.0 is no whole number from 0 to 65535\n"
         "in.json:2: reserved: true is no whole number from 0 to 65535\n"
         "in.json:3: discs: \"2\" is no whole number from 0 to 65535\n"},
        {"[{\"artist\":\"A\",\"title\":\"T\",\"discs\":18446744073709551615},\n"
         " {\"artist\":\"A\",\"title\":\"T\",\"discs\":-9223372036854775808}]",
         "in.json:1: discs: 18446744073709551615 is no whole number from 0 to 65535\n"
         "in.json:2: discs: -9223372036854775808 is no whole number from 0 to 65535\n"},
        // A record without artist or title, in another case, or given twice.
        {"[\n{\"Artist\":\"A\",\"title\":\"T\"},\n{\"artist\":\"A\"},\n"
         "{\"artist\":\"A\",\"title\":\"T\",\n\"artist\":\"B\"}]",
         "in.json:2: record 1 has no artist\nin.json:3: record 2 has no title\n"
         "in.json:5: the member \"artist\" is given twice\n"},
        {"[{\"artist\":\"A\\u0000B\",\"title\":\"T\"}]",
         "in.json:1: artist: a NUL (U+0000) in \"A?B\"\n"},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.json");
        entries_of_json(c.json, report);
        EXPECT_EQ(joined(report.errors_by_line()), c.errors) << c.json;
    }
}

TEST(JsonRead, BrokenJsonIsPlacedByItsLine)
{
    const struct {
        // A std::string made with a length, because two of the rows hold a zero byte that would
        // end a plain literal early.
        std::string json;
        // Just the beginning is compared: the file, the line and the words "broken JSON". What
        // follows is mostly the parser's account of the fault, which these tests leave open.
        const char* start;
    } cases[] = {
        {"", "in.json:1: broken JSON: "},
        {"[\n{\"artist\":\"A\",\"title\":\"T\"},\n{\"artist\":\"B\"\n]",
         "in.json:4: broken JSON: "},
        {"[\n\n{\"artist\":\"\xC3\"}]", "in.json:3: broken JSON: "},
        {"[]\n\n 2", "in.json:3: broken JSON: "},
        {std::string("[]\n\0", 4), "in.json:2: broken JSON: "},
        {std::string("[{\"artist\":\"A\0\"}]", 17), "in.json:1: broken JSON: "},
        // Too large for any number: the parser knows no place for it.
        {"[{\"discs\":1e999}]", "in.json:1: broken JSON: number overflow"},
    };
    for (const auto& c : cases) {
        Report report = report_for("in.json");
        entries_of_json(c.json, report);
        // Broken JSON yields exactly one error, since nothing after the break can be read as a
        // record. The assertion also guards the uses of errors[0] below.
        ASSERT_EQ(report.errors.size(), 1u) << c.json << joined(report.errors);
        EXPECT_EQ(report.errors[0].find("[json."), std::string::npos) << report.errors[0];
        EXPECT_EQ(report.errors[0].substr(0, std::strlen(c.start)), c.start) << report.errors[0];
        // Only printable ASCII may appear in the message, so a broken byte from the input, such as
        // the \xC3 in one row, must not be repeated as it is. The loop variable is unsigned so
        // that high bytes compare as 128 and above.
        for (unsigned char byte : report.errors[0])
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << report.errors[0];
    }
}

TEST(JsonRead, MoreThan4096Records)
{
    std::string json = "[";
    for (int i = 0; i < 4098; ++i)
        json += std::string(i == 0 ? "" : ",\n") + R"({"artist":"A","title":"T"})";
    Report report = report_for("in.json");
    entries_of_json(json + "]", report);
    EXPECT_EQ(joined(report.errors),
              "in.json:4097: 4098 records: more than the 4096 records a library holds\n");
}

TEST(JsonWrite, OneRecordALineInTheRecordsOrder)
{
    std::vector<CdRecord> records = {
        record_of("A \"q\" \\", "\x01\x82", "", 2, 513),
        record_of("", "", "L", 0, 65535),
    };
    EXPECT_EQ(json_of_records(records),
              "[\n"
              "  {\"artist\":\"A \\\"q\\\" \\\\\",\"title\":\"☺é\",\"label\":\"\",\"discs\":2,"
              "\"reserved\":513},\n"
              "  {\"artist\":\"\",\"title\":\"\",\"label\":\"L\",\"discs\":0,\"reserved\":65535}\n"
              "]\n");
    EXPECT_EQ(json_of_records({}), "[]\n");
}

// ---- Discogs ----

TEST(Discogs, NamesakeNumbersGoWhereverANameEnds)
{
    const struct {
        const char* name;
        // A number in brackets goes if the name ends there: at the end of the text, or before a
        // blank or a comma. It stays when something is joined to it, as in "Live (1999)x" or "Band
        // (2)(3)", and empty brackets are no number.
        const char* plain;
    } names[] = {
        {"Nirvana (2)", "Nirvana"},
        {"Label A (3), Label B, Label C (12)", "Label A, Label B, Label C"},
        {"Artist (2) & Other (3) & Third", "Artist & Other & Third"},
        {"A (2) / B (3)", "A / B"},
        {"A (2) Feat. B (10)", "A Feat. B"},
        {"A (2) And B (2) vs C (4) = D (5)", "A And B vs C = D"},
        {"Prince", "Prince"},
        {"Sunn O))) (2)", "Sunn O)))"},
        {"Live (1999)x", "Live (1999)x"},
        {"Band (2) Live", "Band Live"},
        {"Sublime (2) Meets Scientist & Mad Professor", "Sublime Meets Scientist & Mad Professor"},
        {"DJ (3) Presents A (2), B (4) Pres. C (5)", "DJ Presents A, B Pres. C"},
        {"A (2) Ft. B (3) with C (4)", "A Ft. B with C"},
        {"A (2) Und B (3) Et C (4) y D (5) Con E (6)", "A Und B Et C y D Con E"},
        {"A (2) - B (3)", "A - B"},
        {"Band ()", "Band ()"},
        {"Band (2)(3)", "Band (2)(3)"},
        {"", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(without_namesake_numbers(n.name), n.plain) << n.name;
}

TEST(Discogs, TheDiscsAreThePhysicalItemsTheFormatNames)
{
    const struct {
        const char* format;
        // False when the discs come to more than 65535, whether in one part, as in 65536xCD, or by
        // the sum, as in 65535xCD + CD.
        bool fine;
        // Parts are separated by " + ", and the first name in each decides: a carrier counts once
        // or as often as the number before its x says, and a box, a file or an unknown name counts
        // 0. "Box, Ltd + 3xVinyl, 12\" + 7\", Single + DVD-V" gives 0 + 3 + 1 + 1 = 5. 7" is a
        // carrier when it opens a part and a mere description later on, so "Vinyl, LP, Album, 7\""
        // is 1.
        std::uint16_t discs;
    } formats[] = {
        {"2xCD, Album", true, 2},
        {"CD, Album", true, 1},
        {"12xCD, Box Set", true, 12},
        {"LP, Album + CD, Album", true, 2},
        {"2xLP + CD", true, 3},
        {"2xLP, Album + CD, Album + RE, Gat", true, 3},
        {"Box, Comp + 4xCass, Album", true, 4},
        {"Box, Ltd + 3xVinyl, 12\" + 7\", Single + DVD-V", true, 5},
        {"All Media, Ltd + 2xBlu-ray + Flexi-disc", true, 3},
        {"File, MP3, Album", true, 0},
        {"Shellac, 10\"", true, 1},
        // The carriers by the short names the exports give them.
        {"LP, Album, RE + Flexi, 7\"", true, 2},
        {"Flexi, 7\", Single, S/Sided", true, 1},
        {"Lathe, 10\" + Acetate, 12\" + 3xShellac, 10\"", true, 5},
        {"Cass, Album + 8-Trk, Album + 4-Trk + Reel, 7\"", true, 4},
        {"CDr, Album + CDV + SACD, Hybrid + 2xMinidisc", true, 5},
        {"DVDr + DVD-V + Blu-ray + DAT + VHS, PAL + Laserdisc, 12\"", true, 6},
        // Descriptions after a carrier, or after what holds the others,
        // count nothing of their own.
        {"Vinyl, LP, Album, 7\"", true, 1},
        {"CD, Album, Enhanced, CD-ROM", true, 1},
        {"Box, Ltd, 7\", LP", true, 0},
        {"File, FLAC, CD", true, 0},
        {"", true, 0},
        {"2CD", true, 0},
        {"65535xCD", true, 65535},
        {"65535xCD + CD", false, 0},
        {"65536xCD", false, 0},
    };
    for (const auto& f : formats) {
        std::uint16_t discs = 0;
        EXPECT_EQ(discs_of_format(f.format, discs), f.fine) << f.format;
        // The count is compared just for rows that succeed; what discs holds after a failure is
        // left open.
        if (f.fine) {
            EXPECT_EQ(discs, f.discs) << f.format;
        }
    }
}

// The texts of one row after Discogs' own ways are read, and the warnings
// each change gives.
TEST(Discogs, TrimmedRepeatsDroppedAndOnePartOfEachText)
{
    const struct {
        const char* artist;
        const char* title;
        // Namesake numbers go before repeats are looked for, so "Some Records (3), Some Records"
        // leaves one name. Names are compared whole: "Alpha Music" is no repeat of "Alpha". The
        // first of each stays in its place.
        const char* label;
        Expected entry;
        // Trimming blanks and dropping a namesake number give no warning, but losing a label name
        // or a part of a text does. A text with " = " in it is left whole if code page 437 can
        // show all of it, as with "Love = Light". Otherwise the first part that the code page
        // holds is taken, or the very first part if none will do.
        const char* warnings;
    } cases[] = {
        {" Artist (2) ",
         "Title  ",
         "Alpha, Alpha, Alpha Music, Alpha Music",
         {2, "Artist", "Title", "Alpha, Alpha Music", 0, 0},
         "c.csv:2: label's repeats dropped\n"},
        {"Some (3)",
         "T",
         "Some Records (3), Some Records",
         {2, "Some", "T", "Some Records", 0, 0},
         "c.csv:2: label's repeats dropped\n"},
        {"A",
         "T",
         "Alpha, Beta, Alpha, Gamma, Beta",
         {2, "A", "T", "Alpha, Beta, Gamma", 0, 0},
         "c.csv:2: label's repeats dropped\n"},
        {"Love = Light", "T", "L", {2, "Love = Light", "T", "L", 0, 0}, ""},
        {"Звезда = Star",
         "T",
         "L",
         {2, "Star", "T", "L", 0, 0},
         "c.csv:2: artist \"Звезда = Star\" taken as \"Star\", the first part code page 437 "
         "holds\n"},
        {"Аквариум = Аквариум",
         "Время = Время",
         "L",
         {2, "Аквариум", "Время", "L", 0, 0},
         "c.csv:2: artist \"Аквариум = Аквариум\" taken as \"Аквариум\", its first part\n"
         "c.csv:2: title \"Время = Время\" taken as \"Время\", its first part\n"},
    };
    for (const auto& c : cases) {
        Report report = report_for("c.csv");
        // Every field is quoted because the labels contain commas. Blanks inside the quotes are
        // trimmed all the same, unlike in the plain CSV reader, which keeps them.
        std::string csv = std::string("Artist,Title,Label\n\"") + c.artist + "\",\"" + c.title +
                          "\",\"" + c.label + "\"\n";
        std::vector<Entry> entries = entries_of_discogs(csv, report);
        EXPECT_EQ(joined(report.errors), "");
        expect_entries(entries, {c.entry}, c.artist);
        EXPECT_EQ(joined(report.warnings), c.warnings) << c.artist;
    }
}

TEST(Discogs, AnExportOfSomeHundredsOfLinesFitsWithoutAnOption)
{
    std::string csv = "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,"
                      "CollectionFolder,Date Added,Collection Media Condition,"
                      "Collection Sleeve Condition,Collection Notes\n";
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        // Rows 5, 15, 25 and so on have a Cyrillic name that must be romanised. Of the others,
        // every third has a namesake number that must go.
        std::string artist = i % 10 == 5 ? "Зоопарк" : "Artist " + n + (i % 3 == 0 ? " (2)" : "");
        // Every fourth row is a set of several CDs and one DVD: for i = 4 the format is 6xCD plus
        // a DVD, 7 discs, which is the i % 5 + 3 checked below. The other rows hold a single CD.
        csv +=
            "CAT-" + n + ",\"" + artist + "\",Title " + n + ",\"Label " + n + " (" +
            std::to_string(i % 7 + 1) + "), Other Label Group\"," +
            (i % 4 == 0 ? std::string("\"").append(std::to_string(i % 5 + 2)) + "xCD, Album + DVD\""
                        : "\"CD, Album\"") +
            ",,1999," + std::to_string(100000 + i) +
            ",Uncategorized,2020-01-02 03:04:05,,,\"a, b\"\r\n";
    }
    Report report = report_for("collection.csv");
    ASSERT_TRUE(is_discogs_export(csv));
    std::vector<Entry> entries = entries_of_discogs(csv, report);
    // The same Report goes on from the reader to the fitting, so the check for errors below covers
    // both stages. Both ways of mending are on, because the rows need romanising and cutting.
    std::vector<CdRecord> records = records_of_entries(entries, {true, true}, report);
    EXPECT_TRUE(report.errors.empty()) << joined(report.errors);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        const CdRecord& r = records[static_cast<std::size_t>(i)];
        EXPECT_EQ(field_text(r.artist), i % 10 == 5 ? "Zoopark" : "Artist " + n);
        EXPECT_EQ(field_text(r.title), "Title " + n);
        // "Label 12, Other Label Group" is 27 characters: its first name stays.
        std::string label = "Label " + n + ", Other Label Group";
        // Even the shortest of these, "Label 0, Other Label Group", has 26 characters, so each
        // label here is cut back to its first name.
        EXPECT_EQ(field_text(r.label), label.size() <= 21 ? label : "Label " + n);
        EXPECT_EQ(r.discs, i % 4 == 0 ? i % 5 + 3 : 1);
    }
}

TEST(Discogs, ColumnsInAnyCaseArtistAndTitleRequired)
{
    Report report = report_for("c.csv");
    // Without a Label or a Format column the rows are still read, with an empty label and 0 discs.
    // Artist and title are the two that the reader insists on.
    auto entries = entries_of_discogs("title, ARTIST\nT,A (4)\n", report);
    expect_entries(entries, {{2, "A", "T", "", 0, 0}}, "no label or format");
    Report missing = report_for("c.csv");
    entries_of_discogs("Catalog#,Title,Label\nX,T,L\n", missing);
    EXPECT_EQ(joined(missing.errors), "c.csv:1: the header names no Artist column\n");
    Report too_many = report_for("c.csv");
    entries_of_discogs("Artist,Title,Format\nA,T,99999xCD\n", too_many);
    EXPECT_EQ(joined(too_many.errors),
              "c.csv:2: format: \"99999xCD\" counts more than 65535 discs\n");
    EXPECT_FALSE(is_discogs_export("artist,title,label\nA,T,L\n"));
    // The header is recognised behind a byte-order mark, with blanks around its names and with a
    // bare carriage return at its end.
    EXPECT_TRUE(is_discogs_export("\xEF\xBB\xBF"
                                  "Catalog# , Artist, release_id\r"));
}

TEST(Discogs, FolderTakesItsRowsOnlyAndTheLimitCountsThoseRows)
{
    std::string csv = "Artist,Title,CollectionFolder\n";
    // Even rows are in Jazz and odd ones in Rock, 2050 in each: together more than a library
    // holds, but either folder fits by itself.
    for (int i = 0; i < 4100; ++i)
        csv.append("A").append(std::to_string(i)) +=
            std::string(",T,") + (i % 2 == 0 ? "Jazz" : "Rock") + "\n";
    Report jazz = report_for("c.csv");
    std::vector<Entry> entries = entries_of_discogs(csv, jazz, "Jazz");
    EXPECT_TRUE(jazz.errors.empty());
    ASSERT_EQ(entries.size(), 2050u);
    EXPECT_EQ(entries[1].artist, "A2");
    EXPECT_EQ(entries[1].line, 4);

    Report all = report_for("c.csv");
    entries_of_discogs(csv, all);
    EXPECT_EQ(joined(all.errors),
              "c.csv:4098: 4100 records: more than the 4096 records a library holds\n");
    Report none = report_for("c.csv");
    entries_of_discogs(csv, none, "Blues");
    // The fault belongs to no single line, so the message gives just the file's name. It lists
    // each folder once, though both occur in thousands of rows.
    EXPECT_EQ(joined(none.errors),
              "c.csv: no row is in the folder \"Blues\"; the export's folders are \"Jazz\", "
              "\"Rock\"\n");
    Report no_column = report_for("c.csv");
    entries_of_discogs("Artist,Title\nA,T\n", no_column, "Jazz");
    EXPECT_EQ(joined(no_column.errors), "c.csv:1: the header names no CollectionFolder column\n");
}

TEST(Discogs, AFolderIsTakenByItsWholeName)
{
    std::string csv = "Artist,Title,CollectionFolder\n"
                      "A,T,Acid Jazz\nB,U,Jazz Fusion\nC,V, Jazz \nD,W,jazz\nE,X,Jazz\n";
    Report report;
    report.input = "c.csv";
    std::vector<Entry> entries = entries_of_discogs(csv, report, "Jazz");
    EXPECT_TRUE(report.errors.empty()) << joined(report.errors);
    // " Jazz " counts once its blanks are trimmed, and "Jazz" as it stands. "jazz" differs in
    // case, and the other two names merely contain the word, so none of those is taken.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].artist, "C");
    EXPECT_EQ(entries[1].artist, "E");
}

TEST(Discogs, AnExportWithoutALabelColumnSaysSoOnce)
{
    Report report;
    report.input = "c.csv";
    std::vector<Entry> entries = entries_of_discogs(
        "Catalog#,Artist,Title,Format,release_id\nX,A,T,CD,1\nY,B,U,LP,2\n", report);
    EXPECT_TRUE(report.errors.empty());
    expect_entries(entries, {{2, "A", "T", "", 1, 0}, {3, "B", "U", "", 1, 0}}, "no label");
    // One warning stands for the whole export, not one for each of the two rows, and it names no
    // line.
    EXPECT_EQ(joined(report.warnings), "c.csv: the export has no Label column (made from "
                                       "Discogs' API, say): every label is left empty\n");
    Report no_title;
    no_title.input = "c.csv";
    entries_of_discogs("Catalog#,Artist,Label,release_id\nX,A,L,1\n", no_title);
    // Unlike the label, a missing title cannot be left empty for every row, so here the absent
    // column is an error on the header's line.
    EXPECT_EQ(joined(no_title.errors), "c.csv:1: the header names no Title column\n");
}

TEST(CsvRead, LinesEndInLfCrlfOrABareCr)
{
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string e = end;
        std::string csv = "artist , title" + e + "A,\"T" + e + "U\"" + e + e + "B,V" + e;
        Report report = report_for("in.csv");
        std::vector<Entry> entries = entries_of_csv(csv, report);
        EXPECT_TRUE(report.errors.empty()) << joined(report.errors);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].title, "T" + e + "U");
        EXPECT_EQ(entries[1].line, 5);
        EXPECT_EQ(entries[1].artist, "B");
        // A bare carriage return draws one warning when it serves as the line end. In a text whose
        // lines end in LF it is no line end at all but part of its field, as a row of
        // EveryColumnQuotingAndLineEnd has it.
        EXPECT_EQ(report.warnings.size(), e == "\r" ? 1u : 0u);
    }
}

TEST(Merge, OnlyTheRecordsTheLibraryLacksInTheirOrder)
{
    std::vector<CdRecord> library = {record_of("Alpha", "One", "L", 1),
                                     record_of("Beta", "Two", "", 2)};
    // Records are the same if artist, title and label agree without regard to case; the number of
    // discs is left out. So "ALPHA" with 3 discs and the last "Beta" with 1 are already held,
    // while the "Beta" with another label is new.
    std::vector<CdRecord> incoming = {
        record_of("ALPHA", "one", "l", 3), record_of("Gamma", "Three", "", 1),
        record_of("Beta", "Two", "Other", 2), record_of("Beta", "Two", "", 1)};
    std::vector<CdRecord> added = records_to_add(library, incoming);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(field_text(added[0].artist), "Gamma");
    EXPECT_EQ(field_text(added[1].label), "Other");
    // Adding what was found and asking again must yield nothing, so that merging the same input
    // twice does not double the library.
    library.insert(library.end(), added.begin(), added.end());
    EXPECT_TRUE(records_to_add(library, incoming).empty());
}

// An album owned twice (another pressing) is two records, and stays two.
TEST(Merge, CopiesPastThoseTheLibraryHoldsAreAdded)
{
    CdRecord a = record_of("A", "T", "L", 1), b = record_of("B", "U", "", 1);
    const struct {
        const char* why;
        // Each copy in the library accounts for one equal copy in the input. With one a held and
        // a, b, a coming in, the first a is matched, b is new, and the second a is added after it,
        // in the input's order.
        std::vector<CdRecord> library, incoming;
        std::vector<std::string> added; // their artists and titles
    } cases[] = {
        {"a second copy of what the library holds once", {a}, {a, b, a}, {"B|U", "A|T"}},
        {"as many copies as it holds: none", {a, a}, {a, a}, {}},
        {"three copies where it holds one", {a}, {a, a, a}, {"A|T", "A|T"}},
        {"into an empty library, every copy", {}, {b, b}, {"B|U", "B|U"}},
        // The fields are compared each on its own, never run together.
        {"AB and C is not A and BC",
         {record_of("AB", "C", "", 1)},
         {record_of("A", "BC", "", 1), record_of("A", "B", "C", 1)},
         {"A|BC", "A|B"}},
    };
    for (const auto& c : cases) {
        std::vector<CdRecord> added = records_to_add(c.library, c.incoming);
        std::vector<std::string> got;
        for (const CdRecord& record : added)
            got.push_back(std::string(field_text(record.artist)) + "|" +
                          std::string(field_text(record.title)));
        EXPECT_EQ(got, c.added) << c.why;
        // Merged once, the same input again adds nothing.
        std::vector<CdRecord> merged = c.library;
        merged.insert(merged.end(), added.begin(), added.end());
        EXPECT_TRUE(records_to_add(merged, c.incoming).empty()) << c.why;
    }
}

// ---- The library file ----

TEST(DatRead, WholeRecordsOnlyAtMost4096WithAWarning)
{
    const struct {
        std::size_t bytes;
        std::size_t records;
        // The place named in a warning is the number of a record, counted from 1, since the file
        // has no lines: 3 * 128 + 50 bytes are three records and the start of a fourth. When the
        // file is also too long, both warnings come, the one about surplus records first. Neither
        // is an error, so what can be read is still returned.
        const char* warnings;
    } cases[] = {
        {0, 0, ""},
        {3 * 128, 3, ""},
        {3 * 128 + 50, 3, "lib.dat:4: the last 50 bytes are no whole record and left out\n"},
        {127, 0, "lib.dat:1: the last 127 bytes are no whole record and left out\n"},
        {4096 * 128, 4096, ""},
        {4098 * 128, 4096,
         "lib.dat:4097: 4098 records: more than the 4096 records a library holds; the 2 records "
         "past them are left out\n"},
        {4097 * 128 + 1, 4096,
         "lib.dat:4097: 4097 records: more than the 4096 records a library holds; the 1 record "
         "past them is left out\n"
         "lib.dat:4098: the last 1 byte is no whole record and left out\n"},
    };
    for (const auto& c : cases) {
        std::string bytes(c.bytes, '\0');
        // i * 7 alone repeats every 256 bytes, which is every second record. Adding i / 128 shifts
        // the pattern from one record to the next, so that records read from the wrong place would
        // be noticed.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 128);
        Report report = report_for("lib.dat");
        std::vector<CdRecord> records = records_of_dat(bytes, report);
        EXPECT_EQ(joined(report.warnings), c.warnings) << c.bytes;
        EXPECT_TRUE(report.errors.empty());
        ASSERT_EQ(records.size(), c.records);
        // For no records the comparison is skipped, because data() may be null then.
        EXPECT_TRUE(c.records == 0 ||
                    std::memcmp(records.data(), bytes.data(), c.records * RECORD_SIZE) == 0);
    }
}

TEST(DatRead, TextsThatFillTheirFieldAreWrittenWholeWithAWarning)
{
    std::vector<CdRecord> records(5);
    // Fills the whole field, the byte kept for the ending zero included, so the text has no end of
    // its own.
    std::memset(records[2].label, 'L', sizeof records[2].label);
    std::memset(records[4].artist, 'A', sizeof records[4].artist);
    Report report = report_for("lib.dat");
    warn_of_unended_texts(records, report);
    ASSERT_EQ(report.warnings.size(), 1u);
    // One warning covers both records: it names the first of them, index 2 and so record 3, and
    // gives their number.
    EXPECT_EQ(report.warnings[0].substr(0, 22), "lib.dat:3: 2 records (");
    // All 22 letters must be followed directly by the comma, so the writer has to stop at the
    // field's end and not run on into the bytes after it.
    EXPECT_NE(csv_of_records(records).find(std::string(22, 'L') + ","), std::string::npos);
    EXPECT_NE(json_of_records(records).find(std::string(51, 'A') + "\""), std::string::npos);
}

// ---- Round trips ----

// 4096 records whose texts hold every byte value from 1 to 255, in texts of
// every length, with every kind of number; zero bytes after the texts.
std::vector<CdRecord> full_library()
{
    // A fixed seed gives the same library in every run, so a failure can be repeated.
    std::mt19937 random(437);
    std::vector<CdRecord> records(MAX_RECORDS);
    int next = 0;
    // next runs on from one field to the following one, so the byte values fall at ever different
    // places in the texts. % 255 + 1 yields 1 to 255 and never 0, which would end a text early.
    auto fill = [&](char* field, std::size_t longest, std::size_t length) {
        for (std::size_t i = 0; i < std::min(length, longest); ++i)
            field[i] = static_cast<char>(next++ % 255 + 1);
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        CdRecord& record = records[i];
        record = CdRecord{};
        // Over the records, i % 51 gives every length from 0 to 50. The factors 7 and 3 share no
        // divisor with 51 and 22, so titles and labels also take every length, but in another
        // order. No text fills its last byte.
        fill(record.artist, 50, i % 51);
        fill(record.title, 50, (i * 7) % 51);
        fill(record.label, 21, (i * 3) % 22);
        // i % 4 and (i / 4) % 4 together pair each kind of number in discs with each kind in
        // reserved once in every 16 records.
        const std::uint16_t numbers[] = {0, 1, 65535, static_cast<std::uint16_t>(random())};
        record.discs = numbers[i % 4];
        record.reserved = numbers[(i / 4) % 4];
    }
    return records;
}

TEST(RoundTrip, DatToCsvAndJsonAndBackGivesTheSameBytes)
{
    std::vector<CdRecord> library = full_library();
    std::string bytes(reinterpret_cast<const char*>(library.data()), library.size() * RECORD_SIZE);
    Report report = report_for("lib.dat");
    std::vector<CdRecord> read = records_of_dat(bytes, report);
    warn_of_unended_texts(read, report);
    // No warnings means that the library has exactly as many records as may be held, no odd bytes
    // at the end, and a zero byte in every text field.
    EXPECT_TRUE(report.warnings.empty()) << joined(report.warnings);

    Report csv_report = report_for("lib.csv");
    std::string csv = csv_of_records(read);
    std::vector<CdRecord> from_csv =
        records_of_entries(entries_of_csv(csv, csv_report), {}, csv_report);
    EXPECT_TRUE(csv_report.errors.empty()) << joined(csv_report.errors);
    EXPECT_TRUE(same_bytes(from_csv, library));

    Report json_report = report_for("lib.json");
    std::string json = json_of_records(read);
    std::vector<CdRecord> from_json =
        records_of_entries(entries_of_json(json, json_report), {}, json_report);
    EXPECT_TRUE(json_report.errors.empty()) << joined(json_report.errors);
    // Both formats are compared with the library as it was first made, not with each other, so a
    // change that both made alike would still be found.
    EXPECT_TRUE(same_bytes(from_json, library));
}

TEST(RoundTrip, EveryByteHasItsOwnCharacter)
{
    std::string every;
    for (int byte = 1; byte < 256; ++byte)
        every += static_cast<char>(byte);
    std::string utf8 = utf8_of_cp437(every);
    std::u32string characters;
    ASSERT_TRUE(decode_utf8(utf8, characters));
    // 255 bytes must give 255 characters: none is dropped, and none becomes two code points. Byte
    // 0 is left out because it ends a text.
    ASSERT_EQ(characters.size(), 255u);
    // No byte reaches the outside as a control code.
    for (char32_t c : characters)
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << static_cast<unsigned>(c);
    // Even bytes that are control codes elsewhere come out as visible symbols: 1 as ☺ and 27 as ←.
    EXPECT_EQ(utf8_of_cp437("\x01\x82\x1B"), "☺é←");
}

} // namespace
