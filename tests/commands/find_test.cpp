// Find records through the scripted terminal: the match rule and the dialog.
#include "commands/commands.h"
#include "support/screen_picture.h"
#include "support/test_support.h"
#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// SetUp runs before each test, so a test can count its records from 1 and index the presented
// screens from 0. Tests that loop over several scripts call reset_program() again themselves.
class Find : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

// Screen columns and lines count from 1, and both edges belong to the panel: 10 to 70 is 61 cells.
constexpr int MATCH_LEFT = 10, MATCH_TOP = 11, MATCH_RIGHT = 70;

// The record number in the match panel of a screen shown at the question.
int record_shown(const Screen& shown)
{
    // The panel's top line is blank, so the record line is the one below it.
    std::string line = screen_text(shown, MATCH_TOP + 1, MATCH_LEFT, MATCH_RIGHT);
    // ADD_FAILURE is used because a fatal assertion cannot stand in a function that returns a
    // value. The 0 matches no record, as numbering starts at 1.
    if (!line.starts_with(" Record: ")) {
        ADD_FAILURE() << "no record block in the match panel: " << line;
        return 0;
    }
    // The prefix " Record: " is nine characters long, so the number starts at index 9; stoi stops
    // at the blanks that pad the line.
    return std::stoi(line.substr(9));
}

// Types the search text, then the answers; gives the records shown.
std::vector<int> found_records(std::string_view search, std::string_view answers)
{
    script_keys(search);
    script_keys("\r");
    script_keys(answers);
    // One screen is presented before each key of the text and one before the Enter key. For "harb"
    // that makes 5, so screens[5] is the first match question.
    const std::size_t search_screens = search.size() + 1;
    run_until_keys_end(find_records);
    std::vector<int> shown;
    const auto& screens = presented_screens();
    // Every later screen must be a match question, so a record shown twice appears twice in the
    // result.
    for (std::size_t i = search_screens; i < screens.size(); ++i)
        shown.push_back(record_shown(screens[i]));
    return shown;
}

