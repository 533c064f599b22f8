// List records through the scripted terminal: the range answers and the pages.
#include "commands/commands.h"
#include "support/screen_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test begins with a reset, which the fixed record numbers and screen indexes below depend
// on. The table test resets once more for every case.
class List : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

constexpr int PAGE_LEFT = 10, PAGE_TOP = 3, PAGE_RIGHT = 70, PAGE_BOTTOM = 23;
// More keys than any case has pages, so a listing ends by itself and not because the script ran
// dry. The number left over then tells how many pauses there were.
constexpr std::size_t SPARE_KEYS = 30;

void add_numbered_records(int count)
{
    // Counting from 1 makes the number in the text equal to the record number shown on the page.
    for (int i = 1; i <= count; ++i)
        add_test_record("artist " + std::to_string(i), "title " + std::to_string(i));
}

// The record numbers standing in the page panel of one screen, top down.
std::vector<int> records_on_page(const Screen& shown)
{
    std::vector<int> numbers;
    // The whole panel is searched instead of the three expected places, so a short page gives
    // fewer numbers and a stray record line would be noticed.
    for (int line = PAGE_TOP; line <= PAGE_BOTTOM; ++line) {
        std::string text = screen_text(shown, line, PAGE_LEFT, PAGE_RIGHT);
        if (text.starts_with(" Record: "))
            numbers.push_back(std::stoi(text.substr(9)));
    }
    return numbers;
}

// Types the two answers, then keeps pressing keys at every pause; gives the
// records of each page, the screen presented at each pause.
std::vector<std::vector<int>> listed_pages(std::string_view first, std::string_view last)
{
    // Both answers are queued before the command starts, each closed by its own Enter. An empty
    // answer is therefore just the Enter key.
    script_keys(first);
    script_keys("\r");
    script_keys(last);
    script_keys("\r");
    script_keys(std::string(SPARE_KEYS, 'z'));
    // read_field presents the screen before each key it reads.
    const std::size_t answer_screens = first.size() + last.size() + 2;
    // The run ends when the command returns, or at a read that finds no key left.
    run_until_keys_end(list_records);
    std::vector<std::vector<int>> pages;
    const auto& screens = presented_screens();
    // With "4" and "9" the answers use screens 0 to 3, so the pages start at index 4. A character
    // the field refuses still counts: "00004" takes five screens before its Enter.
    for (std::size_t i = answer_screens; i < screens.size(); ++i)
        pages.push_back(records_on_page(screens[i]));
    // Two pages must leave 28 of the 30 keys. This also fails if the last page lacks its pause or
    // if a key is read when nothing is listed.
    EXPECT_EQ(keys_left(), SPARE_KEYS - pages.size()) << "one key at each pause, none after";
    return pages;
}

using Pages = std::vector<std::vector<int>>;

