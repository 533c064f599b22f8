// Add through the scripted terminal: the form, its fields, Save, Abort and QUIT.
#include "commands/commands.h"
#include "store/library_file.h"
#include "support/screen_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// SetUp runs once for each test, so a test that loops over several cases calls reset_program()
// again itself. Otherwise the records, screens and unread keys of one case would be counted in the
// next.
class Add : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

// Sixteen characters stand before the field's first blank. With the panel's left edge at column 7,
// that puts the artist cursor at column 23. The line is 67 characters long, one short of the
// panel's 68 columns, so it is padded before comparing.
const std::string ARTIST_LINE = " Enter Artist  [" + std::string(50, ' ') + "]";

// The form panel (7,9)-(74,17) on the blanked screen, as it stands before
// the first key; N is the number of the record being entered.
constexpr std::string_view FORM_TEXT = R"(









       Record No.:  N
       (Enter QUIT as Artist to end Add)

       Enter Artist  [                                                  ]
       Enter Title   [                                                  ]
       Enter Label   [                     ]
       No. of Discs  [    ]









)";
// One letter for each cell of the screen: F marks the nine lines and 68 columns of the form panel,
// a dot the screen around it.
constexpr std::string_view FORM_COLOURS = R"(
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
......FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF......
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
)";

void expect_form(const Screen& shown, char record_number)
{
    std::string text(FORM_TEXT);
    // The N to replace is the seventh character of the text searched for, hence 6 past its start.
    text[text.find("No.:  N") + 6] = record_number;
    EXPECT_TRUE(screen_is(shown, text, FORM_COLOURS));
}

// Columns and lines count from 1, as in screen_text, while the cells of a Screen are indexed from
// 0. The defaulted comparison is what EXPECT_EQ uses.
struct Cursor {
    int column, line;
    bool operator==(const Cursor&) const = default;
};

Cursor cursor_of(const Screen& shown)
{
    return {shown.cursor_column, shown.cursor_line};
}

// Lets GoogleTest print a cursor as (23,14) when an expectation fails.
std::ostream& operator<<(std::ostream& out, const Cursor& c)
{
    return out << "(" << c.column << "," << c.line << ")";
}

TEST_F(Add, FormLinesAndCursorForEachField)
{
    // Four empty fields, Save, then QUIT: one wait for each field and the prompt.
    script_keys("\r\r\r\rsQUIT\r");
    add_records();
    // The screens are kept one for each wait for a key. Here 0 to 3 are the four empty fields, 4
    // is the prompt, and 5 is the next form, waiting for the Q of QUIT.
    const auto& screens = presented_screens();
    ASSERT_GE(screens.size(), 6u);
    expect_form(screens[0], '1');
    // The fields start one column inside their brackets, on lines 5 to 8 of
    // the form; the prompt's cursor stands at (19,5) of its panel.
    const Cursor expected[] = {{23, 13}, {23, 14}, {23, 15}, {23, 16}, {47, 23}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cursor_of(screens[i]), expected[i]) << "wait " << i;

    const Screen& prompt = screens[4];
    const char* const prompt_lines[] = {"", " (S)ave as new record", " (A)bort this entry",
                                        "", "   Command (S,A): ",    ""};
    for (int line = 1; line <= 6; ++line) {
        EXPECT_EQ(screen_text(prompt, line + 18, 29, 50), padded(prompt_lines[line - 1], 22));
        EXPECT_EQ(prompt.cells[line + 17][28].attr, COLOR_DIALOG);
        EXPECT_EQ(prompt.cells[line + 17][49].attr, COLOR_DIALOG);
    }
    // The form stays visible above the prompt.
    EXPECT_EQ(screen_text(prompt, 13, 7, 74), padded(ARTIST_LINE, 68));

    // The number has gone up to 2 and the fields are blank again, so the save was counted before
    // the next form was drawn.
    expect_form(screens[5], '2');
    // An entry saved with nothing typed is blank.
    ASSERT_EQ(record_count, 1);
    const CdRecord& saved = *record_table[0];
    EXPECT_EQ(saved.reserved, 0);
    EXPECT_EQ(field_text(saved.artist), "");
    EXPECT_EQ(field_text(saved.title), "");
    EXPECT_EQ(field_text(saved.label), "");
    EXPECT_EQ(saved.discs, 0);
}

TEST_F(Add, RecordNumberFollowsTheLibrary)
{
    // With 41 records stored the new one is number 42, which also checks that two digits fit on
    // the line.
    for (int i = 0; i < 41; ++i)
        add_test_record("x");
    script_keys("QUIT\r");
    add_records();
    EXPECT_EQ(screen_text(presented_screens().at(0), 10, 7, 74), padded(" Record No.:  42", 68));
}

TEST_F(Add, QuitOnTheFirstFormAddsNothing)
{
    add_test_record("already there");
    script_keys("QUIT\rx");
    add_records();
    EXPECT_EQ(record_count, 1);
    EXPECT_EQ(keys_left(), 1u); // nothing after the artist was asked for
    // The flag is still clear although the table holds a record: neither add_test_record nor a
    // form left by QUIT sets it.
    EXPECT_FALSE(library_changed);
}