TEST_F(Find, MatchRule)
{
    // Each case searches a library of one record. "[x]" against "{X}" and "@home" against "`HOME"
    // guard the limits of case folding: those signs lie 32 apart in ASCII just as a letter's two
    // cases do, so folding that flipped the bit for every byte would match them.
    const struct {
        const char* name;
        const char* artist;
        const char* title;
        const char* label;
        const char* search;
        bool found;
        // clang-format off
    } cases[] = {
        {"anywhere in the field, any case", "Night Harbour", "", "", "harb", true},
        {"a trailing blank must be matched", "Tide Pool", "", "", "Tide ", true},
        {"a field shorter than the text", "Tide", "", "", "Tide ", false},
        {"same length, only case differs", "Moon River", "", "", "mOON rIVER", true},
        {"the start of the field", "Moon River", "", "", "MOON", true},
        {"the end of the field", "Moon River", "", "", "river", true},
        {"e acute is not E acute", "Caf\x82", "", "", "CAF\x90", false},
        {"E acute is not e acute", "CAF\x90", "", "", "caf\x82", false},
        {"bytes of 128 or more match themselves", "Caf\x82", "", "", "CAF\x82", true},
        {"only letters are folded", "[x]", "", "", "{X}", false},
        {"@ is not a backquote", "@home", "", "", "`HOME", false},
        {"found in the title", "Somebody", "Night Harbour", "", "HARBOUR", true},
        {"only in the label", "Somebody", "Something", "Harbour", "harbour", false},
        {"not in any field", "Night Harbour", "Low Water", "", "harbor", false},
        {"an empty text is in empty fields", "", "", "", "", true},
        {"blanks are part of the text", "Night Harbour", "", "", " night", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole test, not for each case. Without this reset the second
        // case's record would be number 2.
        reset_program();
        add_test_record(c.artist, c.title, c.label);
        std::vector<int> expected;
        if (c.found)
            expected.push_back(1);
        // A match uses up the single "y". Without a match there is no question, the list stays
        // empty and the "y" is left unread.
        EXPECT_EQ(found_records(c.search, "y"), expected);
    }
}

TEST_F(Find, SearchStopsAtTheFieldsEnd)
{
    // A record from a file written elsewhere: the artist fills its field
    // without a zero byte, and the title follows it in memory.
    add_test_record("", "Quiet");
    // The memset covers the whole array, terminator included. "xQ" could then match only by
    // running from the last x of the artist into the Q of "Quiet".
    std::memset(record_table[0]->artist, 'x', sizeof record_table[0]->artist);
    EXPECT_EQ(found_records("xQ", "y"), std::vector<int>{});
    // The opposite limit: the field's last byte still counts as text, since a run of 51 characters
    // has to be found in it.
    EXPECT_TRUE(contains_nocase(field_text(record_table[0]->artist), std::string(51, 'X')));
}

TEST_F(Find, NorNEndsAtOnce)
{
    for (const char* stop : {"n", "N"}) {
        reset_program();
        for (int i = 0; i < 3; ++i)
            add_test_record("harbour");
        // All three records match, so reading on after the stop answer would show 2 and 3 and use
        // up the two "y" keys.
        EXPECT_EQ(found_records("harb", std::string(stop) + "yy"), std::vector<int>{1});
        EXPECT_EQ(keys_left(), 2u) << "no key is read after the stop answer";
    }
}

TEST_F(Find, OtherKeysGoOnAndTheEndSaysNothing)
{
    add_test_record("harbour one");
    add_test_record("elsewhere");
    add_test_record("harbour two");
    add_test_record("elsewhere", "harbour in the title");
    // Upper case Y, Enter and Escape answer the matches 1, 3 and 4, the last of which matches by
    // its title only. The "q" is the key left over.
    EXPECT_EQ(found_records("harb", "Y\r\x1bq"), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(keys_left(), 1u) << "after the last match the command returns without a pause";
}

TEST_F(Find, ArtistAndTitleBothMatchingShownOnce)
{
    add_test_record("Harbour", "Harbour Lights");
    add_test_record("Inland", "Fields");
    add_test_record("Inland", "harbour");
    // Showing a match per field instead of per record would give 1, 1, 3. The four answers leave
    // enough keys for such a repeat to appear.
    EXPECT_EQ(found_records("harbour", "yyyy"), (std::vector<int>{1, 3}));
}

TEST_F(Find, EmptyTextShowsEveryRecordInOrder)
{
    add_test_record("c");
    add_test_record("", "", "");
    add_test_record("a");
    add_test_record("b");
    // The artists are out of alphabetical order and one record is blank, so the result proves
    // table order and that nothing is skipped. Four of the six answers are read.
    EXPECT_EQ(found_records("", "yyyyyy"), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(keys_left(), 2u);
}

TEST_F(Find, EmptyLibraryReadsTheTextAndReturns)
{
    EXPECT_EQ(found_records("", "yy"), std::vector<int>{});
    EXPECT_EQ(keys_left(), 2u);
    // The one screen belongs to the Enter key that ends the empty text; no match question follows
    // it.
    EXPECT_EQ(presented_screens().size(), 1u);
}

TEST_F(Find, SearchPanelStaysAndMatchPanelIsRedrawn)
{
    // The first match fills its artist line and has a title, so anything not cleared before the
    // second match would show up in the picture below.
    add_test_record(std::string(50, 'h'), "long title");
    add_test_record("h", "", "", 3);
    script_keys("h\ryy");
    run_until_keys_end(find_records);
    const auto& screens = presented_screens();
    // Four keys give four screens: before "h", before Enter, and at the questions for records 1
    // and 2.
    ASSERT_EQ(screens.size(), 4u);

    EXPECT_EQ(screen_text(screens[0], 6, 17, 63),
              padded(" Enter search string: [                     ]", 47));
    // The prompt with its opening bracket takes 23 cells from column 17, which puts the first
    // input cell at column 40.
    EXPECT_EQ(screens[0].cursor_column, 17 + 23);
    EXPECT_EQ(screens[0].cursor_line, 6);

    const Screen& second = screens[3];
    // The search panel stays as it was answered; the match panel is drawn anew.
    EXPECT_TRUE(screen_is(second, R"(





                 Enter search string: [h                    ]





          Record: 2
          Artist: h
          Title:
          Label:
          Discs:  3

          Find more matches (y/n)?







)",
                          R"(
................................................................................
................................................................................
................................................................................
................................................................................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................................................................................
................................................................................
................................................................................
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
)"));
    // The question and the blank behind it take 26 cells from column 10, so the cursor waits at
    // column 36.
    EXPECT_EQ(second.cursor_column, MATCH_LEFT + 26);
    EXPECT_EQ(second.cursor_line, MATCH_TOP + 7);
    // The last answer is echoed behind the question.
    EXPECT_EQ(screen_text(MATCH_TOP + 7, MATCH_LEFT + 26, MATCH_LEFT + 26), "y");
}

TEST_F(Find, TheMenuKeyFinds)
{
    add_test_record("harbour");
    script_keys("fharb\rnq");
    // main_menu() can be called directly because the script ends with "q", which makes it return.
    main_menu();
    EXPECT_EQ(keys_left(), 0u);
    // Screen 0 is the menu, 1 to 5 belong to the four letters and Enter, and 6 is the match
    // question.
    EXPECT_EQ(record_shown(presented_screens().at(6)), 1);
    EXPECT_EQ(record_count, 1);
}

} // namespace