TEST_F(List, RangeAnswersToPages)
{
    // Pages are filled from the first record asked for, not at fixed multiples of three: 4 to 9
    // gives 4, 5, 6 and then 7, 8, 9. Six records fill exactly two pages, and no empty third page
    // may follow.
    const struct {
        const char* first;
        const char* last;
        // How many records the library holds before the answers are typed.
        int records;
        // One inner list for each page, at most three records long. An empty outer list means that
        // no page and no pause appears.
        Pages pages;
        // clang-format off
    } cases[] = {
        {"2", "2", 5, {{2}}},
        {"1", "2", 5, {{1, 2}}},
        {"4", "9", 20, {{4, 5, 6}, {7, 8, 9}}},
        {"", "", 7, {{1, 2, 3}, {4, 5, 6}, {7}}},
        {"", "", 6, {{1, 2, 3}, {4, 5, 6}}},
        // a first record below 1 starts at record 1
        {"0", "3", 5, {{1, 2, 3}}},
        {"-3", "3", 5, {{1, 2, 3}}},
        {"x", "3", 5, {{1, 2, 3}}},
        {"  ", "3", 5, {{1, 2, 3}}},
        // a last record past the end, or negative, runs to the end
        {"3", "99", 5, {{3, 4, 5}}},
        {"3", "-1", 5, {{3, 4, 5}}},
        {"4", "", 5, {{4, 5}}},
        // a last record of 0 or without digits lists nothing
        {"1", "0", 5, {}},
        {"1", "x", 5, {}},
        {"1", "  ", 5, {}},
        // first past last, or past the end
        {"4", "3", 5, {}},
        {"6", "", 5, {}},
        // leading blanks skipped, trailing characters ignored
        {" 2x", "4y", 5, {{2, 3, 4}}},
        // the fields take 4 characters: "00004" is stored as "0000"
        {"1", "00004", 5, {}},
        // an empty library
        {"", "", 0, {}},
        {"1", "9", 0, {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The cases have no names, so the two answers and the library size identify a failing one.
        SCOPED_TRACE(std::string("first \"") + c.first + "\", last \"" + c.last + "\", " +
                     std::to_string(c.records) + " records");
        // Needed for every case, since record numbers and screen indexes would otherwise carry on
        // from the case before.
        reset_program();
        add_numbered_records(c.records);
        EXPECT_EQ(listed_pages(c.first, c.last), c.pages);
        // Listing only reads: the count stays as it was and the library is not marked as changed.
        EXPECT_EQ(record_count, c.records);
        EXPECT_FALSE(library_changed);
    }
}

TEST_F(List, DialogAndAnswersInTheirBrackets)
{
    add_numbered_records(2);
    // The script stops short on purpose. The run ends where the second field waits for its first
    // key, which leaves the answered first field on the screen.
    script_keys("1\r");
    run_until_keys_end(list_records);
    const auto& screens = presented_screens();
    // One screen before "1", one before Enter and one at the empty second field.
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_TRUE(screen_is(screens[0], R"(












                         First record to list: [    ]

                         Last record to list:  [    ]










)",
                          R"(
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.........................
........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.........................
........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.........................
........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.........................
........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.........................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
)"));
    // The label and its bracket take 24 cells from column 25, so the bracket stands at 48 and the
    // input starts at 49.
    EXPECT_EQ(screens[0].cursor_column, 49);
    EXPECT_EQ(screens[0].cursor_line, 13);
    // Columns 48 to 53 are the brackets and the four cells between them; the short answer stays
    // left-aligned.
    EXPECT_EQ(screen_text(screens[2], 13, 48, 53), "[1   ]");
    EXPECT_EQ(screens[2].cursor_column, 49);
    EXPECT_EQ(screens[2].cursor_line, 15);
}

TEST_F(List, FullPageLineByLine)
{
    add_test_record("Night Harbour", "Low Water", "Tidewater", 2);
    // Long texts and a five-digit disc count show that a full line is neither cut nor wrapped.
    // 65535 is the largest value 16 unsigned bits can hold.
    add_test_record(std::string(50, 'a'), std::string(50, 'b'), std::string(21, 'c'), 65535);
    // An empty record still takes its five lines, and its disc count is written as 0 instead of
    // being left blank.
    add_test_record("", "", "", 0);
    add_test_record("fourth", "not on the first page");
    // Two empty answers select the whole library. No key is left for the pause, so the run ends
    // with the first page on the screen.
    script_keys("\r\r");
    run_until_keys_end(list_records);
    // Screens 0 and 1 belong to the two answers, so 2 is the first page.
    const Screen& page = presented_screens().at(2);
    EXPECT_TRUE(screen_is(page, R"(



          Record: 1
          Artist: Night Harbour
          Title:  Low Water
          Label:  Tidewater
          Discs:  2

          Record: 2
          Artist: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
          Title:  bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
          Label:  ccccccccccccccccccccc
          Discs:  65535

          Record: 3
          Artist:
          Title:
          Label:
          Discs:  0

          Press any key to continue...



)",
                          R"(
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
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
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
)"));
    // The prompt is 29 characters long and the cursor waits directly behind it, at column 39.
    EXPECT_EQ(page.cursor_column, PAGE_LEFT + 29);
    EXPECT_EQ(page.cursor_line, PAGE_TOP + 19);
}

TEST_F(List, ShortLastPagePausesRightAfterItsBlock)
{
    add_numbered_records(4);
    // The two "z" keys answer the pause after records 1 to 3 and the one after record 4.
    script_keys("\r\rzz");
    run_until_keys_end(list_records);
    ASSERT_EQ(presented_screens().size(), 4u);
    const Screen& last = presented_screens().back();
    EXPECT_EQ(screen_text(last, PAGE_TOP + 1, PAGE_LEFT, PAGE_RIGHT), padded(" Record: 4", 61));
    EXPECT_EQ(screen_text(last, PAGE_TOP + 6, PAGE_LEFT, PAGE_RIGHT), std::string(61, ' '));
    EXPECT_EQ(screen_text(last, PAGE_TOP + 7, PAGE_LEFT, PAGE_RIGHT),
              padded(" Press any key to continue...", 61));
    for (int line = PAGE_TOP + 8; line <= PAGE_BOTTOM; ++line)
        EXPECT_EQ(screen_text(last, line, PAGE_LEFT, PAGE_RIGHT), std::string(61, ' '))
            << "the first page's records are cleared away";
    EXPECT_EQ(last.cursor_line, PAGE_TOP + 7);
}

TEST_F(List, TheMenuKeyLists)
{
    add_numbered_records(1);
    // The "z" answers the single page's pause, and "q" then has to reach the menu again for the
    // call to return.
    script_keys("l\r\rzq");
    main_menu();
    EXPECT_EQ(keys_left(), 0u);
    // Screen 0 is the menu, 1 and 2 are the two answers, and 3 is the page.
    EXPECT_EQ(records_on_page(presented_screens().at(3)), std::vector<int>{1});
}

} // namespace