TEST_F(Add, OnlyQuitInCapitalsEndsTheCommand)
{
    // Near misses of QUIT: other case, a blank before or after it, one letter too many. Each is
    // taken as an artist's name, so the comparison is exact and nothing is trimmed first.
    for (const char* artist : {"quit", "Quit", " QUIT", "QUIT ", "QUITS"}) {
        reset_program();
        script_keys(std::string(artist) + "\r");
        // The keys run out while the command still waits in the form, so it is run through the
        // helper that stops at that point rather than called directly.
        run_until_keys_end(add_records);
        // The form went on to the title field.
        EXPECT_EQ(cursor_of(presented_screens().back()), (Cursor{23, 14})) << artist;
    }
}

TEST_F(Add, SaveThenQuitAppendsOneRecord)
{
    // A record already in the table shows that the new one goes to the end, in slot 1, and leaves
    // slot 0 as it was.
    add_test_record("first");
    script_keys("Some Artist\rSome Title\rSome Label\r2\rSQUIT\r");
    add_records();
    ASSERT_EQ(record_count, 2);
    const CdRecord& saved = *record_table[1];
    EXPECT_EQ(field_text(saved.artist), "Some Artist");
    EXPECT_EQ(field_text(saved.title), "Some Title");
    EXPECT_EQ(field_text(saved.label), "Some Label");
    EXPECT_EQ(saved.discs, 2);
    EXPECT_EQ(saved.reserved, 0);
    EXPECT_EQ(field_text(record_table[0]->artist), "first");
    EXPECT_TRUE(library_changed);
    // The new block was cleared: nothing but the texts reaches the file.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&saved);
    // The artist's text starts at byte 2. "Some Artist" takes 11 bytes and its closing zero one
    // more, so bytes 14 to 52 are the unused rest of that 51-byte field.
    for (std::size_t at = 2 + 12; at < 53; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
}

TEST_F(Add, SavedRecordsKeepTheirOrder)
{
    // The three literals join into one run of keys. Each entry types an artist, passes the other
    // three fields with Return and saves with s; after the third, QUIT ends the command.
    script_keys("one\r\r\r\rs"
                "two\r\r\r\rs"
                "three\r\r\r\rSQUIT\r");
    add_records();
    ASSERT_EQ(record_count, 3);
    EXPECT_EQ(field_text(record_table[0]->artist), "one");
    EXPECT_EQ(field_text(record_table[1]->artist), "two");
    EXPECT_EQ(field_text(record_table[2]->artist), "three");
    EXPECT_EQ(screen_text(presented_screens().back(), 10, 7, 30), padded(" Record No.:  4", 24));
}

TEST_F(Add, AbortKeepsTheNumber)
{
    // Both cases of the letter abort. The form then comes back with the same number, where QUIT
    // ends the command.
    for (const char* abort : {"a", "A"}) {
        reset_program();
        script_keys(std::string("gone\rt\rl\r1\r") + abort + "QUIT\r");
        add_records();
        EXPECT_EQ(record_count, 0);
        EXPECT_FALSE(library_changed);
        EXPECT_EQ(screen_text(presented_screens().back(), 10, 7, 30),
                  padded(" Record No.:  1", 24));
    }
}

TEST_F(Add, PromptIgnoresOtherKeys)
{
    // Five keys that are neither S nor A come before the s that saves: d, K, Escape, a blank and
    // x.
    script_keys("kept\r\r\r\rdK\x1b xsQUIT\r");
    add_records();
    ASSERT_EQ(record_count, 1);
    EXPECT_EQ(field_text(record_table[0]->artist), "kept");
    // The wait before S: every other key was echoed behind the prompt, and
    // the prompt was not written again.
    const Screen& before_save = presented_screens().at(5 + 3 + 5);
    // The prompt's 18 characters and the first four echoes fill the 22 columns of the panel, so
    // the fifth echo lands on the next line.
    EXPECT_EQ(screen_text(before_save, 23, 29, 50), "   Command (S,A): dK\x1b ");
    EXPECT_EQ(screen_text(before_save, 24, 29, 50), padded("x", 22)); // echoes wrap
    // This line is the blank one above the command line; had the panel scrolled, the prompt would
    // stand here.
    EXPECT_EQ(screen_text(before_save, 22, 29, 50), std::string(22, ' '));
}

TEST_F(Add, FieldsTakeNoMoreThanTheirWidths)
{
    const std::string typed(60, 'w');
    // Each answer is longer than its field: 60 letters for widths of 50, 50 and 21, and six digits
    // for a width of 4.
    script_keys(typed + "\r" + typed + "\r" + typed + "\r" + "123456\r" + "sQUIT\r");
    add_records();
    ASSERT_EQ(record_count, 1);
    const CdRecord& saved = *record_table[0];
    EXPECT_EQ(field_text(saved.artist), std::string(50, 'w'));
    // The byte after the 50th letter stays zero, so a full field still ends its text.
    EXPECT_EQ(saved.artist[50], 0);
    EXPECT_EQ(field_text(saved.title), std::string(50, 'w'));
    EXPECT_EQ(field_text(saved.label), std::string(21, 'w'));
    // The first four digits are kept and the last two dropped.
    EXPECT_EQ(saved.discs, 1234);
    // The closing brackets were never written over.
    const Screen& prompt = presented_screens().at(61 * 3 + 7);
    EXPECT_EQ(screen_text(prompt, 13, 7, 74),
              padded(" Enter Artist  [" + std::string(50, 'w') + "]", 68));
    EXPECT_EQ(screen_text(prompt, 15, 7, 74),
              padded(" Enter Label   [" + std::string(21, 'w') + "]", 68));
    EXPECT_EQ(screen_text(prompt, 16, 7, 74), padded(" No. of Discs  [1234]", 68));
}

TEST_F(Add, DiscsThroughParseNumber)
{
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, and a text without a number gives 0. The result is kept in 16 bits, so -1 becomes
    // 65535.
    const struct {
        const char* typed;
        std::uint16_t discs;
        // clang-format off
    } cases[] = {
        {"", 0}, {"12x", 12}, {"  7", 7}, {"-1", 65535}, {"+3", 3}, {"abc", 0}, {"9999", 9999},
    };
    // clang-format on
    for (const auto& c : cases) {
        reset_program();
        script_keys(std::string("a\rt\rl\r") + c.typed + "\rsQUIT\r");
        add_records();
        ASSERT_EQ(record_count, 1) << c.typed;
        EXPECT_EQ(record_table[0]->discs, c.discs) << '"' << c.typed << '"';
    }
}

// The message panel Add shows in place of a form it cannot begin.
void expect_message(const Screen& shown, int left, int right, const std::string& text)
{
    // The panel's five lines, 11 to 15 on the screen, blank ones included.
    const std::string lines[] = {"", " " + text, "", " Press any key to continue...", ""};
    for (int line = 11; line <= 15; ++line) {
        EXPECT_EQ(screen_text(shown, line, left, right),
                  padded(lines[line - 11], std::size_t(right - left + 1)));
        EXPECT_EQ(shown.cells[line - 1][left - 1].attr, COLOR_DIALOG);
        EXPECT_EQ(shown.cells[line - 1][right - 1].attr, COLOR_DIALOG);
        // These two cells lie just outside the panel, in columns left - 1 and right + 1; they show
        // that its colour ends at the edges. The panel must therefore not touch the sides of the
        // screen.
        EXPECT_EQ(shown.cells[line - 1][left - 2].attr, COLOR_BLANK);
        EXPECT_EQ(shown.cells[line - 1][right].attr, COLOR_BLANK);
    }
    // The line asking for a key is 29 characters long with its leading blank, so the cursor rests
    // right after it.
    EXPECT_EQ(cursor_of(shown), (Cursor{left + 29, 14}));
}

TEST_F(Add, FullTableDeclinesTheEntry)
{
    for (int i = 0; i < MAX_RECORDS; ++i)
        add_test_record("x");
    script_keys(" x");
    add_records();
    EXPECT_EQ(record_count, MAX_RECORDS);
    EXPECT_EQ(keys_left(), 1u); // one key for the pause, then back to the menu
    // The message was the one screen waited at: no form was shown first.
    ASSERT_EQ(presented_screens().size(), 1u);
    expect_message(presented_screens()[0], 22, 58, "The library is full: 4096 records.");
}

TEST_F(Add, SavingTheLastSlotEndsTheCommand)
{
    // One slot is left free, so the form opens as usual with number 4096 and the save fills the
    // table.
    for (int i = 0; i < MAX_RECORDS - 1; ++i)
        add_test_record("x");
    // The blank after s answers the message that the library is full. No QUIT is typed, because
    // the command ends by itself once no further entry can begin.
    script_keys("last\r\r\r\rs ");
    add_records();
    ASSERT_EQ(record_count, MAX_RECORDS);
    EXPECT_EQ(field_text(record_table[MAX_RECORDS - 1]->artist), "last");
    EXPECT_EQ(screen_text(presented_screens().at(0), 10, 7, 30), padded(" Record No.:  4096", 24));
    expect_message(presented_screens().back(), 22, 58, "The library is full: 4096 records.");
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(Add, FromTheMenu)
{
    // The first a is the menu's key for Add. The one after Two's four Returns answers the prompt
    // and aborts that entry, so One and Three are saved. QUIT goes back to the menu and q leaves
    // it.
    script_keys("aOne\r\r\r\rsTwo\r\r\r\raThree\r\r\r\rsQUIT\rq");
    main_menu();
    EXPECT_EQ(record_count, 2);
    EXPECT_EQ(field_text(record_table[1]->artist), "Three");
    // The menu after Add shows the new count.
    EXPECT_EQ(screen_text(presented_screens().back(), 7, 19, 36), "         2 records");
}

} // namespace
